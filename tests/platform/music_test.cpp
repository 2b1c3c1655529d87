// The music table: streams and modules through the functions the program resolves from
// "bass.dll", on the headless driver (virtual clock) and on SDL's dummy audio device.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/music.h"
#include "platform/music/decoders.h"
#include "platform/sound/mixer_internal.h"
#include "platform/time.h"
#include "tests/platform/music_samples.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_on_progress.h"

namespace {

using music_samples::Bytes;

// Everything the program resolves by name, in its order.
const char* const kExports[] = {
    "BASS_Init",
    "BASS_Free",
    "BASS_Stop",
    "BASS_Start",
    "BASS_SetGlobalVolumes",
    "BASS_SetVolume",
    "BASS_SetConfig",
    "BASS_GetConfig",
    "BASS_GetVolume",
    "BASS_GetInfo",
    "BASS_GetVersion",
    "BASS_ChannelStop",
    "BASS_ChannelPlay",
    "BASS_ChannelPause",
    "BASS_ChannelSetAttributes",
    "BASS_ChannelGetAttributes",
    "BASS_ChannelSetPosition",
    "BASS_ChannelGetPosition",
    "BASS_ChannelIsActive",
    "BASS_ChannelSetFlags",
    "BASS_ChannelSlideAttributes",
    "BASS_ChannelIsSliding",
    "BASS_ChannelGetLevel",
    "BASS_ChannelSetSync",
    "BASS_ChannelRemoveSync",
    "BASS_ChannelGetData",
    "BASS_FXSetParameters",
    "BASS_FXGetParameters",
    "BASS_ChannelSetFX",
    "BASS_ChannelRemoveFX",
    "BASS_MusicLoad",
    "BASS_MusicFree",
    "BASS_MusicGetAttribute",
    "BASS_MusicSetAttribute",
    "BASS_StreamCreateFile",
    "BASS_StreamFree",
    "BASS_MusicGetOrders",
    "BASS_MusicGetOrderPosition",
    "BASS_SampleLoad",
    "BASS_SampleFree",
    "BASS_SampleSetInfo",
    "BASS_SampleGetInfo",
    "BASS_SampleGetChannel",
    "BASS_SampleStop",
    "BASS_ErrorGetCode",
    "BASS_PluginLoad",
    "BASS_ChannelGetLength",
    "BASS_ChannelPreBuf",
};

// A module position as the program passes it: order in the low word, the order flag, all ones above.
QWORD order_position(int order) {
    // The cast makes the order unsigned before it is widened. It is not masked, so an order must
    // fit the low word or it would run into the flag bits. order_position(1) has 1 in its low
    // word.
    return 0xFFFFFFFF00000000ull | BASS_POSITION_ORDER | static_cast<DWORD>(order);
}

// The largest magnitude over left and right together. Each value is widened to int first, so
// -32768 gives 32768 instead of overflowing. An empty capture gives 0, which looks the same as
// silence.
int peak(const std::vector<std::int16_t>& mix) {
    int p = 0;
    for (std::int16_t s : mix)
        p = std::max(p, std::abs(int{s}));
    return p;
}

// Each test runs once per driver. The headless one moves its clock when the test says so and
// allows exact timing checks; SDL plays in real time and gets looser ones.
enum class Driver { headless, sdl };

// Opens the device before each test and puts the process-wide sound state back after it. The
// helpers hide which clock is running, so most test bodies read the same for both drivers.
class MusicTest : public ::testing::TestWithParam<Driver> {
protected:
    // The driver has to be forced before BASS_Init, which opens the device on it. A fatal failure
    // here skips the test body, but gtest still runs TearDown, hence initialized_.
    void SetUp() override {
        using platform::detail::SoundDriverKind;
        if (GetParam() == Driver::sdl) {
            // The last argument overwrites a value already in the environment, so a developer's
            // own SDL setting cannot send the test to a real device.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            ASSERT_TRUE(platform::detail::force_sound_driver(SoundDriverKind::sdl));
        } else {
            ASSERT_TRUE(platform::detail::force_sound_driver(SoundDriverKind::headless));
            platform::headless::use_virtual_clock(true, 5000);
        }
        // A failed init on the headless driver stops at the ASSERT_EQ, which reports the wrong
        // driver; on SDL that check passes and the FAIL below gives the reason.
        if (!BASS_Init(1, 44100, 0, reinterpret_cast<HWND>(0x1234), nullptr)) {
            // SDL's dummy device needs no sound card: only SDL itself (scripts/setup installs it).
            ASSERT_EQ(GetParam(), Driver::sdl);
            FAIL() << "SDL's dummy audio device could not be opened";
        }
        // Reached only with the device open, so TearDown demands a successful BASS_Free in just
        // that case.
        initialized_ = true;
    }

