// Sound through the SDL back-end's real output path: SDL's disk audio driver writes the mix to a
// raw file, which sox then measures. A button sound and a music track must come out as non-silent
// audio of their own length. Skips where SDL's disk driver or sox is not available.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "engine/media/BassMusicInterface.h"
#include "engine/media/DSoundManager.h"
#include "platform/sound/mixer_internal.h"
#include "tests/engine/media/media_fixture.h"
#include "tests/support/prerequisites.h"
#include "tests/support/wait_on_progress.h"

namespace {

using namespace media_test;

// 16-bit mono PCM of a sine at the rate.
Bytes sine16(double seconds, std::uint32_t rate, double amplitude) {
    Bytes pcm;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < frames; ++i)
        music_samples::put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                      amplitude * std::sin(2 * M_PI * 440.0 * i / rate))));
    return music_samples::riff({{"fmt ", music_samples::fmt_body(1, 1, rate, 16)}, {"data", pcm}});
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

double stat_value(const std::string& stat, const std::string& name) {
    const std::regex line(name + R"(:\s+(-?[0-9.]+))");
    std::smatch match;
    return std::regex_search(stat, match, line) ? std::stod(match[1].str()) : -1.0;
}

class DiskAudioTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // sox measures the written audio.
        if (const test_support::Missing missing = test_support::missing_program("sox", "sox"))
            return missing.report();
        raw_ = path("mix.raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        ASSERT_TRUE(platform::detail::force_sound_driver(platform::detail::SoundDriverKind::sdl));
    }
    void TearDown() override {
        platform::detail::force_sound_driver(std::nullopt);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        MediaTest::TearDown();
    }

    // sox's statistics of the written mix with the silence before and after the sound cut off.
    std::string sound_stat() {
        const std::string raw = "sox -t raw -r 44100 -e signed-integer -b 16 -c 2 '" + raw_ + "'";
        return run(raw + " -n silence 1 1 1% reverse silence 1 1 1% reverse stat 2>&1");
    }

    // The bytes of mix the disk driver has written (44100 Hz, 16-bit stereo).
    std::uintmax_t mix_written() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(raw_, error);
        return error ? 0 : size;
    }

    // Waits until `ended()`, measured in the mix the driver writes rather than the wall clock: false
    // when `seconds` more of mix were written first (or the driver stopped writing for minutes).
    template <class Ended>
    bool ends_within_mix(Ended ended, double seconds) {
        const std::uintmax_t limit = mix_written() + static_cast<std::uintmax_t>(seconds * 44100) * 4;
        test_support::wait_on_progress([&] { return ended() || mix_written() > limit; },
                                       [this] { return mix_written(); });
        return ended();
    }

    std::string raw_;
};

TEST_F(DiskAudioTest, AButtonSoundIsWrittenAsHalfASecondOfSound) {
    put("sounds/button.wav", sine16(0.5, 22050, 16000));
    {
        Lark::DSoundManager sounds(fake_window(), false);
        if (!sounds.IsInitialized())
            FAIL() << "SDL's disk audio driver could not be opened";
        const int id = sounds.LoadSoundFile("sounds\\button");
        ASSERT_NE(id, -1);
        Lark::SoundInstance* click = sounds.CreateInstance(id);
        ASSERT_NE(click, nullptr);
        ASSERT_TRUE(click->Play(false, true));
        EXPECT_TRUE(ends_within_mix([&] { return !click->IsPlaying(); }, 1.0)) << "the half second ends";
    }
    const std::string stat = sound_stat();
    SCOPED_TRACE(stat);
    EXPECT_NEAR(stat_value(stat, "Length \\(seconds\\)"), 0.5, 0.05);
    EXPECT_GT(stat_value(stat, "Maximum amplitude"), 0.3);
}

TEST_F(DiskAudioTest, AMusicTrackIsWrittenAsASecondOfSound) {
    put("music/theme.ogg", music_samples::ogg_sine(2, 44100, 44100, 440.0, 0.5f));
    {
        Lark::BassMusicInterface music(fake_window());
        ASSERT_TRUE(music.IsAvailable());
        if (!music.LoadTrack(0, "music\\theme.ogg"))
            FAIL() << "SDL's disk audio driver could not be opened";
        music.PlayTrack(0, -1, true);
        if (!music.IsTrackPlaying(0))
            FAIL() << "SDL's disk audio driver could not be opened";
        EXPECT_TRUE(ends_within_mix([&] { return !music.IsTrackPlaying(0); }, 1.6)) << "the second ends";
    }
    const std::string stat = sound_stat();
    SCOPED_TRACE(stat);
    EXPECT_NEAR(stat_value(stat, "Length \\(seconds\\)"), 1.0, 0.06);
    EXPECT_GT(stat_value(stat, "Maximum amplitude"), 0.3);
}

}  // namespace
