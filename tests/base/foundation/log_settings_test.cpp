// The ".log.ini" grammar and how it changes the level sets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/foundation/log.h"

namespace {

using ostra::kLogLevelAll;

constexpr int kOff = -2147483647 - 1;  // a threshold after the program entry switched all off

class LogSettings : public ::testing::Test {
protected:
    void SetUp() override { ostra::reset_log_settings_for_tests(); }
    void TearDown() override { ostra::reset_log_settings_for_tests(); }

    static void parse(const std::string& text) {
        std::istringstream in(text);
        ostra::parse_log_settings(in);
    }
    static void thresholds_are(const char* name, int error, int warning, int info) {
        const ostra::LogLevels* levels = ostra::log_levels_of(name);
        ASSERT_NE(levels, nullptr) << name;
        EXPECT_EQ(levels->threshold[0], error) << name;
        EXPECT_EQ(levels->threshold[1], warning) << name;
        EXPECT_EQ(levels->threshold[2], info) << name;
    }
};

struct GrammarCase {
    const char* label;
    bool entry_switched_off;   // the program entry's call came before
    const char* pre_existing;  // a channel entry created before that call, or null
    const char* settings;
    const char* name;  // the set to check
    int error, warning, info;
};

// Each case starts from a fresh registry.
const GrammarCase kGrammarCases[] = {
    {"enable everything, then keep info 0..2", true, "G.Profiles", "[!]\n*\n[*]\n*\n[G.Profiles]\ni-3\n",
     "G.Profiles", kLogLevelAll, kLogLevelAll, 2},
    {"a positive value only raises", false, "G.Raise", "[G.Raise]\ne=3\n", "G.Raise", kLogLevelAll,
     kLogLevelAll, kLogLevelAll},
    {"a negative value lowers to v - 1", false, "G.Lower", "[G.Lower]\ne-4\n", "G.Lower", 3, kLogLevelAll,
     kLogLevelAll},
    {"a new section copies the switched-off default set", true, nullptr, "[G.New]\ne=3\n", "G.New", 3, kOff,
     kOff},
    {"a hash at the end of a line swallows the next line", true, nullptr, "[G.Hash]\n#\ne=3\nw=4\n", "G.Hash",
     kOff, 4, kOff},
    {"a bare number is ignored and forgets the key", true, nullptr, "[G.Bare]\ne 3\n", "G.Bare", kOff, kOff,
     kOff},
    {"the default section overwrites earlier channel lines", false, nullptr, "[G.Again]\ne=5\n[*]\n-*\n",
     "G.Again", -1, -1, -1},
    {"zero sets exactly zero", false, nullptr, "[G.Zero]\nw=0\n", "G.Zero", kLogLevelAll, 0, kLogLevelAll},
    {"a sign after the equals sign", false, nullptr, "[G.Sign]\ni = -5\n", "G.Sign", kLogLevelAll,
     kLogLevelAll, 4},
    {"a semicolon comment keeps the key", true, nullptr, "[G.Semi]\nerror ; why\n=2\n", "G.Semi", 2, kOff,
     kOff},
    {"a slash comment keeps the key, a lone slash forgets it", true, nullptr,
     "[G.Slash]\nw // note\n=2\ni /x =1\n", "G.Slash", 1, 2, 1},
    {"a level right after another applies to all kinds", true, nullptr, "[G.Two]\ne=1 =2\n", "G.Two", 2, 2,
     2},
    {"long kind words", true, nullptr, "[G.Words]\nwarning=6\ninfo+*\n", "G.Words", kOff, 6, kLogLevelAll},
    {"quoted names with escapes", true, nullptr, "[ \"G\\tQ\" ]\ne=1\n", "G\tQ", 1, kOff, kOff},
    {"unquoted names keep inner spaces", true, nullptr, "[G Space]\ne=1\n", "G Space", 1, kOff, kOff},
    {"the global set", true, nullptr, "[!]\nw*\n", "!", kOff, kLogLevelAll, kOff},
    {"plus-equals is skipped and the rest is read", true, nullptr, "[G.PlusEq]\n+= e=3\n-=\nw=1\n",
     "G.PlusEq", 3, 1, kOff},
    {"a minus star switches off", false, nullptr, "[G.Minus]\ni-*\n", "G.Minus", kLogLevelAll, kLogLevelAll,
     -1},
    {"numbers beyond int are clamped", true, nullptr, "[G.Big]\ne=99999999999\n", "G.Big", kLogLevelAll, kOff,
     kOff},
};

TEST_F(LogSettings, GrammarTable) {
    for (const GrammarCase& c : kGrammarCases) {
        SCOPED_TRACE(c.label);
        ostra::reset_log_settings_for_tests();
        if (c.pre_existing)
            ostra::log_levels_for(c.pre_existing);
        if (c.entry_switched_off)
            ostra::disable_log_levels(7, -2147483647);
        parse(c.settings);
        thresholds_are(c.name, c.error, c.warning, c.info);
    }
}

TEST_F(LogSettings, ChannelsFollowTheirEntryAndNamelessOnesTheDefaultSet) {
    ostra::LogChannel named("G.Follow", ostra::kLogInfoFlag, 0);
    ostra::disable_log_levels(7, -2147483647);
    // Nothing passes the global set now.
    EXPECT_FALSE(named.enabled(ostra::kLogInfo, 0));
    parse("[!]\n*\n");
    // The entry made before the program entry's call still allows everything.
    EXPECT_TRUE(named.enabled(ostra::kLogInfo, 1000));
    // Nameless channels use the default set, still all off.
    EXPECT_FALSE(ostra::anonymous_log0.enabled(ostra::kLogError, 0));
    EXPECT_TRUE(ostra::is_log_enabled(ostra::kLogError, 0));
    EXPECT_FALSE(ostra::is_log_enabled("G.NoEntry", ostra::kLogError, 0));
    parse("[G.Follow]\ni-3\n");
    EXPECT_TRUE(named.enabled(ostra::kLogInfo, 2));
    EXPECT_FALSE(named.enabled(ostra::kLogInfo, 3));
}

TEST_F(LogSettings, LogDefaultsLowerTheMaskedKindsOfBothSetsOnly) {
    struct Case {
        int mask, level;
        int error, warning, info;  // thresholds of both sets afterwards
    };
    // The first case is the program entry's call: every kind off. Each case starts from a fresh
    // registry; a second call with a higher level never raises a threshold, and the lowest level
    // does not wrap around.
    const Case cases[] = {
        {7, -2147483647, kOff, kOff, kOff},
        {2 | 4, 1, kLogLevelAll, 0, 0},
        {2, 5, kLogLevelAll, 4, kLogLevelAll},
        {1, -2147483647 - 1, kOff, kLogLevelAll, kLogLevelAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ostra::reset_log_settings_for_tests();
        ostra::set_log_defaults(c.mask, c.level);
        ostra::set_log_defaults(c.mask, 100);
        thresholds_are("!", c.error, c.warning, c.info);
        thresholds_are("*", c.error, c.warning, c.info);
    }
}

TEST_F(LogSettings, SuspensionBlocksEverything) {
    ostra::LogLevels* global = ostra::log_levels_of("!");
    ASSERT_NE(global, nullptr);
    global->suspended = 1;
    EXPECT_FALSE(ostra::is_log_enabled(ostra::kLogError, 0));
    global->suspended = 0;
    EXPECT_TRUE(ostra::is_log_enabled(ostra::kLogError, 0));
}

}  // namespace
