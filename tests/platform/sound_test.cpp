// Sound output: the same cases on the headless driver (virtual clock, exact timing) and on the
// SDL driver with SDL's dummy audio device (real time, timing within a margin).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/sound.h"
#include "platform/sound/mixer_internal.h"
#include "platform/time.h"
#include "tests/support/wait_on_progress.h"

namespace {

// Each buffer from make_buffer gets these flags. SetVolume, SetPan and SetFrequency need their own
// control flag; BadArgumentsAreRefused creates a buffer without them and expects
// DSERR_CONTROLUNAVAIL.
constexpr DWORD kControls = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                            DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
constexpr double kPi = 3.14159265358979323846;

// A made-up handle that only has to be non-null: SetCooperativeLevel is expected to refuse a null
// window. Nothing here uses it as a real window.
HWND fake_window() {
    return reinterpret_cast<HWND>(0x1234);
}

// Derives the block size and the bytes per second, so the format is consistent in itself: 2
// channels, 44100 Hz and 16 bits give 4 bytes a frame and 176400 bytes a second. Formats that
// contradict themselves have to be written out field by field, as in BadArgumentsAreRefused.
WAVEFORMATEX pcm_format(WORD channels, DWORD rate, WORD bits) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// 16-bit mono samples of a sine.
std::vector<std::int16_t> sine(double hz, DWORD rate, std::size_t frames, double amplitude) {
    std::vector<std::int16_t> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The amplitude must stay within 32767, or the rounded value no longer fits the 16-bit
        // sample.
        out[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * i / rate)));
    }
    return out;
}

// The largest absolute sample of each side; both stay 0 for an empty mix.
struct Peaks {
    int left = 0;
    int right = 0;
};

Peaks peaks(const std::vector<std::int16_t>& mix) {
    Peaks p;
    // The mix is interleaved, left then right. Comparing i + 1 with the size, rather than i with
    // size() - 1, keeps an empty mix from wrapping the unsigned size and skips a last sample
    // without its partner.
    for (std::size_t i = 0; i + 1 < mix.size(); i += 2) {
        // Widened to int before the sign is dropped, so -32768 gives 32768, which 16 bits cannot
        // hold.
        p.left = std::max(p.left, std::abs(int{mix[i]}));
        p.right = std::max(p.right, std::abs(int{mix[i + 1]}));
    }
    return p;
}

// The test parameter: every TEST_P below runs once with each driver.
enum class SoundDriver { headless, sdl };