    // The device is freed while its driver is still forced; the choice of driver is released last.
    // The steps after BASS_Free run even if SetUp failed part of the way.
    void TearDown() override {
        if (initialized_) {
            EXPECT_TRUE(BASS_Free());
        }
        // Volumes are settings of the whole process, not of a channel. The amplify test ends with
        // music at 10 and streams at 25, and without this the next test would measure levels
        // scaled by them.
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100);
        BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 100);
        BASS_SetVolume(100);
        platform::headless::reset_sound();
        if (GetParam() == Driver::headless)
            platform::headless::use_virtual_clock(false);
        platform::detail::force_sound_driver(std::nullopt);
    }

    // True on the virtual clock, where a test may assert what has happened after an exact number
    // of milliseconds.
    bool exact() const { return GetParam() == Driver::headless; }

    // Headless time moves by exactly `ms`. On SDL the sleep lasts at least that long and the audio
    // thread may still be behind, so a check that depends on how much was played belongs in
    // captured() or state_after().
    void wait_ms(DWORD ms) {
        if (exact()) {
            platform::headless::advance_virtual_clock(ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }

    // Opens a whole block of memory as a stream: offset 0, length the full size. Answers 0 on
    // failure, with the reason in BASS_ErrorGetCode. The callers keep `bytes` alive for as long as
    // they use the handle.
    static DWORD stream(const Bytes& bytes, DWORD flags = 0) {
        return BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), flags);
    }

    // The peak of about `ms` of mix.
    int measure(DWORD ms) {
        // Each call starts a new capture and clears it afterwards, so one measurement does not see
        // the peak of the one before. The channels play on through the reset: the tests measure
        // one playing stream several times in a row, and its position moves on by the time
        // measured.
        platform::headless::start_sound_capture(2.0);
        wait_ms(ms);
        const int p = peak(captured(ms));
        platform::headless::reset_sound();
        return p;
    }

    // The capture once it holds about `ms` of mix: on SDL the audio thread may lag on a busy
    // machine, and is waited for as long as it mixes.
    std::vector<std::int16_t> captured(DWORD ms) {
        // The headless capture needs no wait, since wait_ms has already moved the clock past it.
        // On SDL the size counts single values, left and right apart: 60 ms waits for 2640 of
        // them.
        if (!exact())
            test_support::wait_on_progress(
                [&] { return platform::headless::captured_sound().size() >= ms * 44u; },
                [] { return platform::headless::captured_sound().size(); });
        return platform::headless::captured_sound();
    }

    // Headless: lets the time pass and answers the channel's state. SDL: waits until the channel
    // reaches the state, for as long as it plays on (its position moves), since this thread or the
    // audio thread may be held up.
    DWORD state_after(DWORD handle, DWORD ms, DWORD wanted) {
        // With the virtual clock `wanted` is not needed: the state after exactly `ms` is the
        // answer.
        if (exact()) {
            wait_ms(ms);
            return BASS_ChannelIsActive(handle);
        }
        // `ms` is not used here. If the wait gives up, the state is asked once more and returned
        // as it is, so the caller's EXPECT reports the wrong state.
        test_support::wait_on_progress([&] { return BASS_ChannelIsActive(handle) == wanted; },
                                       [&] { return BASS_ChannelGetPosition(handle); });
        return BASS_ChannelIsActive(handle);
    }

    // True while the fixture owes a BASS_Free. A test that frees the device itself must clear it,
    // or the second BASS_Free in TearDown fails.
    bool initialized_ = false;
};

// The last argument names the instances, so a failure reads Drivers/MusicTest.Name/Sdl instead of
// ending in an index. gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Drivers, MusicTest, ::testing::Values(Driver::headless, Driver::sdl),
                         [](const auto& info) {
                             return info.param == Driver::headless ? "Headless" : "Sdl";
                         });

