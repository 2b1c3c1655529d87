// The human-speed player's clock: Fitts's law over distances and target sizes, the reading of
// orders and hints by their words (a hint's words counted in its text), and the four kinds of
// player from the slowest to the fastest.
#include "tools/varnwick-level/human_timing.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace ostra::varnwick::tools {
namespace {

TEST(HumanTiming, PointerTravelFollowsFittsLaw) {
    // a = 0.2 s, b = 0.15 s: 0.2 + 0.15 * log2(1 + distance / width).
    struct Case {
        float distance, width, seconds;
    };
    const Case cases[] = {
        {0.0f, 40.0f, 0.2f},     // already there: the constant part only
        {40.0f, 40.0f, 0.35f},   // one width away: log2(2) = 1
        {120.0f, 40.0f, 0.5f},   // three widths: log2(4) = 2
        {280.0f, 40.0f, 0.65f},  // seven widths: log2(8) = 3
        {600.0f, 40.0f, 0.8f},   // across the screen to a button: log2(16) = 4
        {300.0f, 20.0f, 0.8f},   // half as far to a target half as wide: the same time
        {93.0f, 3.0f, 0.95f},    // a small target: log2(32) = 5
        {10.0f, 0.0f, 0.7189f},  // no width counts as one pixel: log2(11)
        {-50.0f, 40.0f, 0.2f},   // a negative distance counts as none
    };
    const HumanProfile profile = human_profile("casual");
    for (const Case& c : cases)
        EXPECT_NEAR(pointer_travel_seconds(profile, c.distance, c.width), c.seconds, 1e-3f)
            << c.distance << " px to a target of " << c.width << " px";
}

TEST(HumanTiming, ReadingTakesAFixedTimeAndATimePerWord) {
    struct Case {
        const char* profile;
        unsigned words;
        float seconds;
    };
    const Case cases[] = {
        {"novice", 0, 1.0f}, {"novice", 1, 1.4f}, {"novice", 3, 2.2f},  {"novice", 7, 3.8f},
        {"casual", 0, 0.6f}, {"casual", 2, 1.2f}, {"casual", 5, 2.1f},  {"expert", 0, 0.3f},
        {"expert", 1, 0.5f}, {"expert", 4, 1.1f}, {"expert", 10, 2.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(reading_seconds(human_profile(c.profile), c.words), c.seconds, 1e-4f)
            << c.profile << " reading " << c.words << " words";
}

TEST(HumanTiming, AHintCountsItsWordsBetweenWhiteSpace) {
    struct Case {
        const wchar_t* text;
        unsigned words;
    };
    const Case cases[] = {
        {L"", 0},
        {L"   ", 0},
        {L"Hello", 1},
        {L"The order!", 2},
        {L"  Click the coins,\tthen\nthe balloon.  ", 6},
        {L"A brass tube: with a lens in it\u2026", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(word_count(c.text), c.words) << std::wstring(c.text).size() << " characters";
}

TEST(HumanTiming, ProfilesGetFasterFromNoviceToExpert) {
    const auto& names = human_profile_names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "first-time");
    EXPECT_EQ(names[1], "novice");
    EXPECT_NEAR(human_profile("novice").reaction, 1.5f, 1e-6f);
    EXPECT_NEAR(human_profile("casual").reaction, 0.8f, 1e-6f);
    EXPECT_NEAR(human_profile("expert").reaction, 0.3f, 1e-6f);
    // The first-time player is the novice who still looks the level over before each new thing
    // it does, 6 to 8 s as a person playing at his own pace did, never quicker; the others know
    // the level at a glance.
    const HumanProfile first = human_profile("first-time");
    const HumanProfile novice = human_profile("novice");
    EXPECT_NEAR(first.look * (1.0f - first.look_spread), 6.0f, 1e-3f);
    EXPECT_NEAR(first.look * (1.0f + first.look_spread), 8.0f, 1e-3f);
    EXPECT_EQ(first.reaction, novice.reaction);
    EXPECT_EQ(first.read_fixed, novice.read_fixed);
    EXPECT_EQ(first.read_per_word, novice.read_per_word);
    EXPECT_EQ(first.hover, novice.hover);
    EXPECT_EQ(first.recognise, novice.recognise);
    EXPECT_EQ(first.miss, novice.miss);
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(human_profile(names[i]).look, 0.0f) << names[i];
    for (std::size_t i = 2; i < names.size(); ++i) {
        const HumanProfile slower = human_profile(names[i - 1]);
        const HumanProfile faster = human_profile(names[i]);
        EXPECT_EQ(faster.name, names[i]);
        EXPECT_LT(faster.reaction, slower.reaction) << faster.name;
        EXPECT_LT(faster.read_fixed, slower.read_fixed) << faster.name;
        EXPECT_LT(faster.read_per_word, slower.read_per_word) << faster.name;
        EXPECT_LT(faster.hover, slower.hover) << faster.name;
        EXPECT_GT(faster.recognise, slower.recognise) << faster.name;
        EXPECT_LT(faster.miss, slower.miss) << faster.name;
        // Every kind of player moves the pointer by the same law.
        EXPECT_EQ(faster.fitts_a, 0.2f);
        EXPECT_EQ(faster.fitts_b, 0.15f);
    }
}

TEST(HumanTiming, AnUnknownProfileIsNamedInTheError) {
    try {
        human_profile("speedrunner");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("speedrunner"), std::string::npos) << e.what();
        // and the known ones, the first-time player's among them
        EXPECT_NE(std::string(e.what()).find("first-time"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ostra::varnwick::tools