// Holds one device and the buffers made on it for the length of a test. Whatever is in buffers_ is
// released by TearDown, so a test that releases such a buffer itself must take it out of the list
// first.
class SoundTest : public ::testing::TestWithParam<SoundDriver> {
protected:
    // The driver is forced before DirectSoundCreate, so that the device is opened on it. A fatal
    // failure here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        if (GetParam() == SoundDriver::sdl) {
            // The final 1 replaces a value already in the environment, so the tests use the dummy
            // device whatever the user has set.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            ASSERT_TRUE(platform::detail::force_sound_driver(platform::detail::SoundDriverKind::sdl));
        } else {
            ASSERT_TRUE(platform::detail::force_sound_driver(platform::detail::SoundDriverKind::headless));
            platform::headless::use_virtual_clock(true, 1000);
        }
        // Both drivers end in a fatal failure here: headless at the ASSERT_EQ, which then names
        // the wrong driver, SDL at the FAIL. No test body runs with a null device_.
        if (DirectSoundCreate(nullptr, &device_, nullptr) != DS_OK) {
            // SDL's dummy device needs no sound card: only SDL itself (scripts/setup installs it).
            ASSERT_EQ(GetParam(), SoundDriver::sdl);
            FAIL() << "SDL's dummy audio device could not be opened";
        }
        ASSERT_EQ(device_->SetCooperativeLevel(fake_window(), DSSCL_PRIORITY), DS_OK);
    }

    // Undoes SetUp: the buffers go before the device that made them, then the sound state, the
    // clock and the forced driver are put back for the next test. The device may be null when
    // SetUp failed; entries of buffers_ may not, as they are released without a check.
    void TearDown() override {
        for (IDirectSoundBuffer* b : buffers_)
            b->Release();
        if (device_)
            device_->Release();
        platform::headless::reset_sound();
        if (GetParam() == SoundDriver::headless)
            platform::headless::use_virtual_clock(false);
        platform::detail::force_sound_driver(std::nullopt);
    }

    // Tells the tests whether they may demand exact times and positions or have to allow for real
    // threads and a real clock.
    bool exact() const { return GetParam() == SoundDriver::headless; }

    // Lets the given time pass: the virtual clock headless, real time on SDL.
    void wait_ms(DWORD ms) {
        if (exact()) {
            platform::headless::advance_virtual_clock(ms);
        } else {
            // The sleep may last longer than asked, so on SDL the tests compare with the time
            // measured, not with ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }

    // Creates a buffer of exactly `bytes` bytes, fills it and leaves its release to TearDown. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value; a failure is therefore recorded and handed on as null.
    IDirectSoundBuffer* make_buffer(const WAVEFORMATEX& format, const void* data, DWORD bytes) {
        WAVEFORMATEX f = format;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, bytes, 0, &f};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (!buffer)
            return nullptr;
        fill(buffer, data, bytes);
        buffers_.push_back(buffer);
        return buffer;
    }

    // Sizes are in bytes, two per sample: 4410 samples become 8820 bytes, which is 100 ms at the
    // default rate.
    IDirectSoundBuffer* make_buffer(const std::vector<std::int16_t>& mono, DWORD rate = 44100) {
        return make_buffer(pcm_format(1, rate, 16), mono.data(), static_cast<DWORD>(mono.size() * 2));
    }

    // Locks from offset 0, so a range no longer than the buffer comes back in one piece and the
    // second part is unlocked with length 0. A failed ASSERT leaves only this function, and the
    // caller goes on.
    static void fill(IDirectSoundBuffer* buffer, const void* data, DWORD bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        ASSERT_EQ(n1, bytes);
        std::memcpy(p1, data, n1);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, 0), DS_OK);
    }

    static bool playing(IDirectSoundBuffer* buffer) {
        DWORD status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
        // Masked, because a looping buffer has DSBSTATUS_LOOPING set as well.
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    // The peaks of about `ms` of mix while the buffer plays.
    Peaks play_and_measure(IDirectSoundBuffer* buffer, DWORD ms) {
        // Started before Play, so the capture includes the sound's beginning. Tests that measure
        // several cases in a row count on a new capture each time: a louder earlier case would
        // otherwise set the peak.
        platform::headless::start_sound_capture(2.0);
        // Looping keeps a short buffer, often only 100 ms long, from running out when the real
        // wait takes longer than asked.
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        wait_ms(ms);
        const Peaks p = peaks(captured(ms));
        // Stop keeps the play position, so the next measurement of the same buffer goes on from
        // there. That does no harm to a steady sine or a constant level.
        buffer->Stop();
        return p;
    }

    // The capture once it holds about `ms` of mix: on SDL the audio thread may lag on a busy
    // machine, and is waited for as long as it mixes.
    std::vector<std::int16_t> captured(DWORD ms) {
        // Headless, the capture is read straight away, as wait_ms has already moved the clock. On
        // SDL the first function is the goal and the second the measure of progress, here the
        // number of values captured so far.
        if (!exact())
            test_support::wait_on_progress(
                [&] { return platform::headless::captured_sound().size() >= ms * 44u; },
                [] { return platform::headless::captured_sound().size(); });
        return platform::headless::captured_sound();
    }

    // Null until SetUp has created it, and still null if that failed.
    IDirectSound* device_ = nullptr;
    // One reference for each entry, given up in TearDown.
    std::vector<IDirectSoundBuffer*> buffers_;
};

// The last argument names the runs, so a result reads like
// Drivers/SoundTest.PlayCursorFollowsTheClock/Sdl instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(Drivers, SoundTest, ::testing::Values(SoundDriver::headless, SoundDriver::sdl),
                         [](const auto& info) {
                             return info.param == SoundDriver::headless ? "Headless" : "Sdl";
                         });