// Walks one stream through its states: stopped, playing, paused, resumed, ended, looping, stopped
// by hand and freed. The order matters, as each step starts from the state the one before it left.
TEST_P(MusicTest, OggStreamPlaysPausesLoopsAndStops) {
    const Bytes ogg = music_samples::ogg_sine(1, 44100, 13230);  // 0.3 s
    const DWORD handle = stream(ogg);
    ASSERT_NE(handle, 0u) << BASS_ErrorGetCode();
    // One channel of 16-bit output is 2 bytes a frame, so 13230 frames are 26460 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_BYTE), 13230u * 2);
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);

    // -1 keeps the rate and -101 keeps the pan; the pan needs its own value for "unchanged"
    // because -1 is a valid pan.
    ASSERT_TRUE(BASS_ChannelSetAttributes(handle, -1, 100, -101));
    ASSERT_TRUE(BASS_ChannelPlay(handle, TRUE));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING);
    // Half of full scale is 32768 / 2 = 16384. The margin of 400 allows for Vorbis being lossy. 60
    // ms of the 300 are used up here.
    EXPECT_NEAR(measure(60), 16384, 400) << "the sine's amplitude of one half";

    ASSERT_TRUE(BASS_ChannelPause(handle));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PAUSED);
    const QWORD paused_at = BASS_ChannelGetPosition(handle);
    wait_ms(100);
    EXPECT_EQ(BASS_ChannelGetPosition(handle), paused_at) << "a paused stream does not move";
    // Pausing twice is an error with its own code, apart from pausing something that was not
    // playing, which gives BASS_ERROR_NOPLAY.
    EXPECT_FALSE(BASS_ChannelPause(handle));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    // About 240 ms of the track are left, so 400 ms reach the end.
    EXPECT_EQ(state_after(handle, 400, BASS_ACTIVE_STOPPED), BASS_ACTIVE_STOPPED)
        << "the end stops a stream without the loop flag";

    ASSERT_TRUE(BASS_ChannelSetFlags(handle, BASS_SAMPLE_LOOP));
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    // 700 ms is more than twice the 0.3 s track, so the stream can still be playing only if it
    // went back to its start.
    wait_ms(700);
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING) << "looping past the end";

    ASSERT_TRUE(BASS_ChannelStop(handle));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_StreamFree(handle));
    // A freed handle also answers "stopped"; only the error code tells it from a live channel that
    // is not playing.
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Positions and lengths count bytes at the stream's own rate and channel count, not at the
// device's 44100 Hz. That is why the numbers here use 22050.
TEST_P(MusicTest, StreamPositionsAreBytesOfTheDecodedOutput) {
    const Bytes ogg = music_samples::ogg_sine(2, 22050, 22050);  // 1 s stereo
    const DWORD handle = stream(ogg);
    ASSERT_NE(handle, 0u);
    // A stereo 16-bit frame is 4 bytes: 22050 frames make 88200 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_BYTE), 22050u * 4);
    ASSERT_TRUE(BASS_ChannelSetPosition(handle, 11025 * 4));
    EXPECT_EQ(BASS_ChannelGetPosition(handle), 11025u * 4);
    // One frame past the end is refused instead of being moved back to the end.
    EXPECT_FALSE(BASS_ChannelSetPosition(handle, 22051 * 4)) << "beyond the end";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    wait_ms(200);
    const QWORD at = BASS_ChannelGetPosition(handle);
    if (exact()) {
        // 200 ms of 22050 Hz stereo, give or take the block read ahead.
        EXPECT_NEAR(static_cast<double>(at), (11025 + 4410) * 4.0, 1030 * 4.0);
    } else {
        // Real time gives no exact figure, so it is enough that the position moved on from where
        // it was set.
        EXPECT_GT(at, 11025u * 4);
    }
    ASSERT_TRUE(BASS_ChannelPlay(handle, TRUE));
    // The bound is 2048 frames instead of 0 because the decoder may have read ahead and, on SDL,
    // the audio thread is already running. The old position, 11025 frames or more, lies well above
    // it.
    EXPECT_LT(BASS_ChannelGetPosition(handle), 2048u * 4) << "restart goes back to the beginning";
    ASSERT_TRUE(BASS_StreamFree(handle));
}

