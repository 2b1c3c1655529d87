// The scripts of play as the runs read them: a wait that repeats the lines before it in a real
// window is read with them, and one that cannot repeat them (too few, not input, no expect of its
// screen after it) is refused naming its line, before any program runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace e2e;

// The lines every case begins with: a click, steps and a click, lines 1 to 3.
constexpr char kInput[] = "click 10 20\nsteps 5\nclick 30 40\n";

TEST(ScriptOfPlay, AWaitRepeatsOnlyInputBeforeAnExpectOfItsScreen) {
    const struct {
        const char* name;
        std::string script;
        const char* refused;  // what the refusal says, or null: read
    } cases[] = {
        {"the lines before it", std::string(kInput) + "wait Box 60 repeating 3\nsteps 2\nexpect Box\n",
         nullptr},
        {"a plain wait", std::string(kInput) + "wait Box 60\nexpect Box\n", nullptr},
        {"more lines than come before it", std::string(kInput) + "wait Box 60 repeating 4\nexpect Box\n",
         "s.txt:4: the 4 lines a wait repeats are input and steps lines before it"},
        {"an expect among them",
         "expect Menu\n" + std::string(kInput) + "wait Box 60 repeating 4\nexpect Box\n",
         "s.txt:5: the 4 lines a wait repeats are input and steps lines before it"},
        {"no expect of its screen after it", std::string(kInput) + "wait Box 60 repeating 3\nexpect Menu\n",
         "s.txt:4: a wait that repeats lines is followed by an expect of Box"},
        {"nothing after it", std::string(kInput) + "wait Box 60 repeating 3\n",
         "s.txt:4: a wait that repeats lines is followed by an expect of Box"},
        {"no count", std::string(kInput) + "wait Box 60 repeating\nexpect Box\n",
         "s.txt:4: a wait ends with its steps or with \"repeating N\""},
        {"none to repeat", std::string(kInput) + "wait Box 60 repeating 0\nexpect Box\n",
         "s.txt:4: a wait ends with its steps or with \"repeating N\""},
        {"another word", std::string(kInput) + "wait Box 60 again 3\nexpect Box\n",
         "s.txt:4: a wait ends with its steps or with \"repeating N\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder("varnwick-script");
        const std::string path = folder.write("s.txt", c.script);
        if (!c.refused) {
            const std::vector<ScriptLine> lines = read_script(path);
            ASSERT_GE(lines.size(), 4u);
            EXPECT_EQ(lines[3].kind, ScriptLine::wait);
            EXPECT_EQ(lines[3].text, "Box");
            EXPECT_EQ(lines[3].a, 60);
            EXPECT_EQ(lines[3].repeat, c.script.find("repeating") == std::string::npos ? 0 : 3);
            // The recording and the replay wait as the program does.
            EXPECT_NE(recording_script(lines, folder.root()).find("\nwait Box 60\n"), std::string::npos);
            continue;
        }
        try {
            read_script(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.refused), std::string::npos) << what;
        }
    }
}

}  // namespace
