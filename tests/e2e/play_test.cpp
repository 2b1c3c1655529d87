// Every script of play in tests/e2e/scripts/ run by the real program: recorded headless as a demo,
// then replayed from the demo alone (the same screens, the same frames at every expect and fixed
// point, pixel for pixel, the same saved files), and played once more in a real
// window under Xvfb with real X input (xdotool). Under X the program runs on the real clock: steps
// become waits of the frame period, and at every expect and fixed point the window's picture is
// read from the X server until it shows what the headless run drew there (the same size, the same
// colour at nine in ten of a grid of pixels: the real clock moves animations a little). Every
// picture is kept in <build>/e2e/. A new script is one more file in the folder.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_progress.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The game's frame period (its configuration's "app/@dt").
constexpr int kFrameMs = 20;
// The passes of each script in a real window under load.
constexpr int kLoadedPasses = 3;
// A wait line in a real window waits the recording's frames times this, and a margin: a loaded
// machine may run the game at a third of its pace. Every wait of the scripts ends at a hint or a
// dialog, which stands until it is clicked, so waiting longer changes nothing else.
constexpr int kWaitSlowdown = 3;
constexpr int kWaitMargin = 100;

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

// The grid of pixels pictures are compared on.
constexpr int kGridStart = 10;
constexpr int kGridStep = 20;

// Nine in ten of the grid's pixels alike.
bool alike(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return false;
    int same = 0, total = 0;
    for (int y = kGridStart; y < a.height; y += kGridStep)
        for (int x = kGridStart; x < a.width; x += kGridStep, ++total) {
            const std::size_t at = static_cast<std::size_t>(y) * a.width + x;
            same += (a.pixels[at] & 0xFFFFFFu) == (b.pixels[at] & 0xFFFFFFu);
        }
    return same * 10 >= total * 9;
}

class XPlayer {
public:
    explicit XPlayer(int pid) : pid_(pid), display_(XOpenDisplay(nullptr)) {
        // A window listed a moment ago may be gone when it is asked about (the program's windows
        // come and go while it starts): the request fails, and only that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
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
    // Waits for the program's window to show, on the program's progress; false (why() says what
    // the program did instead) when it does not.
    bool find_window() {
        test_support::ProgramProgress progress(pid_, kBudget);
        while (display_ && (window_ = shown_window_()) == 0)
            if (!progress.wait_a_moment()) {
                why_ = progress.why();
                return false;
            }
        return window_ != 0;
    }
    // Plays an input line and waits the steps it takes; a wait line waits the steps the recording
    // waited there and a margin of frames a loaded machine may lag behind the clock.
    bool play(const ScriptLine& line, int waited = 0) {
        bool done = true;
        // The program makes its window anew when it changes the screen mode: the one shown now.
        if (const Window shown = shown_window_())
            window_ = shown;
        const std::string window = std::to_string(window_);
        if (line.kind == ScriptLine::click) {
            // "--sync" waits for the pointer's motion, and a move to where it already is brings
            // none: xdotool gives up after seconds of the real clock. A second click at the same
            // place only clicks.
            if (pointer_ != std::make_pair(line.a, line.b))
                done = xdotool({"mousemove", "--sync", "--window", window, std::to_string(line.a),
                                std::to_string(line.b)});
            pointer_ = {line.a, line.b};
            done = done && xdotool({"click", "1"});
        } else if (line.kind == ScriptLine::key) {
            done = xdotool({"key", keysym(line.a)});
        } else if (line.kind == ScriptLine::type) {
            done = xdotool({"type", "--delay", "40", line.text});
        }
        const int steps =
            line.kind == ScriptLine::wait ? waited * kWaitSlowdown + kWaitMargin : steps_of(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs * steps));
        return done;
    }
    // Reads the window until it shows what was expected, on the program's progress; answers the
    // last picture read (why() says why it is not the expected one).
    Picture wait_for(const Picture& expected) {
        test_support::ProgramProgress progress(pid_, kBudget);
        for (;;) {
            // Each poll turns only the pixels alike() compares; the picture kept is read whole.
            if (alike(grab_(false), expected)) {
                Picture shown = grab_(true);
                if (alike(shown, expected))
                    return shown;
            }
            if (!progress.wait_a_moment()) {
                why_ = progress.why();
                return grab_(true);
            }
        }
    }
    const std::string& why() const { return why_; }

private:
    // The processor time (seconds) the program may use on the way to a window or a picture: the
    // first picture waits for the loading, and the customers of a working day on the real clock
    // may wait out their patience before a picture comes.
    static constexpr double kBudget = 60;

