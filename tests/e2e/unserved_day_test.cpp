// A working day in which nobody is served, played by the real program over the sample content: each
// customer stays until his patience runs out, in the hall, at the counter with his order not
// taken, being served (his order taken, the wrong goods brought), and at the counter as the shop
// closes, and the day ends with its own box, never with the error notice.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace e2e;

// The processor time (seconds) the day's headless run may use: about a minute under the
// sanitizers, its customers' patience some three hundred seconds of the game's clock.
constexpr double kUnservedDayBudget = 900;

std::string day_script(const std::string& name) {
    return std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/days/" + name + ".txt";
}

TEST(UnservedDay, EveryCustomerOutOfPatienceEndsTheDayWithItsBox) {
    const std::vector<ScriptLine> lines = read_script(day_script("unserved"));
    ProgramFolder game;
    game.use_user_folders();
    const std::string shots = game.folder() / "shots";
    std::filesystem::create_directories(shots);
    const std::string script = game.folder().write("day.txt", recording_script(lines, shots));
    const std::string output = game.folder() / "day.out";
    say("playing unserved.txt");
    const RunResult run = follow_script_run(start_program({game.program(), "--script", script}, output),
                                            output, lines, kUnservedDayBudget);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(screens_named(run.output), expected_screens(lines)) << run.output;
    EXPECT_EQ(run.output.find("error during the update"), std::string::npos) << run.output;
    // The box at the day's end is the day's own.
    const std::string box = test_support::read_file(shots + "/day-over.layout");
    EXPECT_NE(box.find("\"The day is over\""), std::string::npos) << box;
    EXPECT_EQ(box.find("Something went wrong"), std::string::npos) << box;
}

}  // namespace