// Volume and pan in hundredths of a decibel: gain 10^(v/2000), the pan attenuating the other side.
TEST_P(SoundTest, VolumeAndPanScaleTheSine) {
    // Volume and pan add up on the side that the pan attenuates, the left one for a positive pan.
    // For {-600, 600} the left gain is 10^(-1200/2000) = 0.251189 and the right one 10^(-600/2000)
    // = 0.501187. At -10000 the formula leaves 0.00001, less than one step of a 16-bit sample at
    // this amplitude, hence 0.
    const struct {
        LONG volume;
        LONG pan;
        double left;
        double right;
    } cases[] = {
        {0, 0, 1.0, 1.0},      {-600, 0, 0.501187, 0.501187},   {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0}, {0, -10000, 1.0, 0.0},           {0, 10000, 0.0, 1.0},
        {0, -2000, 1.0, 0.1},  {-600, 600, 0.251189, 0.501187},
    };
    constexpr double kAmplitude = 16000;
    // One second holds exactly 1000 periods, so the loop has no jump at its seam that could add a
    // false peak. The buffer serves all cases, which is why each one sets both volume and pan.
    IDirectSoundBuffer* buffer = make_buffer(sine(1000, 44100, 44100, kAmplitude));
    ASSERT_NE(buffer, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        const Peaks p = play_and_measure(buffer, 60);
        // The margin is fixed at 162, one percent of the full amplitude and 2 more, also for the
        // quiet cases: a gain of 0.1 expects 1600 give or take 162. Samples seldom fall right on
        // the crest of the sine, so the peak can be slightly low.
        EXPECT_NEAR(p.left, kAmplitude * c.left, kAmplitude * 0.01 + 2);
        EXPECT_NEAR(p.right, kAmplitude * c.right, kAmplitude * 0.01 + 2);
    }
}