    // The program's top-level window (its _NET_WM_PID) once it is mapped; 0 before.
    Window shown_window_() {
        const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", True);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (pid_atom == None ||
            !XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) != Success ||
                !data)
                continue;
            XWindowAttributes attributes{};
            if (format == 32 && items == 1 &&
                *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned>(pid_) &&
                XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }
    // The window's picture as the X server holds it: every pixel, or only those of alike()'s grid.
    Picture grab_(bool whole) {
        Picture picture;
        XWindowAttributes attributes{};
        if (const Window shown = shown_window_())
            window_ = shown;
        if (!XGetWindowAttributes(display_, window_, &attributes))
            return picture;
        XImage* image =
            XGetImage(display_, window_, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
        const int from = whole ? 0 : kGridStart, step = whole ? 1 : kGridStep;
        for (int y = from; y < picture.height; y += step)
            for (int x = from; x < picture.width; x += step)
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                    0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        XDestroyImage(image);
        return picture;
    }

    int pid_;
    Display* display_;
    Window window_ = 0;
    std::pair<int, int> pointer_{-1, -1};  // where the last click moved the pointer
    std::string why_;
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
    // `run` tells apart the recordings of suites that CTest may run at the same time.
    explicit ScriptedPlay(std::string name, std::string run = "")
        : name_(std::move(name)), run_(std::move(run)) {}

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
    // The steps the recording waited at each wait line, in order.
    std::vector<int> waited() { return steps_waited(recording_().run.output); }
    std::string demo() { return recording_().demo(); }

private:
    Recording& recording_() {
        static std::map<std::string, std::unique_ptr<Recording>> made;
        std::unique_ptr<Recording>& kept = made[name_ + run_];
        if (!kept) {
            kept = std::make_unique<Recording>();
            kept->lines =
                read_script(std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + name_ + ".txt");
            kept->pictures = artefact_folder(name_ + run_ + "-recorded");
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
    std::string run_;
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

class RealWindowUnderLoad : public ScriptedPlay {
public:
    RealWindowUnderLoad(std::string name, int pass)
        : ScriptedPlay(std::move(name), "-loaded-" + std::to_string(pass)), pass_(pass) {}
    void TestBody() override;

private:
    int pass_;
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
    // place (a cursor picture's size around it, wherever its hot spot lies) is left out of the
    // comparison.
    PixelBox cursor;
    for (const ScriptLine& line : lines()) {
        if (line.kind == ScriptLine::click)
            cursor = PixelBox{line.a - 40, line.b - 40, line.a + 40, line.b + 40};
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

// A machine too busy for the game, without burning processors for it: a thread that takes the
// processor away from the program in slices, as a scheduler does on a loaded machine (stopped
// for 5 to 40 ms, then running for 5 to 30 ms, from a seeded generator), so that input waits
// while the program is stopped and a press and its release reach it in one step or across
// several. Signals go through a process descriptor, so a program already ended and reaped is
// never mistaken for another with its number.
class TimeSlices {
public:
    TimeSlices(pid_t pid, unsigned seed) : pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {
        if (pidfd_ >= 0)
            thread_ = std::thread([this, seed] { slice_(seed); });
    }
    ~TimeSlices() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        if (pidfd_ >= 0) {
            signal_program_(SIGCONT);
            close(pidfd_);
        }
    }
    TimeSlices(const TimeSlices&) = delete;
    TimeSlices& operator=(const TimeSlices&) = delete;
    bool started() const { return thread_.joinable(); }

private:
    bool signal_program_(int signal) const {
        return syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
    }
    // Sleeps `ms` unless the object ends first; answers whether to go on.
    bool pause_(int ms) {
        std::unique_lock<std::mutex> hold(lock_);
        return !wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_; });
    }
    void slice_(unsigned seed) {
        std::minstd_rand random(seed);
        std::uniform_int_distribution<int> stopped(10, 80), running(5, 25);
        while (pause_(running(random))) {
            if (!signal_program_(SIGSTOP))
                return;
            const bool go_on = pause_(stopped(random));
            signal_program_(SIGCONT);
            if (!go_on)
                return;
        }
    }

    int pidfd_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Two of the processors this process may run on (fewer when it has fewer): the pair `pair`
// of them, counted round.
std::vector<int> two_processors(int pair) {
    std::vector<int> allowed;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                allowed.push_back(cpu);
    std::vector<int> processors;
    for (std::size_t i = 0; i < allowed.size() && processors.size() < 2; ++i)
        processors.push_back(allowed[(2 * static_cast<std::size_t>(pair) + i) % allowed.size()]);
    return processors;
}

// The script played once in a real window with real X input: every picture the recording kept
// must show, so that a click the game lost (the screen or the day not going on) fails the run.
// On `processors` (when given) the program runs pinned to them. Answers the clicks sent.
int play_in_real_window(ProgramFolder& game, const std::vector<ScriptLine>& lines,
                        const std::vector<int>& waited, const std::string& recorded,
                        const std::string& run_name, const std::vector<int>& processors) {
    const std::string shots = artefact_folder(run_name);
    game.use_user_folders(run_name);
    // The system's D-Bus library that SDL loads under X keeps a block to the end: not the game's.
    const std::string suppressions = game.folder().write("lsan.supp", "leak:libdbus-1.so\n");
    const char* old_lsan = getenv("LSAN_OPTIONS");
    const std::string lsan = old_lsan ? old_lsan : "";
    unsetenv("VARNWICK_HEADLESS");
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    std::vector<std::string> command = {game.program()};
    if (!processors.empty()) {
        std::string list;
        for (const int processor : processors)
            list += (list.empty() ? "" : ",") + std::to_string(processor);
        command.insert(command.begin(), {"taskset", "-c", list});
    }
    const std::string output = game.folder() / (run_name + ".out");
    const int pid = start_program(command, output);
    if (lsan.empty())
        unsetenv("LSAN_OPTIONS");
    else
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    setenv("VARNWICK_HEADLESS", "1", 1);
    EXPECT_GT(pid, 0);
    if (pid <= 0)
        return 0;

    std::unique_ptr<TimeSlices> slices;
    if (!processors.empty()) {
        slices = std::make_unique<TimeSlices>(pid, static_cast<unsigned>(processors.front() + 1));
        EXPECT_TRUE(slices->started()) << "the program's processor time could not be sliced";
    }
    XPlayer player(pid);
    if (!player.find_window()) {
        ADD_FAILURE() << "the program's window did not show: " << player.why() << "\n"
                      << kill_program(pid, output).output;
        return 0;
    }
    // The first picture waits for the loading. A working day on the real clock is not the
    // recording's (its floor and orders come from the random numbers, which move with every
    // frame), so the customers the script served in the recording may instead wait out their
    // patience before the day's message comes: every picture may take as long.
    int clicks = 0;
    std::size_t waits = 0;
    for (const ScriptLine& line : lines) {
        if (line.kind != ScriptLine::expect && line.kind != ScriptLine::point) {
            const int wait = line.kind == ScriptLine::wait && waits < waited.size() ? waited[waits++] : 0;
            if (!player.play(line, wait)) {
                ADD_FAILURE() << "line " << line.number << ": xdotool failed";
                kill_program(pid, output);
                return clicks;
            }
            clicks += line.kind == ScriptLine::click;
            continue;
        }
        Picture expected;
        if (!test_support::read_png(recorded + "/" + picture_name(line), expected.pixels, expected.width,
                                    expected.height)) {
            ADD_FAILURE() << line.text;
            kill_program(pid, output);
            return clicks;
        }
        const Picture shown = player.wait_for(expected);
        test_support::write_png(shots + "/" + picture_name(line), shown.pixels.data(), shown.width,
                                shown.height);
        EXPECT_EQ(shown.width, 800);
        EXPECT_EQ(shown.height, 600);
        if (!alike(shown, expected)) {
            ADD_FAILURE() << "line " << line.number << ": the window does not show " << picture_name(line)
                          << " after " << clicks << " clicks (" << shots << ", " << recorded
                          << "): " << player.why() << "\n"
                          << kill_program(pid, output).output;
            return clicks;
        }
    }
    // The end (the saves, the leak check) on the program's progress too.
    const RunResult run = wait_program(pid, output, 60);
    EXPECT_EQ(run.exit_code, 0) << "the game did not end where the script ends\n" << run.output;
    return clicks;
}

void RealWindowUnderXvfb::TestBody() {
    test_support::XvfbDisplay x;
    if (!x.started())
        GTEST_SKIP() << "no X server for the real window: " << x.reason();
    play_in_real_window(game(), lines(), waited(), recorded(), name() + "-x11", {});
}

// The clicks a loaded machine must not lose: the script played in a real window, the program
// pinned to two processors and its processor time taken away in slices; every click to its buttons,
// places, coins, dialogs and search scenes must do what it did in the recording. Three passes
// per script (each a CTest test of its own, on its own pair of processors where there are
// enough) bring more than two hundred clicks.
void RealWindowUnderLoad::TestBody() {
    test_support::XvfbDisplay x;
    if (!x.started())
        GTEST_SKIP() << "no X server for the real window: " << x.reason();
    ASSERT_EQ(test_support::run_program({"xdotool", "version"}), 0)
        << "xdotool is missing (scripts/setup installs it)";
    const std::vector<int> processors = two_processors(pass_);
    ASSERT_FALSE(processors.empty());
    int script_clicks = 0;
    for (const ScriptLine& line : lines())
        script_clicks += line.kind == ScriptLine::click;
    const int clicks = play_in_real_window(game(), lines(), waited(), recorded(),
                                           name() + "-loaded-pass-" + std::to_string(pass_), processors);
    EXPECT_EQ(clicks, script_clicks);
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
        // Suites of their own, so that CTest runs each in a process of its own, beside the others.
        for (int pass = 0; pass < kLoadedPasses; ++pass) {
            const std::string loaded = "ClicksUnderLoad_" +
                                       suite.substr(std::string("ScriptedPlay_").size()) + "_" +
                                       std::to_string(pass + 1);
            ::testing::RegisterTest(
                loaded.c_str(), "RealWindowUnderLoadLosesNoClick", nullptr, nullptr, __FILE__, __LINE__,
                [script, pass]() -> ScriptedPlay* { return new RealWindowUnderLoad(script, pass); });
        }
    }
    return true;
}();

}  // namespace