// The same walk for a module, where positions are orders instead of bytes. The two orders together
// last 0.96 s, and the waits below are chosen against that length.
TEST_P(MusicTest, ModulePlaysFromAnOrderPausesLoopsAndStops) {
    const Bytes mod = music_samples::protracker(2);  // 0.96 s
    const DWORD handle = BASS_MusicLoad(TRUE, mod.data(), 0, static_cast<DWORD>(mod.size()), 516, 0);
    ASSERT_NE(handle, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_MusicGetOrders(handle), 2u);
    EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_MUSIC_ORDER), 2u);
    EXPECT_EQ(BASS_MusicGetAttribute(handle, BASS_MUSIC_ATTRIB_AMPLIFY), 50u);

    ASSERT_TRUE(BASS_ChannelStop(handle));
    ASSERT_TRUE(BASS_ChannelSetPosition(handle, order_position(1)));
    // The answer holds the order in its low word and the row above it, so it is masked before
    // comparing.
    EXPECT_EQ(BASS_MusicGetOrderPosition(handle) & 0xFFFF, 1u);
    // Orders count from 0: with two of them, 1 is the last and 2 is refused.
    EXPECT_FALSE(BASS_ChannelSetPosition(handle, order_position(2))) << "there is no third order";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    // The flags are replaced as a whole, not added to. The loop flag is the bit of value 4: 0x8204
    // has it, and 0x8200 further down leaves it out and so turns looping off.
    ASSERT_TRUE(BASS_ChannelSetFlags(handle, 0x8204));
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING);
    EXPECT_GT(measure(100), 1000) << "the square wave is heard";
    // Shows that playing with FALSE kept the order set before it; a restart would have reported
    // order 0.
    EXPECT_EQ(BASS_MusicGetOrderPosition(handle) & 0xFFFF, 1u) << "playing from the second order";

    ASSERT_TRUE(BASS_ChannelPause(handle));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    // Longer than the whole 0.96 s song, so it has gone round at least once.
    wait_ms(1500);
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING) << "the loop flag repeats the song";

    // Looping is switched off while the song plays. The next end is at most 0.96 s away, inside
    // the 1200 ms.
    ASSERT_TRUE(BASS_ChannelSetFlags(handle, 0x8200));
    EXPECT_EQ(state_after(handle, 1200, BASS_ACTIVE_STOPPED), BASS_ACTIVE_STOPPED)
        << "without the loop flag the song ends";

    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING)
        << "an ended song plays again from the start";
    ASSERT_TRUE(BASS_ChannelStop(handle));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    // The refused call leaves the module alive, which the successful BASS_MusicFree after it
    // relies on.
    EXPECT_FALSE(BASS_StreamFree(handle)) << "a module is freed as a module";
    ASSERT_TRUE(BASS_MusicFree(handle));
}

// Checks each volume on its own and then multiplied together. The steps build on each other: a
// volume set earlier still applies to the later measurements.
TEST_P(MusicTest, ModuleAmplifyAndGlobalVolumesScaleTheLevel) {
    const Bytes mod = music_samples::protracker(2);
    const DWORD music = BASS_MusicLoad(TRUE, mod.data(), 0, static_cast<DWORD>(mod.size()), 4, 0);
    ASSERT_NE(music, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(music, TRUE));
    const int full = measure(150);
    ASSERT_GT(full, 1000);
    // The setter answers the value it replaced, so the three calls chain: 50 before 25, 25 before
    // 150, then 100, which is what 150 was limited to.
    EXPECT_EQ(BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY, 25), 50u);
    // The scale is linear: 25 is half of the default 50, so the peak halves, within five percent.
    EXPECT_NEAR(measure(150), full / 2.0, full * 0.05);
    EXPECT_EQ(BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY, 150), 25u);
    EXPECT_EQ(BASS_MusicGetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY), 100u)
        << "at most twice the module's level";
    EXPECT_EQ(BASS_MusicSetAttribute(music, BASS_MUSIC_ATTRIB_AMPLIFY, 50), 100u);
    // Attribute 7 is not known. Failure is all ones here, not 0 as with the calls that answer a
    // handle.
    EXPECT_EQ(BASS_MusicSetAttribute(music, 7, 50), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

    // The music volume (option 6) scales modules, the stream volume (option 5) streams.
    const Bytes wav = music_samples::riff(
        {{"fmt ", music_samples::fmt_body(1, 1, 44100, 16)}, {"data", music_samples::level16(44100, 8000)}});
    // A constant level makes the peak a direct reading of the volume, and the loop keeps the
    // one-second block from running out during the measurements.
    const DWORD level = stream(wav, BASS_SAMPLE_LOOP);
    ASSERT_NE(level, 0u);
    // The module has to be silent first, or its square wave would add to the level being measured.
    ASSERT_TRUE(BASS_ChannelStop(music));
    ASSERT_TRUE(BASS_ChannelPlay(level, TRUE));
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 10));
    // The music volume is down to 10 and the stream still gives its full 8000, so the two settings
    // are separate.
    EXPECT_NEAR(measure(50), 8000, 4);
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 50));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 50u);
    EXPECT_NEAR(measure(50), 4000, 4);
    // The third argument is the stream volume, the same setting as the option above; -1 leaves the
    // other two as they are. 8000 at 25 percent is 2000.
    ASSERT_TRUE(BASS_SetGlobalVolumes(-1, -1, 25));
    EXPECT_NEAR(measure(50), 2000, 4);
    // The channel's own volume multiplies the global one: 8000 * 0.25 * 0.50 = 1000 on the left.
    ASSERT_TRUE(BASS_ChannelSetAttributes(level, -1, 50, -100));
    platform::headless::start_sound_capture(1.0);
    wait_ms(50);
    const auto mix = captured(50);
    int left = 0, right = 0;
    // The mix is interleaved, left first. Testing i + 1 keeps the loop inside the buffer when it
    // is empty or ends on an odd value.
    for (std::size_t i = 0; i + 1 < mix.size(); i += 2) {
        left = std::max(left, std::abs(int{mix[i]}));
        right = std::max(right, std::abs(int{mix[i + 1]}));
    }
    EXPECT_NEAR(left, 1000, 4);
    EXPECT_EQ(right, 0) << "pan -100 is the left side only";
    DWORD volume = 0;
    int pan = 0;
    // A null pointer skips a value that is not wanted. The volume that comes back is the channel's
    // own 50, not its product with the global 25.
    ASSERT_TRUE(BASS_ChannelGetAttributes(level, nullptr, &volume, &pan));
    EXPECT_EQ(volume, 50u);
    EXPECT_EQ(pan, -100);
}

