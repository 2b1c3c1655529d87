// Every script of play in tests/e2e/scripts/ run by the real program: recorded headless as a demo,
// then replayed from the demo alone (the same screens, the same frames at every expect and fixed
// point, pixel for pixel, the same saved files), and played once more in a real
// window under Xvfb with real X input (xdotool). Under X the program runs on the real clock: steps
// become waits of the frame period, and at every expect and fixed point the window's picture is
// read from the X server until it shows what the headless run drew there (the same size, the same
// colour at nine in ten of a grid of pixels: the real clock moves animations a little). Every
// picture is kept in <build>/e2e/. A new script is one more file in the folder.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/golden_png.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The game's frame period (its configuration's "app/@dt").
constexpr int kFrameMs = 20;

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
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(std::tolower(vk)));
    if (vk >= 112 && vk <= 123)
        return "F" + std::to_string(vk - 111);
    return std::string();
}

struct Picture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Nine in ten of a grid of pixels alike.
bool alike(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return false;
    int same = 0, total = 0;
    for (int y = 10; y < a.height; y += 20)
        for (int x = 10; x < a.width; x += 20, ++total) {
            const std::size_t at = static_cast<std::size_t>(y) * a.width + x;
            same += (a.pixels[at] & 0xFFFFFFu) == (b.pixels[at] & 0xFFFFFFu);
        }
    return same * 10 >= total * 9;
}

class XPlayer {
public:
    explicit XPlayer(int pid) : pid_(pid), display_(XOpenDisplay(nullptr)) {}
    ~XPlayer() {
        if (display_)
            XCloseDisplay(display_);
    }
    XPlayer(const XPlayer&) = delete;
    XPlayer& operator=(const XPlayer&) = delete;

    bool xdotool(std::vector<std::string> words) {
        words.insert(words.begin(), "xdotool");
        return test_support::run_program(words) == 0;
    }
    // The program's window, found by its process; false when none shows within the wait.
    bool find_window(const std::string& output) {
        const int pid = start_program(
            {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid_)}, output);
        const RunResult found = wait_program(pid, output, 60);
        window_ = found.output.substr(0, found.output.find('\n'));
        return display_ && found.exit_code == 0 && !window_.empty();
    }
    // Plays an input line and waits the steps it takes.
    bool play(const ScriptLine& line) {
        bool done = true;
        if (line.kind == ScriptLine::click) {
            // "--sync" waits for the pointer's motion, and a move to where it already is brings
            // none: xdotool gives up after seconds of the real clock. A second click at the same
            // place only clicks.
            if (pointer_ != std::make_pair(line.a, line.b))
                done = xdotool({"mousemove", "--sync", "--window", window_, std::to_string(line.a),
                                std::to_string(line.b)});
            pointer_ = {line.a, line.b};
            done = done && xdotool({"click", "1"});
        } else if (line.kind == ScriptLine::key) {
            done = xdotool({"key", keysym(line.a)});
        } else if (line.kind == ScriptLine::type) {
            done = xdotool({"type", "--delay", "40", line.text});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs * steps_of(line)));
        return done;
    }
    // The window's picture as the X server holds it.
    Picture grab() {
        Picture picture;
        const Window window = static_cast<Window>(std::stoul(window_));
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes))
            return picture;
        XImage* image =
            XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                    0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        XDestroyImage(image);
        return picture;
    }
    // Reads the window until it shows what was expected, at most `seconds`; answers the last
    // picture read.
    Picture wait_for(const Picture& expected, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Picture shown = grab();
        while (!alike(shown, expected) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shown = grab();
        }
        return shown;
    }

private:
    int pid_;
    Display* display_;
    std::string window_;
    std::pair<int, int> pointer_{-1, -1};  // where the last click moved the pointer
};

// A script's recording run, made once per process: its frames are what the replay and the real
// window must show.
struct Recording {
    std::vector<ScriptLine> lines;
    ProgramFolder game;
    std::string pictures;  // the frames kept at the expect and fixed points
    RunResult run;
    std::string demo() { return game.folder() / "play.dmo"; }
};

// Every script of play in tests/e2e/scripts/, by its name without ".txt", in name order.
std::vector<std::string> script_names() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts", error))
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One suite per script ("ScriptedPlay_<name>"), each run by CTest in a process of its own.
class ScriptedPlay : public ::testing::Test {
public:
    explicit ScriptedPlay(std::string name) : name_(std::move(name)) {}

protected:
    void SetUp() override {
        Recording& made = recording_();
        ASSERT_EQ(made.run.exit_code, 0) << name_ << ": the game did not end where the script ends\n"
                                         << made.run.output;
        ASSERT_EQ(screens_named(made.run.output), expected_screens(made.lines)) << made.run.output;
    }

    const std::string& name() const { return name_; }
    const std::vector<ScriptLine>& lines() { return recording_().lines; }
    ProgramFolder& game() { return recording_().game; }
    const std::string& recorded() { return recording_().pictures; }
    std::string demo() { return recording_().demo(); }

private:
    Recording& recording_() {
        static std::map<std::string, std::unique_ptr<Recording>> made;
        std::unique_ptr<Recording>& kept = made[name_];
        if (!kept) {
            kept = std::make_unique<Recording>();
            kept->lines =
                read_script(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + name_ + ".txt");
            kept->pictures = artefact_folder(name_ + "-recorded");
            // The script's own input, typed text included, recorded into the demo.
            kept->game.use_user_folders("recording");
            const std::string script =
                kept->game.folder().write("record.txt", recording_script(kept->lines, kept->pictures));
            kept->run = run_program(
                {kept->game.program(), "--script", script, "-record", "-demofile=" + kept->demo()},
                kept->game.folder() / "record.out");
        }
        return *kept;
    }

