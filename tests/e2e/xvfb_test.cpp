// The scripts of play run once more by the real program in a real window under Xvfb, with real
// X input (xdotool): clicks and keys wait for the frames the program draws, and the frames at the
// fixed points are kept (<build>/e2e/<script>-x11/) and compared with the headless run's: the
// same size, and the same colour at most of a grid of pixels (the real clock moves animations a
// little).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/golden_png.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The keysym xdotool sends for a virtual key of the scripts.
std::string keysym(int vk) {
    switch (vk) {
        case 8:
            return "BackSpace";
        case 9:
            return "Tab";
        case 13:
            return "Return";
        case 27:
            return "Escape";
        case 32:
            return "space";
        default:
            break;
    }
    if (vk >= 'A' && vk <= 'Z')
        return std::string(1, static_cast<char>(vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9')
        return std::string(1, static_cast<char>(vk));
    if (vk >= 112 && vk <= 123)
        return "F" + std::to_string(vk - 111);
    return std::string();
}

// The frames the program has written so far, by name.
std::vector<std::string> frames_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

class XPlayer {
public:
    XPlayer(int pid, std::string frames) : pid_(pid), frames_(std::move(frames)) {}

    // True while the program runs (it is not reaped before the test waits for it).
    bool running() const {
        const std::string stat = test_support::read_file("/proc/" + std::to_string(pid_) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
    // Waits until the program has drawn `count` more frames or ended; false when it stops
    // drawing while it runs.
    bool wait_frames(int count) {
        const std::size_t target = seen_ + static_cast<std::size_t>(count);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            seen_ = frames_in(frames_).size();
            if (seen_ >= target || !running())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool xdotool(std::vector<std::string> words) {
        words.insert(words.begin(), "xdotool");
        return test_support::run_program(words) == 0;
    }
    // The program's window, found by its process; false when none shows within the wait.
    bool find_window(const std::string& output) {
        const int pid = start_program(
            {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid_)}, output);
        const RunResult found = wait_program(pid, output, 30);
        window_ = found.output.substr(0, found.output.find('\n'));
        return found.exit_code == 0 && !window_.empty();
    }
    // Plays one line; false when the program stopped answering.
    bool play(const ScriptLine& line) {
        switch (line.kind) {
            case ScriptLine::steps:
                return wait_frames(line.a);
            case ScriptLine::click:
                return xdotool({"mousemove", "--sync", "--window", window_, std::to_string(line.a),
                                std::to_string(line.b)}) &&
                       wait_frames(1) && xdotool({"click", "1"}) && wait_frames(2);
            case ScriptLine::key:
                return xdotool({"key", keysym(line.a)}) && wait_frames(2);
            case ScriptLine::type:
                return xdotool({"type", line.text}) && wait_frames(1);
            case ScriptLine::expect:
            case ScriptLine::point:
                return true;
        }
        return false;
    }
    // The newest whole frame: the newest may still be written.
    std::string whole_frame() {
        wait_frames(2);
        const std::vector<std::string> names = frames_in(frames_);
        return names.size() > 1 ? names[names.size() - 2] : std::string();
    }

private:
    int pid_;
    std::string frames_;
    std::string window_;
    std::size_t seen_ = 0;
};

struct XCase {
    const char* script;
    Data data;
};

class RealWindow : public ::testing::TestWithParam<XCase> {};

TEST_P(RealWindow, ScriptPlayedWithXInputDrawsTheHeadlessFrames) {
    test_support::XvfbDisplay x(500);
    if (!x.started())
        GTEST_SKIP() << "no X server for the real window: " << x.reason();
    const XCase& play = GetParam();
    const std::vector<ScriptLine> lines =
        read_script(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + play.script);
    const std::string name = fs::path(play.script).stem().string();
    ProgramFolder game(play.data);

    // The headless run gives the frames to compare with.
    const std::string headless = artefact_folder(name + "-headless");
    game.use_user_folders("headless");
    const std::string script = game.folder().write("run.txt", recording_script(lines, headless));
    const RunResult reference =
        run_program({game.program(), "--script", script}, game.folder() / "headless.out");
    ASSERT_EQ(reference.exit_code, 0) << reference.output;

    const std::string shots = artefact_folder(name + "-x11");
    const std::string frames = game.folder() / "frames";
    fs::create_directories(frames);
    game.use_user_folders("x11");
    // The system's D-Bus library that SDL loads under X keeps a block to the end: not the game's.
    const std::string suppressions = game.folder().write("lsan.supp", "leak:libdbus-1.so\n");
    const char* old_lsan = getenv("LSAN_OPTIONS");
    const std::string lsan = old_lsan ? old_lsan : "";
    unsetenv("VARNWICK_HEADLESS");
    setenv("VARNWICK_SCREENSHOT_DIR", frames.c_str(), 1);
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    const int pid = start_program({game.program()}, game.folder() / "x11.out");
    if (lsan.empty())
        unsetenv("LSAN_OPTIONS");
    else
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    unsetenv("VARNWICK_SCREENSHOT_DIR");
    setenv("VARNWICK_HEADLESS", "1", 1);
    ASSERT_GT(pid, 0);

    XPlayer player(pid, frames);
    if (!player.find_window(game.folder() / "xdotool.out")) {
        wait_program(pid, game.folder() / "x11.out", 0.01);
        FAIL() << "the program's window did not show\n" << test_support::read_file(game.folder() / "x11.out");
    }
    for (const ScriptLine& line : lines) {
        if (line.kind == ScriptLine::point) {
            const std::string frame = player.whole_frame();
            ASSERT_FALSE(frame.empty()) << "no frame at " << line.text;
            fs::copy_file(frame, shots + "/" + line.text + ".png", fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(player.play(line)) << "line " << line.number << ": the program stopped drawing\n"
                                       << test_support::read_file(game.folder() / "x11.out");
    }
    const RunResult run = wait_program(pid, game.folder() / "x11.out", 20);
    EXPECT_EQ(run.exit_code, 0) << "the game did not end where the script ends\n" << run.output;

    for (const ScriptLine& line : lines) {
        if (line.kind != ScriptLine::point)
            continue;
        std::vector<std::uint32_t> real, expected;
        int width = 0, height = 0, expected_width = 0, expected_height = 0;
        ASSERT_TRUE(test_support::read_png(shots + "/" + line.text + ".png", real, width, height))
            << line.text;
        ASSERT_TRUE(test_support::read_png(headless + "/" + line.text + ".png", expected, expected_width,
                                           expected_height))
            << line.text;
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        ASSERT_EQ(width, expected_width);
        ASSERT_EQ(height, expected_height);
        int same = 0, total = 0;
        for (int y = 10; y < height; y += 20)
            for (int x = 10; x < width; x += 20, ++total) {
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                same += (real[at] & 0xFFFFFFu) == (expected[at] & 0xFFFFFFu);
            }
        EXPECT_GE(same * 10, total * 9) << line.text << ": " << same << " of " << total
                                        << " pixels as headless (" << shots << ", " << headless << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RealWindow, ::testing::Values(XCase{"menu.txt", Data::fixture}),
                         [](const auto& info) { return fs::path(info.param.script).stem().string(); });

}  // namespace