// Chunks of odd length carry a pad byte; a reader that ignored it would miss the data chunk.
TEST_P(MusicTest, WavStreamHonoursChunkPadding) {
    // "LIST" holds 3 bytes, so the writer has to add one and "data" starts on an even offset.
    const Bytes wav = music_samples::riff({{"fmt ", music_samples::fmt_body(1, 1, 22050, 16)},
                                           {"LIST", Bytes{'a', 'b', 'c'}},
                                           {"data", music_samples::level16(2205, 12000)}});
    const DWORD handle = stream(wav);
    ASSERT_NE(handle, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_BYTE), 2205u * 2);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    EXPECT_NEAR(measure(50), 12000, 4);
    // 50 ms were measured and 60 more pass, 110 in all against a track of 100 ms.
    EXPECT_EQ(state_after(handle, 60, BASS_ACTIVE_STOPPED), BASS_ACTIVE_STOPPED) << "100 ms at 22050 Hz";

    // Played at twice its rate the stream lasts half as long.
    ASSERT_TRUE(BASS_ChannelSetAttributes(handle, 44100, -1, -101));
    // 2205 frames at 44100 Hz last 50 ms. The headless run brackets that moment: still playing
    // after 49 ms, stopped after 51.
    ASSERT_TRUE(BASS_ChannelPlay(handle, TRUE));
    if (exact()) {
        wait_ms(49);
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING);
        wait_ms(2);
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    } else {
        EXPECT_EQ(state_after(handle, 50, BASS_ACTIVE_STOPPED), BASS_ACTIVE_STOPPED);
    }
    ASSERT_TRUE(BASS_ChannelSetAttributes(handle, 0, -1, -101));
    DWORD freq = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(handle, &freq, nullptr, nullptr));
    EXPECT_EQ(freq, 22050u) << "0 sets the stream's own rate again";
}

// 20 frames of 1152 samples at 44100 Hz are about 0.52 s. Silence has no level to check, so the
// rate, the start and the stop at the end show that the data was decoded.
TEST_P(MusicTest, Mp3StreamDecodes) {
    const Bytes mp3 = music_samples::silent_mp3(20);  // about 0.52 s
    const DWORD handle = stream(mp3);
    ASSERT_NE(handle, 0u) << BASS_ErrorGetCode();
    DWORD freq = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(handle, &freq, nullptr, nullptr));
    EXPECT_EQ(freq, 44100u);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(measure(100), 0) << "silent frames";
    EXPECT_EQ(state_after(handle, 900, BASS_ACTIVE_STOPPED), BASS_ACTIVE_STOPPED);
}

