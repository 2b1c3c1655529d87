// Scripts of play run by the real program headless, recorded as demos, then replayed from the
// demo alone: the replay must reach the same screens, draw the same frames at the fixed points
// and leave the same saved files.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

struct PlayCase {
    const char* script;  // in tests/e2e/scripts/
    Data data;
};

std::string script_path(const char* name) {
    return std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + name;
}

class ScriptedPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(ScriptedPlay, RecordedDemoReplaysToTheSameFramesAndSaves) {
    const PlayCase& play = GetParam();
    const std::vector<ScriptLine> lines = read_script(script_path(play.script));
    const std::string name = std::filesystem::path(play.script).stem().string();
    ProgramFolder game(play.data);
    const std::string demo = game.folder() / "play.dmo";
    const std::string recorded = artefact_folder(name + "-recorded");
    const std::string replayed = artefact_folder(name + "-replayed");

    // The recording: the script's own input, typed text included.
    game.use_user_folders("recording");
    const std::string record_script = game.folder().write("record.txt", recording_script(lines, recorded));
    const RunResult record =
        run_program({game.program(), "--script", record_script, "-record", "-demofile=" + demo},
                    game.folder() / "record.out");
    ASSERT_EQ(record.exit_code, 0) << "the game did not end where the script ends\n" << record.output;
    EXPECT_EQ(screens_named(record.output), expected_screens(lines)) << record.output;
    ASSERT_TRUE(std::filesystem::exists(demo)) << record.output;

    // The replay: steps only, on another player's machine; the demo brings the input back.
    game.use_user_folders("replay");
    const std::string play_script = game.folder().write("replay.txt", replay_script(lines, replayed, 50));
    const RunResult replay =
        run_program({game.program(), "--script", play_script, "-play", "-demofile=" + demo},
                    game.folder() / "replay.out");
    EXPECT_EQ(replay.exit_code, 0) << "the replay did not end the game\n" << replay.output;
    EXPECT_EQ(screens_named(replay.output), expected_screens(lines)) << replay.output;

    for (const ScriptLine& line : lines) {
        if (line.kind != ScriptLine::point)
            continue;
        const std::uint64_t first = picture_hash(recorded + "/" + line.text + ".png");
        EXPECT_NE(first, 0u) << "no frame kept at " << line.text;
        EXPECT_EQ(picture_hash(replayed + "/" + line.text + ".png"), first)
            << "the replay drew another frame at " << line.text << " (" << recorded << ", " << replayed
            << ")";
    }
    const auto saved = file_hashes(game.saves("recording"));
    EXPECT_FALSE(saved.empty()) << "the run saved nothing";
    EXPECT_EQ(file_hashes(game.saves("replay")), saved);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedPlay, ::testing::Values(PlayCase{"menu.txt", Data::fixture}),
                         [](const auto& info) {
                             return std::filesystem::path(info.param.script).stem().string();
                         });

}  // namespace