// A constant level has the same value between its samples as on them, so conversion from any rate
// must leave it unchanged, and a mono sound must reach both sides at that level.
TEST_P(SoundTest, FormatsOfAnyRateAndWidthMixToTheSameLevel) {
    const struct {
        WORD channels;
        DWORD rate;
        WORD bits;
    } cases[] = {{1, 44100, 16}, {2, 44100, 16}, {1, 22050, 8}, {2, 11025, 8}, {1, 48000, 16}, {2, 8000, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels " << c.rate << " Hz " << c.bits << " bits");
        // A constant level of half scale in every sample.
        const WAVEFORMATEX format = pcm_format(c.channels, c.rate, c.bits);
        // A tenth of a second in whole frames: 11025 Hz gives 1102 frames, the division dropping
        // the rest, and multiplying afterwards keeps the size a multiple of the block size.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.rate / 10) * format.nBlockAlign);
        for (std::size_t i = 0; i < bytes.size(); i += c.bits / 8) {
            if (c.bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so 64 above it is 64/128, the same
                // half scale as 16384/32768 in 16 bits.
                bytes[i] = 128 + 64;
            } else {
                const std::int16_t v = 16384;
                std::memcpy(&bytes[i], &v, 2);
            }
        }
        IDirectSoundBuffer* buffer = make_buffer(format, bytes.data(), static_cast<DWORD>(bytes.size()));
        ASSERT_NE(buffer, nullptr);
        const Peaks p = play_and_measure(buffer, 40);
        EXPECT_NEAR(p.left, 16384, 70);
        EXPECT_NEAR(p.right, 16384, 70);
    }
}

// A sound "is playing" until its last sample has been mixed, at any rate and frequency.
TEST_P(SoundTest, SoundsPlayForTheirDuration) {
    // The duration is frames divided by the frequency in force: 4410 frames at 44100 Hz last 100
    // ms, whatever rate the format names. 1102 frames at 11025 Hz last 99.95 ms, so that sound is
    // still playing at 99 ms and over at 100.
    const struct {
        DWORD rate;
        DWORD frequency;  // 0: the format's own
        DWORD frames;
        DWORD expected_ms;
    } cases[] = {
        {44100, 0, 4410, 100},      // 100 ms
        {22050, 44100, 4410, 100},  // twice the frequency: half of 200 ms
        {22050, 11025, 1102, 100},  // half the frequency: twice 50 ms
        {11025, 0, 2205, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz at " << c.frequency << " Hz, " << c.frames << " frames");
        std::vector<std::int16_t> samples(c.frames, 1000);
        IDirectSoundBuffer* buffer = make_buffer(samples, c.rate);
        ASSERT_NE(buffer, nullptr);
        if (c.frequency) {
            ASSERT_EQ(buffer->SetFrequency(c.frequency), DS_OK);
        }
        // Taken before Play, so the measured time cannot come out shorter than the sound itself
        // through a delay between the two lines.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        if (exact()) {
            // Two steps pin the end to the millisecond: for 100 ms the sound must play at 99 and
            // be over at 100.
            wait_ms(c.expected_ms - 1);
            EXPECT_TRUE(playing(buffer)) << "a millisecond before the end";
            wait_ms(1);
            EXPECT_FALSE(playing(buffer)) << "at the end";
        } else {
            // Real time: this thread may be held up, the audio thread never runs ahead of the
            // clock by more than a callback, so the sound must not end early and must end (it is
            // waited for as long as its play cursor moves).
            test_support::wait_on_progress([&] { return !playing(buffer); },
                                           [&] {
                                               DWORD play = 0;
                                               buffer->GetCurrentPosition(&play, nullptr);
                                               return play;
                                           });
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            EXPECT_FALSE(playing(buffer)) << "ends";
            // Only a lower limit, as a busy machine can delay the end: 75 ms for a sound of 100
            // ms, 165 ms for one of 200 ms.
            EXPECT_GE(took.count(), static_cast<long>(c.expected_ms * 0.9) - 15) << "not early";
        }
        // Starts at 1, so a 0 afterwards must have been written by the call.
        DWORD play = 1;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
        EXPECT_EQ(play, 0u) << "a finished sound starts again from the beginning";
    }
}

TEST_P(SoundTest, LoopingBufferKeepsPlayingUntilStopped) {
    IDirectSoundBuffer* buffer = make_buffer(std::vector<std::int16_t>(2205, 500));  // 50 ms
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Four full passes of 50 ms and part of a fifth; without looping the buffer would have ended
    // long before.
    wait_ms(230);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // The whole status is compared, so no other flag may be set either.
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_FALSE(playing(buffer));
}

TEST_P(SoundTest, PlayCursorFollowsTheClock) {
    IDirectSoundBuffer* buffer = make_buffer(std::vector<std::int16_t>(44100, 100));  // 1 s, 2 bytes a frame
    ASSERT_NE(buffer, nullptr);
    // Positions are byte offsets: 100 ms are 4410 frames of 2 bytes.
    ASSERT_EQ(buffer->SetCurrentPosition(8820), DS_OK);  // 100 ms in
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    wait_ms(250);
    DWORD play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    if (exact()) {
        // 250 ms at 88.2 bytes a millisecond are 22050 bytes on top of the starting position.
        EXPECT_EQ(play, 8820u + 22050u);
    } else {
        // No further than the time that really passed (and a callback) allows.
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GT(play, 8820u);
        // The time is taken after the position was read, so it covers at least what the cursor
        // could have seen. The 30 ms are the allowance for a callback: with 260 ms measured the
        // limit is 290 * 88.2 = 25578 bytes past the start.
        EXPECT_LE(play, 8820u + static_cast<DWORD>((took.count() + 30) * 88.2));
    }
    // The write cursor must lie on a frame boundary, and a frame has 2 bytes here.
    EXPECT_EQ(write % 2, 0u);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // Read after Stop and used as the reference, because the cursor may still have moved since the
    // earlier reading.
    DWORD stopped = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&stopped, nullptr), DS_OK);
    wait_ms(50);
    DWORD later = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    EXPECT_EQ(later, stopped) << "Stop keeps the position";
}

TEST_P(SoundTest, DuplicatesShareThePcmButNotThePlayback) {
    IDirectSoundBuffer* original = make_buffer(std::vector<std::int16_t>(4410, 0));
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->SetVolume(-600), DS_OK);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), DS_OK);
    // Goes in behind the original, which is therefore the first entry; the erase further down
    // depends on that order.
    buffers_.push_back(copy);
    LONG volume = 0;
    ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -600) << "the duplicate starts with the original's settings";
    // Full volume on the duplicate alone. With -600 still in force the peak measured below would
    // be about 6014 instead of 12000.
    ASSERT_EQ(copy->SetVolume(0), DS_OK);

    // Written through the original after duplicating: the duplicate plays it.
    const std::vector<std::int16_t> loud(4410, 12000);
    // The buffer held silence until now, so the level measured next can only come from this write.
    fill(original, loud.data(), static_cast<DWORD>(loud.size() * 2));
    const Peaks p = play_and_measure(copy, 50);
    EXPECT_NEAR(p.left, 12000, 2);
    EXPECT_FALSE(playing(original)) << "the original did not start with its duplicate";

    // The original released first: the duplicate keeps the data.
    buffers_.erase(buffers_.begin());
    // Already out of buffers_ at this point, or TearDown would release it a second time.
    original->Release();
    const Peaks after = play_and_measure(copy, 30);
    EXPECT_NEAR(after.left, 12000, 2);
}