// Failing calls answer 0 or FALSE and leave their reason in the error code. The first part is a
// table of loads, the second single calls on handles, settings and channels.
TEST_P(MusicTest, BadCallsAndDataFailWithTheirCodes) {
    const Bytes garbage(3000, 0x5A);
    const Bytes mod = music_samples::protracker(1);
    const Bytes truncated_ogg = [] {
        Bytes ogg = music_samples::ogg_sine(1, 44100, 4410);
        // 60 bytes hold little more than the first Ogg page, so the Vorbis headers are incomplete.
        ogg.resize(60);
        return ogg;
    }();
    // Cut after its headers: libvorbisfile would play what is left as the whole track.
    const Bytes long_ogg = music_samples::ogg_sine(2, 44100, 44100);
    const Bytes half_ogg(long_ogg.begin(), long_ogg.begin() + long_ogg.size() / 2);
    const Bytes ogg_without_end = [&long_ogg] {
        std::size_t last = 0;
        // Finds the start of the last page by its capture pattern. Cutting there leaves the
        // earlier pages whole, so what is missing is the page that marks the end of the stream.
        for (std::size_t at = 1; at + 4 <= long_ogg.size(); ++at)
            if (std::memcmp(long_ogg.data() + at, "OggS", 4) == 0)
                last = at;
        return Bytes(long_ogg.begin(), long_ogg.begin() + last);
    }();
    const Bytes ogg_with_junk = [&long_ogg] {
        Bytes ogg = long_ogg;
        // The 8 bytes go into the middle of the file, past the headers, so the beginning and the
        // last page stay intact and the damage shows up only when the pages between are checked.
        ogg.insert(ogg.begin() + ogg.size() / 2, 8, 0x5A);
        return ogg;
    }();
    // Each row holds its load as a function, so it runs inside the loop and its error code can be
    // read before another call replaces it. The lambdas refer to the blocks above, which outlive
    // the loop.
    const struct {
        const char* what;
        std::function<DWORD()> load;
        int code;
    } loads[] = {
        {"garbage stream", [&] { return stream(garbage); }, BASS_ERROR_FILEFORM},
        {"truncated Ogg", [&] { return stream(truncated_ogg); }, BASS_ERROR_FILEFORM},
        {"Ogg cut in half", [&] { return stream(half_ogg); }, BASS_ERROR_FILEFORM},
        {"Ogg without its last page", [&] { return stream(ogg_without_end); }, BASS_ERROR_FILEFORM},
        {"Ogg with bytes put into a page", [&] { return stream(ogg_with_junk); }, BASS_ERROR_FILEFORM},
        {"module as stream", [&] { return stream(mod); }, BASS_ERROR_FILEFORM},
        {"zero-length block", [&] { return BASS_StreamCreateFile(TRUE, mod.data(), 0, 0, 0); },
         BASS_ERROR_ILLPARAM},
        {"zero-length module block", [&] { return BASS_MusicLoad(TRUE, mod.data(), 0, 0, 516, 0); },
         BASS_ERROR_ILLPARAM},
        {"null block", [] { return BASS_MusicLoad(TRUE, nullptr, 0, 10, 0, 0); }, BASS_ERROR_ILLPARAM},
        {"garbage module", [&] { return BASS_MusicLoad(TRUE, garbage.data(), 0, 3000, 0, 0); },
         BASS_ERROR_FILEFORM},
        {"missing file", [] { return BASS_MusicLoad(FALSE, "/nonexistent/song.xm", 0, 0, 0, 0); },
         BASS_ERROR_FILEOPEN},
    };
    for (const auto& l : loads) {
        EXPECT_EQ(l.load(), 0u) << l.what;
        EXPECT_EQ(BASS_ErrorGetCode(), l.code) << l.what;
    }

    EXPECT_FALSE(BASS_ChannelPlay(12345, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_ChannelPlay(0, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // A second init is refused and the open device stays usable: the module load further down
    // still succeeds.
    EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_FALSE(BASS_SetConfig(99, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    // Samples resolve by name like everything else, but loading one answers "not available".
    EXPECT_FALSE(BASS_SampleLoad(TRUE, mod.data(), 0, 10, 1, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);

    const DWORD handle = BASS_MusicLoad(TRUE, mod.data(), 0, static_cast<DWORD>(mod.size()), 0, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_FALSE(BASS_ChannelPause(handle)) << "not playing";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    // One value out of range at a time, the others at "unchanged": volume 101 above 100, rate 50
    // too low, pan 101 above 100.
    EXPECT_FALSE(BASS_ChannelSetAttributes(handle, -1, 101, -101));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(BASS_ChannelSetAttributes(handle, 50, -1, -101)) << "rate below the minimum";
    EXPECT_FALSE(BASS_ChannelSetAttributes(handle, -1, -1, 101));
}

TEST_P(MusicTest, NothingWorksBeforeInitOrAfterFree) {
    const Bytes wav = music_samples::riff(
        {{"fmt ", music_samples::fmt_body(1, 1, 44100, 16)}, {"data", music_samples::level16(100, 1)}});
    const DWORD handle = stream(wav);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(BASS_Free());
    // The test has freed the device itself; TearDown must not expect to do it again.
    initialized_ = false;
    EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << "Free frees every channel";
    // With no device the error is BASS_ERROR_INIT, though the same data loaded a moment ago.
    EXPECT_EQ(stream(wav), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

// The file is stored as Music/Theme.WAV and asked for with a backslash and in lower case, so
// opening it proves that separators and case are both resolved.
TEST_P(MusicTest, StreamFromAFileGoesThroughThePathResolver) {
    test_support::TempFolder tree("varnwick-platform");
    const Bytes wav = music_samples::riff(
        {{"fmt ", music_samples::fmt_body(1, 2, 44100, 16)}, {"data", music_samples::level16(400, 7)}});
    tree.file("Music/Theme.WAV", std::string(wav.begin(), wav.end()));
    const std::string named = tree.path("music\\theme.wav");
    const DWORD handle = BASS_StreamCreateFile(FALSE, named.c_str(), 0, 0, 0);
    ASSERT_NE(handle, 0u) << BASS_ErrorGetCode();
    // 400 values of 2 bytes are 800 bytes, here 200 stereo frames.
    EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_BYTE), 800u);
    ASSERT_TRUE(BASS_StreamFree(handle));
}

// Loads the table as the program does, by library and function name, then swaps in a table with a
// gap. The library registry is shared by the process, so the full table is registered again at the
// end.
TEST(MusicModuleTest, EveryFunctionResolvesByNameAndAMissingOneFails) {
    platform::register_music_module();
    HMODULE module = LoadLibraryA(".\\bass.dll");
    ASSERT_NE(module, nullptr);
    for (const char* name : kExports)
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    using Version = DWORD (*)();
    // The address is called as well as resolved, which shows that the name leads to the right
    // function. The major version is in the high word, so this asks for 2.0 or later.
    EXPECT_GE(platform::export_cast<Version>(GetProcAddress(module, "BASS_GetVersion"))(), 0x02000000u);
    FreeLibrary(module);

    // A library without one of them: resolving that name fails, the others still resolve.
    std::vector<platform::ModuleExport> without;
    for (const char* name : kExports) {
        if (std::string(name) != "BASS_ChannelPlay") {
            // Every name points at the same function. The entries are looked up and not called, so
            // the wrong signature does no harm.
            without.push_back({name, reinterpret_cast<FARPROC>(&BASS_GetVersion)});
        }
    }
    // Registering under a name already in use replaces the earlier table, which is what makes the
    // missing function visible to the next load.
    platform::register_module("bass.dll", without);
    module = LoadLibraryA("bass.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "BASS_ChannelPlay"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetProcAddress(module, "BASS_ChannelStop"), nullptr);
    FreeLibrary(module);
    platform::register_music_module();
}

// The WAV reader on its own: what it accepts and the reasons it refuses.
TEST(WavReaderTest, LayoutsAndErrors) {
    using music_samples::fmt_body;
    using music_samples::riff;
    // The extensible layout adds a size field of 22 and 22 bytes to the 16 of the basic format.
    // The sub-format begins at 16 + 2 + 2 + 4 = 24, and the real format tag is its first two
    // bytes.
    Bytes extensible = fmt_body(0xFFFE, 2, 48000, 16);
    music_samples::put16(extensible, 22);
    extensible.resize(extensible.size() + 22, 0);
    extensible[24] = 1;  // sub-format PCM
    Bytes declared_long =
        riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", music_samples::level16(10, 3)}});
    // The size field of "data" is at 12 + 8 + 16 + 4 = 40, little-endian: E8 03 is 0x03E8, or
    // 1000.
    declared_long[40] = 0xE8;  // the data chunk claims 1000 bytes and holds 20
    declared_long[41] = 0x03;
    const Bytes no_riff = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes data6 = Bytes(6, 0);
    const Bytes data7 = Bytes(7, 0);

    // data_bytes is the length after cutting to what is present and to whole frames: 7 bytes of
    // 16-bit mono give 6, and 6 bytes of 32-bit float give 4. The last row is refused although its
    // 3 bytes are whole frames.
    const struct {
        const char* what;
        Bytes bytes;
        bool ok;
        std::size_t data_bytes;
        int channels;
    } cases[] = {
        {"mono 16-bit", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", data6}}), true, 6, 1},
        {"odd chunk before the data",
         riff({{"fmt ", fmt_body(1, 2, 8000, 8)}, {"junk", data7}, {"data", data6}}), true, 6, 2},
        {"half a frame at the end", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", data7}}), true, 6, 1},
        {"24-bit", riff({{"fmt ", fmt_body(1, 2, 44100, 24)}, {"data", data6}}), true, 6, 2},
        {"float", riff({{"fmt ", fmt_body(3, 1, 44100, 32)}, {"data", data6}}), true, 4, 1},
        {"extensible PCM", riff({{"fmt ", extensible}, {"data", data6}}), true, 4, 2},
        {"data cut to what is there", declared_long, true, 20, 1},
        {"not RIFF", no_riff, false, 0, 0},
        {"too short", Bytes{'R', 'I', 'F', 'F'}, false, 0, 0},
        {"no format", riff({{"data", data6}}), false, 0, 0},
        {"no data", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}}), false, 0, 0},
        {"compressed", riff({{"fmt ", fmt_body(2, 1, 44100, 4)}, {"data", data6}}), false, 0, 0},
        {"zero channels", riff({{"fmt ", fmt_body(1, 0, 44100, 16)}, {"data", data6}}), false, 0, 0},
        {"three channels", riff({{"fmt ", fmt_body(1, 3, 44100, 16)}, {"data", data6}}), false, 0, 0},
        {"zero rate", riff({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", data6}}), false, 0, 0},
        {"12-bit", riff({{"fmt ", fmt_body(1, 1, 44100, 12)}, {"data", data6}}), false, 0, 0},
        {"short format chunk", riff({{"fmt ", Bytes(10, 1)}, {"data", data6}}), false, 0, 0},
        {"three 8-bit samples", riff({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", Bytes(3, 128)}}), false, 0,
         0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto info = platform::detail::read_wav(c.bytes, &error);
        EXPECT_EQ(info.has_value(), c.ok) << c.what << ": " << error;
        // Guards the access to an empty result. A wrong answer has already been reported by the
        // check above.
        if (info && c.ok) {
            EXPECT_EQ(info->data_bytes, c.data_bytes) << c.what;
            EXPECT_EQ(info->channels, c.channels) << c.what;
        }
        // A refusal without a reason would leave the caller nothing to log.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

// An MP3 track is as long as what was encoded: the encoder's delay and padding recorded in the
// info frame are cut off, and the length reported is the count of frames delivered.
TEST(Mp3DecoderTest, LengthIsWhatTheDecoderDeliversWithoutThePadding) {
    // `frames` is 40 * 1152 = 46080 for a plain file, and 46080 - 576 - 1404 = 44100 where the
    // info frame records delay and padding. A tag in front must not change either.
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint64_t frames;
    };
    // 40 frames of 1152 samples, of which 576 are the encoder's delay and 1404 its padding.
    const Case cases[] = {
        {"gapless info frame", music_samples::gapless_mp3(40, 576, 1404), 44100},
        {"gapless info frame after an ID3 tag", music_samples::gapless_mp3(40, 576, 1404, true), 44100},
        {"no info frame", music_samples::silent_mp3(40), 46080},
        {"no info frame, an ID3 tag",
         [] {
             Bytes tagged = music_samples::gapless_mp3(0, 0, 0, true);
             // Asking for no frames and cutting to 110 bytes leaves just the ID3 tag, so the audio
             // behind it has no info frame and nothing is trimmed.
             tagged.resize(110);  // the tag alone
             const Bytes body = music_samples::silent_mp3(40);
             tagged.insert(tagged.end(), body.begin(), body.end());
             return tagged;
         }(),
         46080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoder = platform::detail::open_mp3(c.bytes);
        ASSERT_NE(decoder, nullptr);
        std::vector<float> out(4096);
        std::uint64_t delivered = 0;
        // A read of 0 is the end. The sum is checked against both the expected count and length(),
        // so a length that is right while the output is not would still fail.
        while (const std::size_t n = decoder->read(out.data(), out.size()))
            delivered += n;
        EXPECT_EQ(delivered, c.frames);
        EXPECT_EQ(decoder->length(), c.frames);
    }
}

TEST(WavReaderTest, SamplesOfEveryWidthDecodeToTheSameLevel) {
    using music_samples::fmt_body;
    const struct {
        unsigned tag;
        unsigned bits;
        Bytes sample;  // one sample of half scale, positive
    } cases[] = {
        {1, 8, {192}},
        {1, 16, {0x00, 0x40}},
        {1, 24, {0x00, 0x00, 0x40}},
        {1, 32, {0x00, 0x00, 0x00, 0x40}},
        {3, 32, {0x00, 0x00, 0x00, 0x3F}},
    };
    for (const auto& c : cases) {
        Bytes data;
        // Four copies, because the reader refuses three bytes of 8-bit data and one sample would
        // be shorter still.
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), c.sample.begin(), c.sample.end());
        auto decoder = platform::detail::open_wav(
            music_samples::riff({{"fmt ", fmt_body(c.tag, 1, 8000, c.bits)}, {"data", data}}));
        ASSERT_NE(decoder, nullptr) << c.bits;
        float out[8] = {};
        // Asks for more than there is: a short read answers the 4 samples present, and the next
        // one answers 0.
        ASSERT_EQ(decoder->read(out, 8), 4u) << c.bits;
        EXPECT_FLOAT_EQ(out[0], 0.5f) << c.tag << "/" << c.bits;
        EXPECT_FLOAT_EQ(out[3], 0.5f) << c.tag << "/" << c.bits;
        EXPECT_EQ(decoder->read(out, 8), 0u) << "at the end";
    }
}

}  // namespace
