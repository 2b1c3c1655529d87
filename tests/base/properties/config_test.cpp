/*
 * Checks the settings layer from the bottom up: a text converted to and from a typed value, a
 * registry of such texts read from and saved to XML, and the typed values that register a key and
 * a default with it. Control runs from load() to sync_all(), which fills in defaults and hands the
 * texts to the values, and then to value(). The application and user registries are shared by the
 * whole process, so the tests that use them load first rather than rely on what an earlier test
 * left. Demo values are fixed at the first value() call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/properties/config_attribute.h"
#include "base/properties/config_registry.h"
#include "base/properties/config_value.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::lark::ConfigAttribute;
using ostra::lark::ConfigRegistry;

TEST(ConfigAttribute, ConvertsTextLikeALexicalCast) {
    const struct {
        const char* text;
        const char* as_int;  // the value, or the error message
        // A minus sign is accepted and wraps modulo 2^32: "-1" gives 4294967295 and "-2147483648"
        // gives 2147483648. Past 4294967295 the conversion fails instead of wrapping, as
        // "4294967296" shows.
        const char* as_uint;
        // Written with up to nine significant digits, so 0.04 shows the float nearest to it,
        // 0.0399999991. A number beyond the float range, such as 1e40, is an error, while the word
        // "inf" is accepted.
        const char* as_float;
    } cases[] = {
        {"12", "12", "12", "12"},
        {"+7", "7", "7", "7"},
        {"-1", "-1", "4294967295", "-1"},
        {"-2147483648", "-2147483648", "2147483648", "-2.14748365e+09"},
        {"2147483648", "Cannot convert value to Int", "2147483648", "2.14748365e+09"},
        {"4294967296", "Cannot convert value to Int", "Cannot convert value to UInt", "4.2949673e+09"},
        {"0.04", "Cannot convert value to Int", "Cannot convert value to UInt", "0.0399999991"},
        {"1e3", "Cannot convert value to Int", "Cannot convert value to UInt", "1000"},
        {"12abc", "Cannot convert value to Int", "Cannot convert value to UInt",
         "Cannot convert value to float"},
        {" 1", "Cannot convert value to Int", "Cannot convert value to UInt",
         "Cannot convert value to float"},
        {"", "Cannot convert value to Int", "Cannot convert value to UInt", "Cannot convert value to float"},
        {"-", "Cannot convert value to Int", "Cannot convert value to UInt", "Cannot convert value to float"},
        {"+-1", "Cannot convert value to Int", "Cannot convert value to UInt",
         "Cannot convert value to float"},
        {"1e40", "Cannot convert value to Int", "Cannot convert value to UInt",
         "Cannot convert value to float"},
        {"inf", "Cannot convert value to Int", "Cannot convert value to UInt", "inf"},
        {"-Infinity", "Cannot convert value to Int", "Cannot convert value to UInt", "-inf"},
    };
    // Runs a conversion and gives back one string to compare, either the converted value written
    // out again or the message of the domain_error. The conversion is passed as a callable so that
    // it runs inside the try; another type of exception is not caught and fails the test.
    auto show = [](auto convert) {
        try {
            ConfigAttribute out;
            out = convert();
            return out.text();
        } catch (const std::domain_error& failure) {
            return std::string(failure.what());
        }
    };
    for (const auto& c : cases) {
        const ConfigAttribute attribute(c.text);
        EXPECT_EQ(show([&] { return static_cast<int>(attribute); }), c.as_int) << c.text;
        EXPECT_EQ(show([&] { return static_cast<unsigned int>(attribute); }), c.as_uint) << c.text;
        EXPECT_EQ(show([&] { return static_cast<float>(attribute); }), c.as_float) << c.text;
    }
    EXPECT_TRUE(std::isnan(static_cast<float>(ConfigAttribute("nan"))));
}

// A bool conversion does not throw on these texts, unlike the numeric ones: "true" and "1" are
// true, and the others tried, even "TRUE" and " 1" with its leading space, are false.
TEST(ConfigAttribute, BoolsAndAssignedTexts) {
    for (const char* text : {"true", "1"})
        EXPECT_TRUE(static_cast<bool>(ConfigAttribute(text))) << text;
    for (const char* text : {"TRUE", "yes", "0", "false", "", " 1"})
        EXPECT_FALSE(static_cast<bool>(ConfigAttribute(text))) << text;

    ConfigAttribute attribute;
    attribute = 0.032f;
    EXPECT_EQ(attribute.text(), "0.0320000015");
    EXPECT_FLOAT_EQ(static_cast<float>(attribute), 0.032f);
    attribute = 1.0f;
    EXPECT_EQ(attribute.text(), "1");
    attribute = std::numeric_limits<float>::max();
    EXPECT_EQ(attribute.text(), "3.40282347e+38");
    attribute = -5;
    EXPECT_EQ(attribute.text(), "-5");
    attribute = 4000000000u;
    EXPECT_EQ(attribute.text(), "4000000000");
    attribute = true;
    EXPECT_EQ(attribute.text(), "true");
    attribute = false;
    EXPECT_EQ(attribute.text(), "false");
    // A pointer converts to bool more readily than to std::string, so without an assignment that
    // takes the text itself this would store "true".
    attribute = "text";
    EXPECT_EQ(attribute.text(), "text");
}

// The exact bytes save() must produce: CRLF line ends, a windows-1251 declaration and one
// attribute to a line, sorted by name.
const char kScreenFile[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<root>\r\n"
    "  <screen\r\n"
    "    acceleration_3d=\"true\"\r\n"
    "    full_screen=\"1\"/>\r\n"
    "</root>\r\n";

TEST(ConfigRegistry, LoadsSortsAndSavesTheFileLayout) {
    test_support::TempFolder scratch;
    ConfigRegistry registry;
    ASSERT_TRUE(registry.load(scratch
                                  .write("in.cfg.xml",
                                         "<?xml version=\"1.0\"?>\n<root><screen full_screen=\"1\" "
                                         "acceleration_3d=\"true\"/></root>")
                                  .c_str()));
    ASSERT_TRUE(registry.save(scratch.path("out.cfg.xml").c_str()));
    EXPECT_EQ(test_support::read_file(scratch.path("out.cfg.xml")), kScreenFile);

    EXPECT_TRUE(registry.get_bool("screen/@full_screen", false));
    // Over an existing key set_bool writes a digit, here "0"; for a new key it writes the word.
    // That is why app/@dt_fixed below is first "true" and then, set to the same value again, "1".
    registry.set_bool("screen/@full_screen", false);
    EXPECT_EQ(registry.get_string("screen/@full_screen"), "0");
    registry.set_float("app/@dt", 0.032f);
    EXPECT_EQ(registry.get_string("app/@dt"), "0.0320000015");
    registry.set_bool("app/@dt_fixed", true);
    EXPECT_EQ(registry.get_string("app/@dt_fixed"), "true");
    registry.set_bool("app/@dt_fixed", true);
    EXPECT_EQ(registry.get_string("app/@dt_fixed"), "1");
    registry.set_int("app/@n", -3);
    registry.set_uint("app/@u", 7u);
    registry.set_string("app/@s", "x");
    EXPECT_EQ(registry.get_int("app/@n", 0), -3);
    EXPECT_EQ(registry.get_uint("app/@u", 0), 7u);
    EXPECT_EQ(registry.get_string("app/@s", "d"), "x");
    // Asking for an absent key gives the fallback and stores nothing: "absent" does not appear in
    // the file compared at the end.
    EXPECT_EQ(registry.get_string("app/@absent", "d"), "d");
    EXPECT_FLOAT_EQ(registry.get_float("app/@absent", 2.5f), 2.5f);
    // A key without "@" names its section and attribute by itself.
    registry.set_string("plain", "p");
    ASSERT_NE(registry.find("plain"), nullptr);
    EXPECT_EQ(registry.sections().at("plain").front().first, "plain");

    // Saved, loaded and saved again: the same bytes.
    const std::string first = scratch.path("first.cfg.xml");
    const std::string second = scratch.path("second.cfg.xml");
    ASSERT_TRUE(registry.save(first.c_str()));
    ConfigRegistry reloaded;
    ASSERT_TRUE(reloaded.load(first.c_str()));
    ASSERT_TRUE(reloaded.save(second.c_str()));
    EXPECT_EQ(test_support::read_file(first), test_support::read_file(second));
    EXPECT_EQ(test_support::read_file(first),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n"
              "  <app\r\n    dt=\"0.0320000015\"\r\n    dt_fixed=\"1\"\r\n    n=\"-3\"\r\n    s=\"x\"\r\n"
              "    u=\"7\"/>\r\n"
              "  <plain\r\n    plain=\"p\"/>\r\n"
              "  <screen\r\n    acceleration_3d=\"true\"\r\n    full_screen=\"0\"/>\r\n"
              "</root>\r\n");
}

TEST(ConfigRegistry, EscapedTextsAndNestedSectionsReadBack) {
    test_support::TempFolder scratch;
    ConfigRegistry registry;
    // The name holds characters with a meaning in XML, a literal "&lt;" that must come back as
    // those four characters, and windows-1251 letters. Its ampersand is saved as "&amp;"; left
    // alone, the four characters would read back as "<". Both player texts end in a slash, which
    // puts one right before a closing quote.
    const std::string name = "Tom \"&lt;\" <b> & \xC8\xE2\xE0\xED/";
    registry.set_string("player/@name", name);
    registry.set_string("player/@z", "data/");
    // Sections nest by path: a/b/d lies inside a/b, which lies inside a. The section ab begins
    // with the same letter as a but is not its child, so a must be closed before ab starts.
    registry.set_string("a/b/@c", "deep");
    registry.set_string("a/@x", "top");
    registry.set_string("a/b/d/@e", "deeper");
    registry.set_string("ab/@y", "after");
    const std::string path = scratch.path("nested.cfg.xml");
    ASSERT_TRUE(registry.save(path.c_str()));
    EXPECT_NE(test_support::read_file(path).find("Tom &quot;&amp;lt;&quot; &lt;b&gt; &amp; "),
              std::string::npos);

    ConfigRegistry reloaded;
    ASSERT_TRUE(reloaded.load(path.c_str()));
    EXPECT_EQ(reloaded.get_string("player/@name"), name);
    EXPECT_EQ(reloaded.get_string("player/@z"), "data/");
    EXPECT_EQ(reloaded.get_string("a/b/@c"), "deep");
    EXPECT_EQ(reloaded.get_string("a/@x"), "top");
    EXPECT_EQ(reloaded.get_string("a/b/d/@e"), "deeper");
    EXPECT_EQ(reloaded.get_string("ab/@y"), "after");
    const std::string again = scratch.path("again.cfg.xml");
    ASSERT_TRUE(reloaded.save(again.c_str()));
    EXPECT_EQ(test_support::read_file(again), test_support::read_file(path));
}

TEST(ConfigRegistry, FailedSaveAnswersFalseAndKeepsTheOldFile) {
    test_support::TempFolder scratch;
    ConfigRegistry registry;
    registry.set_string("a/@b", "c");
    EXPECT_FALSE(registry.save(scratch.path("no/such/folder/x.cfg.xml").c_str()));

    const std::string path = scratch.write("kept.cfg.xml", "old");
    // save() writes to the name with .tmp added before it replaces the target; a folder of that
    // name blocks this first step, so the old contents are untouched.
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be made
    EXPECT_FALSE(registry.save(path.c_str()));
    EXPECT_EQ(test_support::read_file(path), "old");

    // A load that cannot open its file returns false and also drops what the registry held, here
    // a/@b.
    EXPECT_FALSE(registry.load(scratch.path("missing.cfg.xml").c_str()));
    EXPECT_TRUE(registry.sections().empty());
}

TEST(ConfigRegistry, MalformedFileKeepsTheSectionsBeforeTheError) {
    test_support::TempFolder scratch;
    ConfigRegistry registry;
    // The two a elements add to one section, and b keeps z because its start tag was already read
    // when </c> did not match. Reading stops there, so d is lost, yet load() still answers true;
    // load_problem() tells of the damage.
    ASSERT_TRUE(registry.load(
        scratch.write("bad.cfg.xml", "<root><a x=\"1\"/><a y=\"2\"/><b z=\"3\"></c><d w=\"4\"/></root>")
            .c_str()));
    EXPECT_EQ(registry.get_string("a/@x"), "1");
    EXPECT_EQ(registry.get_string("a/@y"), "2");
    EXPECT_EQ(registry.get_string("b/@z"), "3");
    EXPECT_FALSE(registry.has("d/@w"));
    EXPECT_NE(registry.load_problem().find("at line 1"), std::string::npos) << registry.load_problem();
}

// What a load tells of a file that does not read whole, the line it stopped at named; a whole file,
// or one that cannot be opened, tells nothing. The next load starts afresh.
TEST(ConfigRegistry, ALoadTellsWhyAFileDoesNotReadWhole) {
    const struct {
        const char* name;
        const char* text;
        bool damaged;
    } cases[] = {
        {"whole", "<?xml version=\"1.0\"?>\r\n<root>\r\n<a x=\"1\"/>\r\n</root>\r\n", false},
        {"an end tag of another element", "<root>\n<a x=\"1\">\n</b>\n</root>\n", true},
        {"cut inside a value", "<root>\n<a x=\"1", true},
        {"cut inside a tag", "<root>\n<a x=", true},
        {"cut after a whole element", "<root>\n<a x=\"1\"/>\n", true},
        {"empty", "", true},
        {"a declaration alone", "<?xml version=\"1.0\"?>\n", true},
        {"not XML", "\x01\x02\x03 not a configuration < at all", true},
    };
    test_support::TempFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigRegistry registry;
        // True says no more than that the file could be opened: even an empty one gives true, and
        // the damage is told by load_problem().
        EXPECT_TRUE(registry.load(scratch.write("file.cfg.xml", c.text).c_str()));
        EXPECT_EQ(!registry.load_problem().empty(), c.damaged) << registry.load_problem();
        EXPECT_FALSE(registry.load(scratch.path("missing.cfg.xml").c_str()));
        EXPECT_EQ(registry.load_problem(), "");
    }
}

// Values register with the process-wide registries; the keys here are this test's own.
ostra::lark::ConfigValueReadOnly<int> g_cells("test_values/@cells", 8);
// Constructed before the test bodies run, so their keys and defaults are known when sync_all() is
// called. The type picks the registry: the User types go with ConfigRegistry::user(), the others
// here with application().
ostra::lark::ConfigValueReadOnly<std::string> g_name("test_values/@name", "shop");
ostra::lark::ConfigValueReadOnly<unsigned int> g_mask("test_values/@mask", 3u);
ostra::lark::UserConfigValueReadOnly<bool> g_sound("test_values/@sound", true);
ostra::lark::UserConfigValue<bool> g_full_screen("test_values/@full_screen", false);

TEST(ConfigValues, SyncWritesDefaultsAndRepairsBadTexts) {
    test_support::TempFolder scratch;
    ConfigRegistry& application = ConfigRegistry::application();
    ASSERT_TRUE(application.load(scratch
                                     .write("app.cfg.xml",
                                            "<root><test_values cells=\"abc\" name=\"mall\" mask=\"5\"/>"
                                            "<app dt=\"0.04\" dt_fixed=\"yes\"/></root>")
                                     .c_str()));
    // The bad int is reported, replaced by its default and the file must be saved.
    EXPECT_TRUE(application.sync_all());
    // The values follow sync_all(): cells had the unreadable "abc" and takes its default 8, while
    // name and mask take the file's texts over their defaults "shop" and 3.
    EXPECT_EQ(g_cells.value(), 8);
    EXPECT_EQ(application.get_string("test_values/@cells"), "8");
    EXPECT_EQ(g_name.value(), "mall");
    EXPECT_EQ(g_mask.value(), 5u);
    EXPECT_FLOAT_EQ(ostra::lark::app_config::dt(), 0.04f);
    EXPECT_FALSE(ostra::lark::app_config::dt_fixed());
    EXPECT_EQ(ostra::lark::app_config::mouse_hover_time(), -1);
    EXPECT_EQ(application.get_string("app/@allow_sleep"), "true");
    EXPECT_TRUE(ostra::lark::app_config::allow_sleep());
    // Everything present now: nothing to add.
    EXPECT_FALSE(application.sync_all());

    ConfigRegistry& user = ConfigRegistry::user();
    // The load fails on purpose: it leaves the user registry empty, so sync_all() has the defaults
    // to write.
    ASSERT_FALSE(user.load(scratch.path("missing_user.cfg.xml").c_str()));
    EXPECT_TRUE(user.sync_all());
    EXPECT_TRUE(g_sound.value());
    EXPECT_EQ(user.get_string("test_values/@full_screen"), "false");
    user.set_bool("test_values/@full_screen", true);
    EXPECT_EQ(user.get_string("test_values/@full_screen"), "1");
    // User values answer true even when nothing was missing.
    EXPECT_TRUE(user.sync_all());
    EXPECT_TRUE(user.get_bool(g_full_screen.key().c_str(), false));
}

// A value the file holds damaged is logged, naming the file, the key and the text, with what the
// setting then is: a number that does not convert its default, a bool neither true nor false
// false. Texts that read as they are written (a bool's "1" or "false") are not logged.
TEST(ConfigValues, DamagedValuesAreLoggedNamingTheFile) {
    test_support::TempFolder scratch;
    const struct {
        const char* what;
        bool user;  // the user's registry, else the application's
        const char* attributes;
        const char* logged;  // after the file's name; "" when nothing is
    } cases[] = {
        {"a number that does not convert", false, "cells=\"1O\"",
         "the value \"1O\" of \"test_values/@cells\" in %s does not convert; its default 8 replaces it"},
        {"an unsigned number with a letter", false, "mask=\"5x\"",
         "the value \"5x\" of \"test_values/@mask\" in %s does not convert; its default 3 replaces it"},
        {"a read-only bool", true, "sound=\"ture\"",
         "the value \"ture\" of \"test_values/@sound\" in %s is neither true nor false; it is taken as "
         "false"},
        {"a bool read where it is used", true, "full_screen=\"O\"",
         "the value \"O\" of \"test_values/@full_screen\" in %s is neither true nor false; it is taken as "
         "false"},
        {"bools as written", true, "sound=\"1\" full_screen=\"false\"", ""},
        {"a number as written", false, "cells=\"-4\" mask=\"+7\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigRegistry& registry = c.user ? ConfigRegistry::user() : ConfigRegistry::application();
        const std::string file =
            scratch.write("values.cfg.xml",
                          std::string("<root><test_values ") + c.attributes + "/><app dt=\"0.04\"/></root>");
        ASSERT_TRUE(registry.load(file.c_str()));
        // Pointer subtraction gives the case's index, so the cases log to run0.log up to run5.log
        // and one cannot match another's lines. The log is captured after load() and before
        // sync_all(), which is the step that reports.
        test_support::CapturedLog log(scratch.path("run" + std::to_string(&c - cases) + ".log"));
        registry.sync_all();
        const std::string text = log.text();
        std::string logged = c.logged;
        if (const std::size_t at = logged.find("%s"); at != std::string::npos)
            logged.replace(at, 2, file);
        if (logged.empty()) {
            EXPECT_EQ(text.find("test_values"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(logged + "\n"), std::string::npos) << text;
        }
        registry.clear();
    }
}

TEST(ConfigValues, MissingFrameTimeIsWrittenWithNineDigits) {
    ConfigRegistry& application = ConfigRegistry::application();
    test_support::TempFolder scratch;
    ASSERT_TRUE(application.load(scratch.write("empty.cfg.xml", "<root/>").c_str()));
    EXPECT_TRUE(application.sync_all());
    EXPECT_EQ(application.get_string("app/@dt"), "0.0320000015");
    EXPECT_FLOAT_EQ(ostra::lark::app_config::dt(), 0.032f);
}

// A demo held in memory. The two flags tell the values whether to write or to read, and
// demo_values() returns the map by reference, so what is recorded lands in values where the test
// can look.
class FakeDemo : public ostra::lark::DemoValueStore {
public:
    bool recording = false;
    bool playing = false;
    std::map<std::string, std::string> values;
    bool is_recording() const override { return recording; }
    bool is_playing() const override { return playing; }
    std::map<std::string, std::string>& demo_values() override { return values; }
};

// Demo values are read once: one set records, the other replays.
ostra::lark::DemoConfigValueReadOnly<float> g_record_dt("test_demo/@dt", 1.0f);
ostra::lark::DemoConfigValueReadOnly<bool> g_record_on("test_demo/@on", false);
ostra::lark::DemoConfigValueReadOnly<int> g_record_n("test_demo/@n", 0);
// The same keys again in objects not yet asked: those above are fixed by the recording, so they
// could not replay.
ostra::lark::DemoConfigValueReadOnly<float> g_replay_dt("test_demo/@dt", 1.0f);
ostra::lark::DemoConfigValueReadOnly<bool> g_replay_on("test_demo/@on", false);
ostra::lark::DemoConfigValueReadOnly<int> g_replay_n("test_demo/@n", 0);

TEST(ConfigValues, DemoValuesAreRecordedAndReplayedOnce) {
    ConfigRegistry& application = ConfigRegistry::application();
    application.load("");
    application.set_string("test_demo/@dt", "0.032");
    application.set_string("test_demo/@on", "true");
    application.set_string("test_demo/@n", "7");
    // Carries the texts just set into the values, which is where 7 comes from when the replay text
    // is unreadable.
    application.sync_all();

    FakeDemo demo;
    demo.recording = true;
    // The store is passed by address and demo is local, so a later call must replace it before the
    // test returns.
    ostra::lark::set_demo_value_store(&demo);
    EXPECT_FLOAT_EQ(g_record_dt.value(), 0.032f);
    // Called for their effect: asking for the value is what records it.
    g_record_on.value(), g_record_n.value();
    // The recorded text is shorter than the setting: value() gave 0.032 but the demo holds 0.03,
    // which is also what a replay of that text gives.
    EXPECT_EQ(demo.values["test_demo/@dt"], "0.03");
    EXPECT_EQ(demo.values["test_demo/@on"], "true");
    EXPECT_EQ(demo.values["test_demo/@n"], "7");

    FakeDemo replay;
    replay.playing = true;
    // The demo's texts differ from the settings 0.032, true and 7, so the checks below show which
    // source was used.
    replay.values = {{"test_demo/@dt", "0.03"}, {"test_demo/@on", "false"}, {"test_demo/@n", "x"}};
    ostra::lark::set_demo_value_store(&replay);
    EXPECT_FLOAT_EQ(g_replay_dt.value(), 0.03f);
    EXPECT_FALSE(g_replay_on.value());
    EXPECT_EQ(g_replay_n.value(), 7);  // an unreadable text leaves the value
    replay.values["test_demo/@dt"] = "0.5";
    EXPECT_FLOAT_EQ(g_replay_dt.value(), 0.03f);  // fixed at the first call
    ostra::lark::set_demo_value_store(nullptr);
}

}  // namespace