// 64 voices at 200 add up to 12800, well inside 16 bits, so no clipping can hide a missing voice.
// Since the level is constant, voices that start a little apart still reach the full sum once the
// last one has joined, and the peak finds it.
TEST_P(SoundTest, SixtyFourVoicesMixTogether) {
    const std::vector<std::int16_t> level(8820, 200);
    std::vector<IDirectSoundBuffer*> voices;
    for (int i = 0; i < 64; ++i)
        voices.push_back(make_buffer(level));
    platform::headless::start_sound_capture(2.0);
    for (IDirectSoundBuffer* v : voices)
        ASSERT_EQ(v->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    wait_ms(60);
    for (IDirectSoundBuffer* v : voices)
        EXPECT_TRUE(playing(v));
    const Peaks p = peaks(captured(60));
    EXPECT_NEAR(p.left, 64 * 200, 8);
    for (IDirectSoundBuffer* v : voices)
        v->Stop();
}

// Goes the usual way through the mixer calls: open, find the wave-out line, find its volume
// control by type, then read and set that control by its id. The id of each step feeds the next,
// so a failed step ends the test.
TEST_P(SoundTest, MixerVolumeIsTheMasterGain) {
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.cDestinations, 1u);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer);
    ASSERT_EQ(mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    // A separate structure, so that this query does not touch the `line` used further on.
    MIXERLINEA by_plain_handle{};
    by_plain_handle.cbStruct = sizeof by_plain_handle;
    by_plain_handle.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    EXPECT_EQ(mixerGetLineInfoA(object, &by_plain_handle, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR)
        << "an open handle without the handle flag names the same mixer";
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    EXPECT_EQ(mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MIXERR_INVALLINE);
    // Asked again after the refused query, so the line id used below comes from a call that
    // succeeded.
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    // Room for a single control: its description is written to `control` through pamxctrl, and
    // cbmxctrl gives the size of that one element.
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    ASSERT_EQ(
        mixerGetLineControlsA(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
        MMSYSERR_NOERROR);
    EXPECT_EQ(control.Bounds.dwMaximum, 65535u);

    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    // The details only point to `value`, so each get below writes there and the set reads from
    // there.
    details.paDetails = &value;
    ASSERT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    // This test leaves the volume at 32768, and its second run in the same process expects full
    // volume again; the reset in TearDown comes between the two.
    EXPECT_EQ(value.dwValue, 65535u) << "full at start";

    value.dwValue = 32768;
    ASSERT_EQ(mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    // Cleared first, so that the 32768 read back must come from the mixer and not from the
    // assignment above.
    value.dwValue = 0;
    ASSERT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    EXPECT_EQ(value.dwValue, 32768u);
    IDirectSoundBuffer* buffer = make_buffer(std::vector<std::int16_t>(4410, 20000));
    const Peaks p = play_and_measure(buffer, 40);
    // 20000 * 32768 / 65535 is just over 10000.
    EXPECT_NEAR(p.left, 10000, 4);
    ASSERT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);

    // A closed or foreign handle is refused; the device id names the same mixer.
    EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixerClose(mixer), MMSYSERR_INVALHANDLE);
    // With MIXER_OBJECTF_MIXER the object is a device id, so null means device 0. The volume
    // outlives the closed handle.
    ASSERT_EQ(mixerGetControlDetailsA(nullptr, &details, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
    EXPECT_EQ(value.dwValue, 32768u);
}

TEST_P(SoundTest, BadArgumentsAreRefused) {
    // The format is written out field by field: tag, channels, rate, bytes per second, block size,
    // bits, extra size. In "block size not matching" two channels of 16 bits need 4 bytes a frame
    // where the row says 2.
    const struct {
        const char* what;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    } cases[] = {
        {"zero channels", {1, 0, 44100, 0, 0, 16, 0}, 100, DSERR_BADFORMAT},
        {"three channels", {1, 3, 44100, 264600, 6, 16, 0}, 600, DSERR_BADFORMAT},
        {"24 bits", {1, 1, 44100, 132300, 3, 24, 0}, 300, DSERR_BADFORMAT},
        {"zero rate", {1, 1, 0, 0, 2, 16, 0}, 100, DSERR_BADFORMAT},
        {"rate above the maximum", {1, 1, 400000, 800000, 2, 16, 0}, 100, DSERR_BADFORMAT},
        {"block size not matching", {1, 2, 44100, 176400, 2, 16, 0}, 100, DSERR_BADFORMAT},
        {"float samples", {3, 1, 44100, 176400, 4, 32, 0}, 100, DSERR_BADFORMAT},
        {"smaller than the minimum", {1, 1, 44100, 88200, 2, 16, 0}, 2, DSERR_INVALIDPARAM},
        {"larger than the maximum", {1, 1, 44100, 88200, 2, 16, 0}, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (const auto& c : cases) {
        WAVEFORMATEX f = c.format;
        DSBUFFERDESC desc{sizeof desc, kControls, c.bytes, 0, &f};
        // Starts as a non-null dummy, so the null expected below shows that a refused call clears
        // the result.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected) << c.what;
        EXPECT_EQ(buffer, nullptr) << c.what;
    }

    WAVEFORMATEX f = pcm_format(1, 22050, 16);
    // A valid description with no control flags. It is used again below, where the refusal must
    // then come from the other argument.
    DSBUFFERDESC plain{sizeof plain, DSBCAPS_STATIC, 400, 0, &f};
    IDirectSoundBuffer* bare = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&plain, &bare, nullptr), DS_OK);
    buffers_.push_back(bare);
    EXPECT_EQ(bare->SetVolume(-100), DSERR_CONTROLUNAVAIL) << "created without the volume control";
    EXPECT_EQ(bare->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetFormat(&f), DSERR_INVALIDCALL) << "only the primary buffer takes a format";

    // 400 bytes long; the calls below go just past a limit, such as volume 1 where 0 is the
    // loudest, or position 401.
    IDirectSoundBuffer* full = make_buffer(std::vector<std::int16_t>(200, 0));
    EXPECT_EQ(full->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetFrequency(200001), DSERR_INVALIDPARAM);
    EXPECT_EQ(full->SetCurrentPosition(401), DSERR_INVALIDPARAM);
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(full->Lock(400, 2, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM) << "offset at the end";
    EXPECT_EQ(full->Lock(0, 401, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
        << "more than the buffer";
    // 300 + 200 passes the end at 400, so the last 100 bytes would lie at the start and need the
    // second pointer, which is null here.
    EXPECT_EQ(full->Lock(300, 200, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
        << "a wrapping range without a second part";
    // The refused locks above must not have left the buffer locked.
    EXPECT_EQ(full->Unlock(p1, 2, nullptr, 0), DSERR_INVALIDCALL) << "not locked";
    // The first argument of Play is reserved and has to be 0.
    EXPECT_EQ(full->Play(1, 0, 0), DSERR_INVALIDPARAM);

    IDirectSoundBuffer* out = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(nullptr, &out, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(device_->CreateSoundBuffer(&plain, &out, reinterpret_cast<void*>(1)), DSERR_NOAGGREGATION);
    EXPECT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    EXPECT_EQ(device_->SetCooperativeLevel(fake_window(), 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(device_->DuplicateSoundBuffer(nullptr, &out), DSERR_INVALIDPARAM);
    EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST_P(SoundTest, LockWrapsAroundTheEndAndWritesOnUnlock) {
    std::vector<std::int16_t> zeros(100, 0);
    IDirectSoundBuffer* buffer = make_buffer(zeros);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The buffer has 200 bytes, so 80 bytes from offset 160 split into 40 up to the end and 40
    // from the beginning.
    ASSERT_EQ(buffer->Lock(160, 80, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 40u);
    EXPECT_EQ(n2, 40u);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    void* again = nullptr;
    DWORD n = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &again, &n, nullptr, nullptr, 0), DSERR_INVALIDCALL) << "one lock at a time";
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // With DSBLOCK_ENTIREBUFFER the size of 0 does not count: the lock covers all 200 bytes in one
    // part.
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, 200u);
    const auto* bytes = static_cast<const std::uint8_t*>(p1);
    // Checks both edges of each written part: bytes 0 to 39 come from the second part, 160 to 199
    // from the first, and byte 40 was not touched.
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[39], 0x22);
    EXPECT_EQ(bytes[40], 0x00);
    EXPECT_EQ(bytes[160], 0x11);
    EXPECT_EQ(bytes[199], 0x11);
    // Length 0, as this lock was only for reading.
    ASSERT_EQ(buffer->Unlock(p1, 0, nullptr, 0), DS_OK);
}

TEST_P(SoundTest, PrimaryBufferKeepsItsFormat) {
    // A primary buffer is described without size or format; its format is set afterwards through
    // SetFormat.
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    buffers_.push_back(primary);
    const WAVEFORMATEX wanted = pcm_format(2, 44100, 16);
    ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
    WAVEFORMATEX got{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&got, sizeof got, &written), DS_OK);
    // The fields of WAVEFORMATEX without padding: 2 + 2 + 4 + 4 + 2 + 2 + 2 bytes.
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(got.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(got.nBlockAlign, 4);
    IDirectSoundBuffer* copy = nullptr;
    EXPECT_EQ(device_->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
    WAVEFORMATEX bad = wanted;
    bad.nChannels = 0;
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
}

// Many threads change buffers while the mixer plays them (the audio thread on SDL).
TEST_P(SoundTest, CallsFromManyThreadsWhileMixing) {
    const std::vector<std::int16_t> tone = sine(440, 22050, 2205, 8000);
    // One buffer for each thread, found by its index, besides the one that all four share. All are
    // made before the threads start, because make_buffer adds to buffers_ without a lock.
    std::vector<IDirectSoundBuffer*> own;
    for (int i = 0; i < 4; ++i)
        own.push_back(make_buffer(tone, 22050));
    IDirectSoundBuffer* shared = make_buffer(tone, 22050);
    ASSERT_EQ(shared->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The threads only count their failures; the test checks the sum once, after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            IDirectSoundBuffer* mine = own[t];
            for (int i = 0; i < 200; ++i) {
                // Each thread releases its own copies and keeps them out of buffers_, which is not
                // guarded.
                IDirectSoundBuffer* copy = nullptr;
                if (device_->DuplicateSoundBuffer(shared, &copy) != DS_OK)
                    ++failures;
                if (copy) {
                    copy->Play(0, 0, 0);
                    // Runs from -10000 to 10000 in steps of 1000, the full range of the pan.
                    copy->SetPan((i % 21 - 10) * 1000);
                }
                if (mine->Play(0, 0, i % 2 ? DSBPLAY_LOOPING : 0) != DS_OK)
                    ++failures;
                mine->SetVolume(-(i % 50) * 100);
                // From 11025 up to 30925 Hz in the last pass, changed while the buffer may be
                // playing.
                mine->SetFrequency(11025 + 100 * i);
                DWORD status = 0, position = 0;
                mine->GetStatus(&status);
                mine->GetCurrentPosition(&position, nullptr);
                shared->SetVolume(-(i % 10) * 100);
                if (i % 3 == 0)
                    mine->Stop();
                // Usually still playing at this point, as the tone lasts 100 ms: the release has
                // to work in the middle of mixing.
                if (copy)
                    copy->Release();
                // Only the first thread lets time pass, 1 ms in every twentieth pass. Headless,
                // that moves the clock by 10 ms in all while the other threads keep calling.
                if (t == 0 && i % 20 == 0)
                    wait_ms(1);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    wait_ms(20);
    // The threads change only the volume of the shared buffer, so its loop must have survived them
    // all.
    EXPECT_TRUE(playing(shared));
}

// A plain TEST without the fixture: it only looks names up and needs neither a driver nor a
// device.
TEST(SoundModuleTest, DirectSoundCreateResolvesByName) {
    // Comes before LoadLibraryA, which is to find the module by this name.
    platform::register_sound_module();
    HMODULE module = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(module, nullptr);
    using Create = HRESULT (*)(const GUID*, IDirectSound**, void*);
    auto create = platform::export_cast<Create>(GetProcAddress(module, "DirectSoundCreate"));
    ASSERT_NE(create, nullptr);
    // The lookup must give the very function that the other tests call directly.
    EXPECT_EQ(create, &DirectSoundCreate);
    EXPECT_EQ(GetProcAddress(module, "DirectSoundCreate8"), nullptr);
    // Read right after the failed lookup, before another call can change the last error.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    FreeLibrary(module);
}

}  // namespace