    std::string name_;
};

class DemoReplay : public ScriptedPlay {
public:
    using ScriptedPlay::ScriptedPlay;
    void TestBody() override;
};

class RealWindowUnderXvfb : public ScriptedPlay {
public:
    using ScriptedPlay::ScriptedPlay;
    void TestBody() override;
};

// Steps only, on another player's machine: the demo brings the input back, and with it the
// mouse position the particle cursor follows, so every kept frame is the recorded one.
void DemoReplay::TestBody() {
    ASSERT_TRUE(fs::exists(demo()));
    const std::string replayed = artefact_folder(name() + "-replayed");
    game().use_user_folders("replay");
    const std::string script = game().folder().write("replay.txt", replay_script(lines(), replayed, 50));
    const RunResult replay =
        run_program({game().program(), "--script", script, "-play", "-demofile=" + demo()},
                    game().folder() / "replay.out");
    EXPECT_EQ(replay.exit_code, 0) << "the replay did not end the game\n" << replay.output;
    EXPECT_EQ(screens_named(replay.output), expected_screens(lines())) << replay.output;

    // A demo's playback draws the recorded mouse with the game's pointer, which the recording
    // (the system's cursor, not part of the frame) did not have: the box around the mouse's last
    // place is left out of the comparison.
    PixelBox cursor;
    for (const ScriptLine& line : lines()) {
        if (line.kind == ScriptLine::click)
            cursor = PixelBox{line.a - 24, line.b - 24, line.a + 24, line.b + 24};
        if (line.kind != ScriptLine::point && line.kind != ScriptLine::expect)
            continue;
        const long differing = pixels_differing(recorded() + "/" + picture_name(line),
                                                replayed + "/" + picture_name(line), cursor);
        EXPECT_GE(differing, 0) << "line " << line.number << ": no frame kept, or frames of other sizes";
        EXPECT_LE(differing, 0) << "line " << line.number << ": the replay drew another frame, " << differing
                                << " pixels differ (" << recorded() << ", " << replayed << ")";
    }
    const auto saved = file_hashes(game().saves("recording"));
    EXPECT_FALSE(saved.empty()) << "the run saved nothing";
    EXPECT_EQ(file_hashes(game().saves("replay")), saved);
}

void RealWindowUnderXvfb::TestBody() {
    test_support::XvfbDisplay x(500);
    if (!x.started())
        GTEST_SKIP() << "no X server for the real window: " << x.reason();
    const std::string shots = artefact_folder(name() + "-x11");
    game().use_user_folders("x11");
    // The system's D-Bus library that SDL loads under X keeps a block to the end: not the game's.
    const std::string suppressions = game().folder().write("lsan.supp", "leak:libdbus-1.so\n");
    const char* old_lsan = getenv("LSAN_OPTIONS");
    const std::string lsan = old_lsan ? old_lsan : "";
    unsetenv("VARNWICK_HEADLESS");
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    const int pid = start_program({game().program()}, game().folder() / "x11.out");
    if (lsan.empty())
        unsetenv("LSAN_OPTIONS");
    else
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    setenv("VARNWICK_HEADLESS", "1", 1);
    ASSERT_GT(pid, 0);

    XPlayer player(pid);
    if (!player.find_window(game().folder() / "xdotool.out")) {
        wait_program(pid, game().folder() / "x11.out", 0.01);
        FAIL() << "the program's window did not show\n"
               << test_support::read_file(game().folder() / "x11.out");
    }
    // The first picture waits for the loading. A working day on the real clock is not the
    // recording's (its floor and orders come from the random numbers, which move with every
    // frame), so the customers the script served in the recording may instead wait out their
    // patience before the day's message comes: every picture may take as long.
    for (const ScriptLine& line : lines()) {
        if (line.kind != ScriptLine::expect && line.kind != ScriptLine::point) {
            ASSERT_TRUE(player.play(line)) << "line " << line.number << ": xdotool failed";
            continue;
        }
        Picture expected;
        ASSERT_TRUE(test_support::read_png(recorded() + "/" + picture_name(line), expected.pixels,
                                           expected.width, expected.height))
            << line.text;
        const Picture shown = player.wait_for(expected, 60);
        test_support::write_png(shots + "/" + picture_name(line), shown.pixels.data(), shown.width,
                                shown.height);
        EXPECT_EQ(shown.width, 800);
        EXPECT_EQ(shown.height, 600);
        ASSERT_TRUE(alike(shown, expected))
            << "line " << line.number << ": the window does not show " << picture_name(line) << " (" << shots
            << ", " << recorded() << ")";
    }
    // A loaded machine under the sanitizers may take a while over the end (the saves, the leak check).
    const RunResult run = wait_program(pid, game().folder() / "x11.out", 90);
    EXPECT_EQ(run.exit_code, 0) << "the game did not end where the script ends\n" << run.output;
}

// A suite name of the letters, digits and underscores of the script's name.
std::string suite_name(const std::string& script) {
    std::string suite = "ScriptedPlay_";
    for (const char c : script)
        suite += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return suite;
}

const bool registered = [] {
    for (const std::string& script : script_names()) {
        const std::string suite = suite_name(script);
        ::testing::RegisterTest(suite.c_str(), "DemoReplaysToTheSameScreensFramesAndSaves", nullptr, nullptr,
                                __FILE__, __LINE__,
                                [script]() -> ScriptedPlay* { return new DemoReplay(script); });
        ::testing::RegisterTest(suite.c_str(), "RealWindowUnderXvfbShowsTheSameFrames", nullptr, nullptr,
                                __FILE__, __LINE__,
                                [script]() -> ScriptedPlay* { return new RealWindowUnderXvfb(script); });
    }
    return true;
}();

}  // namespace
