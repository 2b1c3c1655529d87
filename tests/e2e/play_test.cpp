// Every script of play in tests/e2e/scripts/ run by the real program: recorded headless as a demo
// (once, by its own test, into <build>/e2e/recordings/ for the others to read), then replayed from
// the demo alone (the same screens, the same frames at every expect and fixed point, pixel for
// pixel, the same saved files), and played once more in a real window under Xvfb with real X input
// (XTEST), and once more in a real window under load. Under X the program runs on the real
// clock: steps become waits of the frame period (the steps after a hint shows, which count its
// first second, are also the game's own, as its picture shows them), and at every expect and fixed
// point the window's picture is read from the X server until it shows what the headless run drew
// there (the same size, the same colour at nine in ten of a grid of pixels: the real clock moves
// animations a little; at a line with a box, at nine in ten of the box's pixels, and the next line
// is played the moment they show, the program held still meanwhile: a hint is clicked in its first
// moments so). The replay's pictures are kept in <build>/e2e/, and a real window's picture there
// when it is not the expected one. Each run says which line of its script it has reached as it
// goes. A new script is one more file in the folder.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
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
// A wait line in a real window waits the recording's frames times this, and a margin: a loaded
// machine may run the game at a third of its pace. Every wait of the scripts ends at a hint or a
// dialog, which stands until it is clicked, so waiting longer changes nothing else.
constexpr int kWaitSlowdown = 3;
constexpr int kWaitMargin = 100;

// The keysym sent for a virtual key of the scripts; NoSymbol for a key the scripts do not use.
KeySym keysym(int vk) {
    switch (vk) {
        case 8:
            return XK_BackSpace;
        case 9:
            return XK_Tab;
        case 13:
            return XK_Return;
        case 27:
            return XK_Escape;
        case 32:
            return XK_space;
        default:
            break;
    }
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 112 && vk <= 123)
        return XK_F1 + (vk - 112);
    return NoSymbol;
}

struct Picture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// The grid of pixels pictures are compared on.
constexpr int kGridStart = 10;
constexpr int kGridStep = 20;

// The pixels pictures are compared on: the grid over the whole picture, or every pixel of a box.
struct Compared {
    int left, top, right, bottom, step;
};
Compared compared(const PixelBox& box, int width, int height) {
    if (box.empty())
        return {kGridStart, kGridStart, width, height, kGridStep};
    return {box.left, box.top, std::min(box.right, width), std::min(box.bottom, height), 1};
}

// Nine in ten of the compared pixels alike (those of the grid, or of the box when it is not
// empty).
bool alike(const Picture& a, const Picture& b, const PixelBox& box = {}) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return false;
    const Compared c = compared(box, a.width, a.height);
    int same = 0, total = 0;
    for (int y = c.top; y < c.bottom; y += c.step)
        for (int x = c.left; x < c.right; x += c.step, ++total) {
            const std::size_t at = static_cast<std::size_t>(y) * a.width + x;
            same += (a.pixels[at] & 0xFFFFFFu) == (b.pixels[at] & 0xFFFFFFu);
        }
    return total > 0 && same * 10 >= total * 9;
}

// What a run in a real window does while it waits for a screen that the game's own course brings
// (a day's end, which comes once the day's customers have gone): input lines played in turn, again
// and again, and the game's steps the wait allows before it gives up (`why` says what they stand
// for).
struct Meanwhile {
    std::vector<ScriptLine> lines;
    int allowed_steps = 0;
    std::string why;
};

class XPlayer {
public:
    explicit XPlayer(int pid) : pid_(pid), display_(XOpenDisplay(nullptr)) {
        // A window listed a moment ago may be gone when it is asked about (the program's windows
        // come and go while it starts): the request fails, and only that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XPlayer() {
        drop_shared_();
        if (display_)
            XCloseDisplay(display_);
    }
    XPlayer(const XPlayer&) = delete;
    XPlayer& operator=(const XPlayer&) = delete;

    // Whether the server takes input made up by a client (XTEST), as a person's devices give it.
    bool can_send_input() {
        int event = 0, error = 0, major = 0, minor = 0;
        return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    // Waits for the program's window to show, on the program's progress; false (why() says what
    // the program did instead) when it does not.
    bool find_window() {
        test_support::ProgramProgress progress(pid_, kBudget, "the program's window to show");
        while (display_ && (window_ = shown_window_()) == 0)
            if (!progress.wait_a_moment()) {
                why_ = progress.why();
                return false;
            }
        return window_ != 0;
    }
    // Plays an input line and waits the steps it takes; a wait line waits the steps the recording
    // waited there and a margin of frames a loaded machine may lag behind the clock. The input
    // goes to the X server from this process: the pointer put in place, the button and the keys
    // pressed as a person's devices press them (XTEST). A click moves the pointer and, a frame
    // later, presses and releases the button; a click `at_once` presses it right after the move.
    // `sent` runs once the input is with the server, before the wait.
    bool play(const ScriptLine& line, int waited = 0, bool at_once = false,
              const std::function<void()>& sent = {}) {
        bool done = true;
        // The program makes its window anew when it changes the screen mode: the one shown now.
        if (const Window shown = shown_window_())
            window_ = shown;
        if (line.kind == ScriptLine::click) {
            // A second click at the same place only clicks.
            if (pointer_ != std::make_pair(line.a, line.b)) {
                done = move_pointer_(line.a, line.b);
                if (!at_once)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
            }
            pointer_ = {line.a, line.b};
            done = done && click_();
        } else if (line.kind == ScriptLine::key) {
            done = press_key_(keysym(line.a), kPressMs);
        } else if (line.kind == ScriptLine::type) {
            // A character's key held and released a keystroke apart, the next one after as long.
            for (const char c : line.text) {
                done =
                    done && press_key_(static_cast<KeySym>(static_cast<unsigned char>(c)), kKeystrokeMs / 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(kKeystrokeMs / 2));
            }
        }
        if (sent)
            sent();
        const int steps =
            line.kind == ScriptLine::wait ? waited * kWaitSlowdown + kWaitMargin : steps_of(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs * steps));
        return done;
    }
    // Plays a click and a second one at the same place `apart` steps after its start (a double
    // click of the window), and waits the steps a click takes.
    bool double_click(const ScriptLine& line, int apart) {
        if (const Window shown = shown_window_())
            window_ = shown;
        bool done = true;
        if (pointer_ != std::make_pair(line.a, line.b)) {
            done = move_pointer_(line.a, line.b);
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        }
        pointer_ = {line.a, line.b};
        done = done && click_();
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs * apart - kPressMs));
        done = done && click_();
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs * steps_of(line)));
        return done;
    }
    // Counts the game's steps while its window is read. The game draws a frame only after a step
    // of its own, so a picture seen changing that many times (the pointer's surroundings left out:
    // a cursor the game draws moves without a step) means that many steps at least, however slowly
    // a loaded machine lets the game draw. A picture that stands still costs the game next to
    // nothing to keep: the steps since its last change are then those of the time the game had to
    // run (the real clock less the time it waited for a processor and the time it was held
    // stopped, `stopped_seconds`), less the second its clock may have been behind the real one.
    class StepCount {
    public:
        StepCount(pid_t pid, std::function<double()> stopped_seconds)
            : clock_(pid),
              stopped_seconds_(std::move(stopped_seconds)),
              last_change_(Clock::now()),
              waited_then_(0),
              stopped_then_(stopped_seconds_()) {}
        // Takes in the picture read now: whether it differs from the one before.
        void saw(bool changed) {
            if (changes_ >= 0 && !changed)
                return;
            last_change_ = Clock::now();
            clock_.tick();
            waited_then_ = clock_.waited_seconds();
            stopped_then_ = stopped_seconds_();
            ++changes_;
        }
        // The changes seen since the first picture.
        int changes() const { return std::max(changes_, 0); }
        // The last picture read whole (count_picture_() keeps it).
        std::vector<char>& last_picture() { return last_; }
        // The game's steps since the first picture, at least.
        int steps() const {
            const auto now = Clock::now();
            int seen = changes();
            if (now - last_change_ >= std::chrono::milliseconds(kStandsStillMs)) {
                clock_.tick();
                const double ran = std::chrono::duration<double>(now - last_change_).count() -
                                   (clock_.waited_seconds() - waited_then_) -
                                   (stopped_seconds_() - stopped_then_);
                seen += std::max(0, static_cast<int>((ran * 1000 - kBehindMs) / kFrameMs));
            }
            return seen;
        }

    private:
        using Clock = std::chrono::steady_clock;
        // The time the game (every thread of it) waited for a processor, read as it is counted.
        mutable test_support::ProgramClock clock_;
        std::function<double()> stopped_seconds_;
        // The last change, and how long the game had waited for a processor and been held then.
        Clock::time_point last_change_;
        double waited_then_, stopped_then_;
        std::vector<char> last_;
        int changes_ = -1;  // the first picture is the one the changes are counted from
    };

    // Waits at least `steps` of the game's own steps (StepCount), and the frame periods of the real
    // clock. What counts the game's time waits so (a hint takes no click in its first second of
    // it). False (why() says why) when the program stops making progress first.
    bool wait_game_steps(int steps, const std::function<double()>& stopped_seconds) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        test_support::ProgramProgress progress(pid_, kBudget, std::to_string(steps) + " of the game's steps");
        StepCount count(pid_, stopped_seconds);
        for (;;) {
            if (const Window shown = shown_window_())
                window_ = shown;
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, window_, &attributes))
                if (XImage* image = read_window_(attributes)) {
                    count_picture_(count, *image);
                    if (image != shared_)
                        XDestroyImage(image);
                }
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            if (wall * 1000 >= kFrameMs * steps && count.steps() >= steps) {
                changes_seen_ = count.changes();
                return true;
            }
            if (!progress.wait_a_moment(kStepPollMs)) {
                why_ = "the window's picture changed " + std::to_string(count.changes()) + " times of the " +
                       std::to_string(steps) + " steps waited: " + progress.why();
                return false;
            }
        }
    }
    // Reads the window until it shows what was expected (inside the box when it is not empty), on
    // the program's progress; answers the last picture read (why() says why it is not the expected
    // one). A box is waited for without a moment lost: the picture answered holds only its pixels.
    // The picture is this player's one buffer (see grab_()), good until the next read.
    // With `meanwhile`, the wait is for a screen that comes when the game's own course brings it
    // (a day's end): its lines are played in turn, again and again, while the window is read (a
    // steps line a time of the real clock in which the window is watched), and the wait gives up
    // once the game has run the steps it allows (StepCount, `stopped_seconds` as there) rather
    // than at a fixed processor time.
    const Picture& wait_for(const Picture& expected, const PixelBox& box,
                            const Meanwhile* meanwhile = nullptr,
                            const std::function<double()>& stopped_seconds = {}) {
        using Clock = std::chrono::steady_clock;
        // The game may use a processor-second for every second of its own it is allowed.
        const double budget = kBudget + (meanwhile ? meanwhile->allowed_steps * kFrameMs / 1000.0 : 0);
        test_support::ProgramProgress progress(pid_, budget, "the window to show the recording's picture");
        std::optional<StepCount> count;
        if (meanwhile)
            count.emplace(
                pid_, stopped_seconds ? stopped_seconds : [] { return 0.0; });
        StepCount* counted = count ? &*count : nullptr;
        std::size_t next = 0;  // the line of `meanwhile` played next
        auto due = Clock::now();
        for (;;) {
            if (!box.empty()) {
                const Picture& shown = grab_(box, false, counted);
                if (alike(shown, expected, box))
                    return shown;
            } else if (alike(grab_(PixelBox{}, false, counted), expected)) {
                // Each poll turns only the pixels alike() compares; the picture kept is read whole.
                const Picture& shown = grab_(PixelBox{}, true);
                if (alike(shown, expected))
                    return shown;
            }
            if (meanwhile) {
                steps_counted_ = count->steps();
                if (steps_counted_ > meanwhile->allowed_steps) {
                    why_ = "the game ran " + std::to_string(count->steps()) + " steps (" + meanwhile->why +
                           ") without showing it, " + std::to_string(count->changes()) + " pictures";
                    return grab_(box, true);
                }
                if (!meanwhile->lines.empty() && Clock::now() >= due) {
                    const ScriptLine& line = meanwhile->lines[next++ % meanwhile->lines.size()];
                    if (line.kind == ScriptLine::steps)
                        due = Clock::now() + std::chrono::milliseconds(kFrameMs * line.a);
                    else
                        play(line);
                }
            }
            // A box is looked at often: what it shows is acted on the moment it shows. While the game's
            // steps are counted, each frame the game may draw is looked at.
            if (!progress.wait_a_moment(!box.empty() ? kStepPollMs : meanwhile ? kFrameMs : 50)) {
                why_ = progress.why();
                return grab_(box, true);
            }
        }
    }
    const std::string& why() const { return why_; }
    // The changes of the picture the last wait_game_steps() saw.
    int changes_seen() const { return changes_seen_; }
    // The game's steps the last wait_for() with lines to play meanwhile counted.
    int steps_counted() const { return steps_counted_; }

private:
    // The processor time (seconds) the program may use on the way to a window or a picture (the
    // first picture waits for the loading); a wait for a day's end allows more (wait_for()).
    static constexpr double kBudget = 60;
    // How long a button or a key is held, and a keystroke of typed text lasts (milliseconds).
    static constexpr int kPressMs = 12;
    static constexpr int kKeystrokeMs = 40;
    // How often the window is read while steps are counted on it or a box is waited for
    // (milliseconds): twice in a frame period.
    static constexpr int kStepPollMs = 10;
    // How long a picture stands still before the game's steps are counted on the time it had to
    // run (milliseconds): longer than a frame takes to draw on a machine the game plays on.
    static constexpr int kStandsStillMs = 500;
    // How far the game's clock may run behind the real one before the game drops time: the most
    // time it keeps to catch up on (milliseconds).
    static constexpr int kBehindMs = 1000;

    // How far around the pointer the game's drawn cursor may reach (pixels).
    static constexpr int kCursorReach = 64;

    // Counts a picture of the whole window: whether it differs from the last one counted, the
    // surroundings of the pointer left out.
    void count_picture_(StepCount& count, const XImage& image) const {
        std::vector<char>& last = count.last_picture();
        const int bytes = image.bits_per_pixel / 8;
        const std::size_t size = static_cast<std::size_t>(image.bytes_per_line) * image.height;
        int left = 0, right = 0, top = 0, bottom = 0;  // the pointer's surroundings
        if (pointer_.first >= 0 && bytes > 0) {
            left = std::clamp(pointer_.first - kCursorReach, 0, image.width);
            right = std::clamp(pointer_.first + kCursorReach, 0, image.width);
            top = std::clamp(pointer_.second - kCursorReach, 0, image.height);
            bottom = std::clamp(pointer_.second + kCursorReach, 0, image.height);
        }
        bool changed = last.size() != size;
        for (int y = 0; y < image.height && !changed; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * image.bytes_per_line;
            const auto differs = [&](int from, int to) {
                return to > from &&
                       std::memcmp(image.data + row + from * bytes, last.data() + row + from * bytes,
                                   static_cast<std::size_t>(to - from) * bytes) != 0;
            };
            changed = y >= top && y < bottom ? differs(0, left) || differs(right, image.width)
                                             : differs(0, image.width);
        }
        if (changed)
            last.assign(image.data, image.data + size);
        count.saw(changed);
    }

    // Puts the pointer at a place of the window as a program does (the server sends the window the
    // motion, without raw input events) and waits until the server has moved it.
    bool move_pointer_(int x, int y) {
        Window child = 0;
        int root_x = 0, root_y = 0;
        const Window root = display_ ? DefaultRootWindow(display_) : 0;
        if (!display_ || !XTranslateCoordinates(display_, window_, root, x, y, &root_x, &root_y, &child))
            return false;
        XWarpPointer(display_, None, root, 0, 0, 0, 0, root_x, root_y);
        XSync(display_, False);
        return true;
    }
    // Presses the first button and releases it a moment later.
    bool click_() {
        if (!display_)
            return false;
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPressMs));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        return true;
    }
    // Presses the key that gives the keysym (with Shift where the keyboard gives it so), holds it
    // `held_ms` and releases it; false when no key of the keyboard gives it.
    bool press_key_(KeySym keysym, int held_ms) {
        const KeyCode key = display_ && keysym != NoSymbol ? XKeysymToKeycode(display_, keysym) : 0;
        if (key == 0)
            return false;
        const KeyCode shift =
            XkbKeycodeToKeysym(display_, key, 0, 0) == keysym ? 0 : XKeysymToKeycode(display_, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        XSync(display_, False);
        return true;
    }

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
    // The window's picture as the X server holds it: the pixels alike() compares for the box (those
    // of its grid when the box is empty), or every pixel of the box (of the window when it is empty)
    // when `whole`; the others stay black. The picture answered is this player's one buffer, which
    // the next read overwrites: the window is read many times a second while a picture is waited
    // for, and a frame allocated and cleared for each read would cost more than the read.
    // With `count`, the picture read is also counted there.
    const Picture& grab_(const PixelBox& box, bool whole = false, StepCount* count = nullptr) {
        static const Picture kNone;
        XWindowAttributes attributes{};
        if (const Window shown = shown_window_())
            window_ = shown;
        if (!XGetWindowAttributes(display_, window_, &attributes))
            return kNone;
        Compared c = compared(box, attributes.width, attributes.height);
        if (whole && box.empty())
            c = {0, 0, attributes.width, attributes.height, 1};
        if (c.right <= c.left || c.bottom <= c.top)
            return kNone;
        XImage* image = read_window_(attributes);
        if (!image)
            return kNone;
        if (count)
            count_picture_(*count, *image);
        constexpr std::uint32_t kBlack = 0xFF000000u;
        if (picture_.width != attributes.width || picture_.height != attributes.height) {
            picture_.width = attributes.width;
            picture_.height = attributes.height;
            picture_.pixels.assign(static_cast<std::size_t>(picture_.width) * picture_.height, kBlack);
        } else {
            // Only what the last read wrote is not black.
            for (int y = written_.top; y < written_.bottom; y += written_.step)
                for (int x = written_.left; x < written_.right; x += written_.step)
                    picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] = kBlack;
        }
        for (int y = c.top; y < c.bottom; y += c.step)
            for (int x = c.left; x < c.right; x += c.step)
                picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x] =
                    kBlack | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        written_ = c;
        if (image != shared_)
            XDestroyImage(image);
        return picture_;
    }
    // The whole window as the X server holds it: copied by the server into memory this process
    // shares with it, where it offers that (a local server does), else sent whole through the
    // connection; null when the window cannot be read. An image other than shared_ is the
    // caller's to destroy.
    XImage* read_window_(const XWindowAttributes& attributes) {
        const auto width = static_cast<unsigned>(attributes.width),
                   height = static_cast<unsigned>(attributes.height);
        if (shared_ && (shared_window_ != window_ || shared_->width != attributes.width ||
                        shared_->height != attributes.height || shared_->depth != attributes.depth))
            drop_shared_();
        if (!shared_ && XShmQueryExtension(display_)) {
            shared_ = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                                      ZPixmap, nullptr, &segment_, width, height);
            if (shared_) {
                segment_.shmid =
                    shmget(IPC_PRIVATE, static_cast<std::size_t>(shared_->bytes_per_line) * height,
                           IPC_CREAT | 0600);
                void* memory =
                    segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
                if (memory == reinterpret_cast<void*>(-1)) {
                    if (segment_.shmid >= 0)
                        shmctl(segment_.shmid, IPC_RMID, nullptr);
                    XDestroyImage(shared_);
                    shared_ = nullptr;
                } else {
                    shared_->data = segment_.shmaddr = static_cast<char*>(memory);
                    segment_.readOnly = False;
                    XShmAttach(display_, &segment_);
                    XSync(display_, False);
                    // Removed once both sides have let it go, however this process ends.
                    shmctl(segment_.shmid, IPC_RMID, nullptr);
                    shared_window_ = window_;
                }
            }
        }
        if (shared_ && XShmGetImage(display_, window_, shared_, 0, 0, AllPlanes))
            return shared_;
        return XGetImage(display_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    void drop_shared_() {
        if (!shared_)
            return;
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        shmdt(segment_.shmaddr);
        shared_->data = nullptr;
        XDestroyImage(shared_);
        shared_ = nullptr;
    }

    int pid_;
    Display* display_;
    Window window_ = 0;
    Picture picture_;                  // what grab_() answers
    Compared written_{0, 0, 0, 0, 1};  // the pixels of picture_ the last read wrote
    XImage* shared_ = nullptr;         // the window's picture in memory shared with the server
    XShmSegmentInfo segment_{};
    Window shared_window_ = 0;             // the window shared_ was made for
    std::pair<int, int> pointer_{-1, -1};  // where the last click moved the pointer
    std::string why_;
    int changes_seen_ = 0;
    int steps_counted_ = 0;
};

// The processor time (seconds) a headless run of a script may use before it counts as one that
// does not end: the campaign's takes about a minute under the sanitizers.
constexpr double kHeadlessRunBudget = 900;

std::string script_path(const std::string& name) {
    return std::string(VARNWICK_SOURCE_DIR) + "/tests/e2e/scripts/" + name + ".txt";
}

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

// A script's recording: its headless run, recorded as a demo, whose frames at the expect lines and
// fixed points every other run of the script must show. Its test (Recording_<name>, which CTest
// runs before the script's other tests) makes it into <build>/e2e/recordings/<name>/ for all of
// them; a test run without it, or after its inputs changed, records one of its own.
struct Recording {
    std::vector<ScriptLine> lines;
    std::string folder;
    RunResult run;
    std::string pictures() const { return folder + "/pictures"; }
    std::string demo() const { return folder + "/play.dmo"; }
    // The players' files the run left.
    std::string saves() const { return folder + "/saves"; }
    // The property files of the program's data folder as the run left them (the game writes them
    // back at its end): the runs after it start from these, as they would in the same folder.
    std::string data() const { return folder + "/data"; }
};

std::string published_recording(const std::string& name) {
    return (fs::path(VARNWICK_BINARY_DIR) / "e2e" / "recordings" / name).string();
}

// Records the script into the folder, saying where the run is as it goes; answers the run, which
// the folder keeps too.
RunResult record(const std::string& name, const std::vector<ScriptLine>& lines, const std::string& folder) {
    ProgramFolder game;
    // The script's own input, typed text included, recorded into the demo.
    game.use_user_folders("recording");
    const Recording made{lines, folder, {}};
    fs::create_directories(made.pictures());
    fs::create_directories(made.data());
    const std::string script = game.folder().write("record.txt", recording_script(lines, made.pictures()));
    const std::string output = folder + "/record.out";
    say("recording " + name + ".txt");
    const RunResult run = follow_script_run(
        start_program({game.program(), "--script", script, "-record", "-demofile=" + made.demo()}, output),
        output, lines, kHeadlessRunBudget);
    std::error_code error;
    fs::copy(game.saves("recording"), made.saves(), fs::copy_options::recursive, error);
    for (const auto& entry : fs::directory_iterator(game.program_folder() + "data"))
        if (!entry.is_symlink() && entry.is_regular_file())
            fs::copy_file(entry.path(), made.data() + "/" + entry.path().filename().string());
    test_support::write_file(folder + "/ended",
                             std::to_string(run.exit_code) + " " + std::to_string(run.signal));
    test_support::write_file(folder + "/inputs", run_inputs(script_path(name)));
    return run;
}

// The script's recording this process uses: the one its test made when it was made from this run's
// inputs, else one made here.
const Recording& recording_of(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Recording>> kept;
    static std::vector<std::unique_ptr<test_support::TempFolder>> own_folders;
    std::unique_ptr<Recording>& made = kept[name];
    if (made)
        return *made;
    made = std::make_unique<Recording>();
    made->lines = read_script(script_path(name));
    const std::string published = published_recording(name);
    if (test_support::read_file(published + "/inputs") == run_inputs(script_path(name))) {
        made->folder = published;
        made->run.output = test_support::read_file(published + "/record.out");
        std::istringstream(test_support::read_file(published + "/ended")) >> made->run.exit_code >>
            made->run.signal;
        return *made;
    }
    say("no recording of " + name + ".txt from this program, script and content in " + published +
        ": this run records its own");
    own_folders.push_back(std::make_unique<test_support::TempFolder>("varnwick-e2e-recording"));
    made->folder = own_folders.back()->root();
    made->run = record(name, made->lines, made->folder);
    return *made;
}

// What is wrong with a recording ("" when nothing is): the game must end where the script ends,
// showing the screens its expect lines name on the way.
std::string recording_problem(const std::string& name, const RunResult& run,
                              const std::vector<ScriptLine>& lines) {
    if (run.exit_code != 0)
        return name + ": the game did not end where the script ends\n" + run.output;
    if (screens_named(run.output) != expected_screens(lines))
        return name + ": the game did not show the screens the script expects\n" + run.output;
    return "";
}

// The script recorded into the build folder for its other tests (a recording that went wrong is
// kept beside, as <name>-failed, for people to look at).
class RecordingRun : public ::testing::Test {
public:
    explicit RecordingRun(std::string name) : name_(std::move(name)) {}
    void TestBody() override {
        const std::string published = published_recording(name_);
        std::error_code error;
        fs::remove_all(published + "-failed", error);
        const std::string part = part_folder_for(published);
        ASSERT_NE(part, "") << published;
        const std::vector<ScriptLine> lines = read_script(script_path(name_));
        const std::string problem = recording_problem(name_, record(name_, lines, part), lines);
        EXPECT_EQ(problem, "");
        fs::rename(part, problem.empty() ? published : published + "-failed", error);
        EXPECT_FALSE(error) << part << ": " << error.message();
    }

private:
    std::string name_;
};

// A run of a script in a program folder of its own, after its recording.
class ScriptedPlay : public ::testing::Test {
public:
    explicit ScriptedPlay(std::string name) : name_(std::move(name)) {}

protected:
    void SetUp() override {
        recording_ = &recording_of(name_);
        const std::string problem = recording_problem(name_, recording_->run, recording_->lines);
        ASSERT_EQ(problem, "");
        for (const auto& entry : fs::directory_iterator(recording_->data()))
            fs::copy_file(entry.path(), game_.program_folder() + "data/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
    }

    const std::string& name() const { return name_; }
    const std::vector<ScriptLine>& lines() const { return recording_->lines; }
    ProgramFolder& game() { return game_; }
    std::string recorded() const { return recording_->pictures(); }
    std::string recorded_saves() const { return recording_->saves(); }
    // The steps the recording waited at each wait line, in order.
    std::vector<int> waited() const { return steps_waited(recording_->run.output); }
    std::string demo() const { return recording_->demo(); }

private:
    std::string name_;
    const Recording* recording_ = nullptr;
    ProgramFolder game_;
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
    // `pair`: the pair of processors the program is pinned to (two_processors()).
    RealWindowUnderLoad(std::string name, int pair) : ScriptedPlay(std::move(name)), pair_(pair) {}
    void TestBody() override;

private:
    int pair_;
};

// Steps only, on another player's machine: the demo brings the input back, and with it the
// mouse position the particle cursor follows, so every kept frame is the recorded one.
void DemoReplay::TestBody() {
    ASSERT_TRUE(fs::exists(demo()));
    const std::string replayed = artefact_folder(name() + "-replayed");
    game().use_user_folders("replay");
    const std::string script = game().folder().write("replay.txt", replay_script(lines(), replayed, 50));
    const std::string output = game().folder() / "replay.out";
    say("replaying the recording of " + name() + ".txt");
    const RunResult replay = follow_script_run(
        start_program({game().program(), "--script", script, "-play", "-demofile=" + demo()}, output), output,
        lines(), kHeadlessRunBudget);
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
    const auto saved = file_hashes(recorded_saves());
    EXPECT_FALSE(saved.empty()) << "the run saved nothing";
    EXPECT_EQ(file_hashes(game().saves("replay")), saved);
}

// A machine too busy for the game, without burning processors for it: a thread that takes the
// processor away from the program in slices, as a scheduler does on a loaded machine (stopped
// for 5 to 40 ms, then running for 5 to 30 ms, from a seeded generator: about the share of a
// processor that an endless loop beside the program would leave it), so that input waits while
// the program is stopped and a press and its release reach it in one step or across several. On a
// machine already as busy (one that keeps the program waiting for a processor half its running
// slice) the slices add no stop: the game gets about that share either way.
// Signals go through a process descriptor, so a program already ended and reaped is never
// mistaken for another with its number. Made without a seed it only holds the program still on
// demand (hold()).
class TimeSlices {
public:
    TimeSlices(pid_t pid, std::optional<unsigned> seed)
        : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {
        if (pidfd_ >= 0 && seed)
            thread_ = std::thread([this, seed] { slice_(*seed); });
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
    bool can_hold() const { return pidfd_ >= 0; }
    // The seconds the program has been kept stopped so far, by the slices or held.
    double stopped_seconds() {
        std::lock_guard<std::mutex> hold(lock_);
        double total = stopped_;
        if (slice_stop_ || held_)
            total += std::chrono::duration<double>(Clock::now() - stopped_since_).count();
        return total;
    }

    // Stops the program until release(), whatever the slices would do meanwhile: what it shows the
    // moment it shows is answered before the program has gone on (the player's reaction is not
    // the program's time).
    void hold() {
        std::lock_guard<std::mutex> hold(lock_);
        set_stopped_(slice_stop_, true);
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        set_stopped_(slice_stop_, false);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Stops or lets go the program as the slices and the hold say (the lock held), and counts the
    // time it stands stopped; false when the program cannot be signalled.
    bool set_stopped_(bool slice_stop, bool held) {
        const bool was = slice_stop_ || held_, now = slice_stop || held;
        slice_stop_ = slice_stop;
        held_ = held;
        if (was == now)
            return true;
        if (now)
            stopped_since_ = Clock::now();
        else
            stopped_ += std::chrono::duration<double>(Clock::now() - stopped_since_).count();
        return signal_program_(now ? SIGSTOP : SIGCONT);
    }
    bool signal_program_(int signal) const {
        return syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
    }
    void slice_(unsigned seed) {
        std::minstd_rand random(seed);
        std::uniform_int_distribution<int> stopped(5, 40), running(5, 30);
        const auto ended = [this] { return stop_; };
        std::unique_lock<std::mutex> hold(lock_);
        test_support::ProgramClock clock(pid_);
        for (;;) {
            clock.tick();
            const double waited = clock.waited_seconds();
            const int run = running(random);
            if (wake_.wait_for(hold, std::chrono::milliseconds(run), ended))
                return;
            // A machine that kept the program waiting for a processor half of its running slice is
            // as busy as the slices would make it: no stop is added to that.
            clock.tick();
            if ((clock.waited_seconds() - waited) * 1000 >= run / 2.0)
                continue;
            if (!set_stopped_(true, held_))
                return;
            const bool go_on = !wake_.wait_for(hold, std::chrono::milliseconds(stopped(random)), ended);
            set_stopped_(false, held_);
            if (!go_on)
                return;
        }
    }

    pid_t pid_;
    int pidfd_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool slice_stop_ = false;  // stopped by a slice
    bool held_ = false;        // stopped by hold()
    Clock::time_point stopped_since_;
    double stopped_ = 0;  // seconds stopped before the present stop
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

// The window's double-click time (the platform's GetDoubleClickTime).
constexpr int kDoubleClickMs = 500;

// When lines[i] is a click followed by steps and a click at the same place that the recording
// took as a double click: the steps from the first click's start to the second's; else 0.
int double_click_steps(const std::vector<ScriptLine>& lines, std::size_t i) {
    if (i + 2 >= lines.size())
        return 0;
    const ScriptLine &first = lines[i], &pause = lines[i + 1], &second = lines[i + 2];
    if (first.kind != ScriptLine::click || pause.kind != ScriptLine::steps ||
        second.kind != ScriptLine::click || first.a != second.a || first.b != second.b)
        return 0;
    const int apart = steps_of(first) + pause.a;
    return apart * kFrameMs <= kDoubleClickMs ? apart : 0;
}

// When the wait line lines[i] is followed, before any input, by an expect of the screen it waits
// for: that line waits for the screen's picture itself, on the program's progress, and a wait of
// the real clock before it would only keep the game drawing the frames of a screen already shown.
bool expected_next(const std::vector<ScriptLine>& lines, std::size_t i) {
    for (std::size_t next = i + 1; next < lines.size(); ++next)
        if (lines[next].kind != ScriptLine::steps)
            return lines[next].kind == ScriptLine::expect && lines[next].text == lines[i].text;
    return false;
}

// The largest number among the values of the attributes the pattern finds (its first group: the
// attributes' text) in the files; -1 when it finds none.
double largest_value(const std::vector<std::string>& files, const std::regex& attributes) {
    static const std::regex number("\"([0-9]+(\\.[0-9]*)?)\"");
    double largest = -1;
    for (const std::string& file : files) {
        const std::string text = test_support::read_file(file);
        for (auto found = std::sregex_iterator(text.begin(), text.end(), attributes);
             found != std::sregex_iterator(); ++found) {
            const std::string values = (*found)[1].str();
            for (auto value = std::sregex_iterator(values.begin(), values.end(), number);
                 value != std::sregex_iterator(); ++value)
                largest = std::max(largest, std::stod((*value)[1].str()));
        }
    }
    return largest;
}

// How long a wait for a day's end in a real window may last besides the recording's wait there. A
// day ends once its time is over and its last customers have gone, their payments collected; a
// customer nobody serves (the real window's day brings other orders than the recording's) goes
// when his patience runs out. So the wait allows the game's longest day and its customers' longest
// patience, read from the data of the program folder, and half a minute for walking in and out.
// Fails the test, answering nothing, when the data do not say.
std::optional<Meanwhile> day_end_allowance(ProgramFolder& game) {
    const std::string data = game.program_folder() + "data/";
    std::vector<std::string> levels;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data + "levels-xml", error))
        if (entry.path().extension() == ".xml")
            levels.push_back(entry.path().string());
    const double day = largest_value(levels, std::regex("(level_time=\"[^\"]*\")"));
    const double patience = largest_value({data + "properties.xml"}, std::regex("<waiting-time\\s([^>]*)>"));
    if (day <= 0 || patience <= 0) {
        ADD_FAILURE() << "the game's data in " << data
                      << " give no day's time (levels-xml/*.xml, level_time) "
                      << "or no customers' waiting times (properties.xml, waiting-time)";
        return std::nullopt;
    }
    constexpr double kWalkingSeconds = 30;
    Meanwhile allowed;
    allowed.allowed_steps = static_cast<int>((day + patience + kWalkingSeconds) * 1000 / kFrameMs);
    std::ostringstream why;
    why << "the longest day " << day << " s, the longest patience " << patience << " s and "
        << kWalkingSeconds << " s of walking";
    allowed.why = why.str();
    return allowed;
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

    TimeSlices slices(pid,
                      processors.empty() ? std::nullopt : std::optional<unsigned>(processors.front() + 1));
    EXPECT_TRUE(slices.can_hold() && (processors.empty() || slices.started()))
        << "the program's processor time could not be sliced";
    // The program ended (killed, where it still ran), how, and its output.
    const auto program_end = [pid, &output] {
        const RunResult run = kill_program(pid, output);
        return "the program " +
               (run.signal != 0 ? "ended by signal " + std::to_string(run.signal)
                                : "exited with " + std::to_string(run.exit_code)) +
               ":\n" + run.output;
    };
    XPlayer player(pid);
    if (!player.can_send_input()) {
        ADD_FAILURE() << "the X server takes no input from a client (XTEST)\n" << program_end();
        return 0;
    }
    if (!player.find_window()) {
        ADD_FAILURE() << "the program's window did not show: " << player.why() << "\n" << program_end();
        return 0;
    }
    // The first picture waits for the loading. A working day on the real clock is not the
    // recording's: its random numbers start from the clock and move with every frame, so its floor
    // and orders differ, and the customers the script served in the recording may instead wait out
    // their patience before the day's message comes. The wait for that message repeats the lines
    // before it (every place's coin collected) and allows the game's time that takes
    // (day_end_allowance()).
    say("playing " + (lines.empty() ? std::string() : lines.front().script) + " in a real window (" +
        run_name + ")");
    int clicks = 0;
    std::size_t waits = 0;
    // What the expect after a repeating wait does while it waits (e2e_support.h).
    std::optional<Meanwhile> meanwhile;
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&started] {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count()) +
               " s";
    };
    const auto is_input = [&lines](std::size_t i) {
        return i < lines.size() && lines[i].kind != ScriptLine::expect && lines[i].kind != ScriptLine::point;
    };
    // Plays the input line lines[i] (a double click: the two lines after it too, and i moves past
    // them); false when the input could not be sent, or the steps after a hint could not be seen.
    // Input `at_once` is sent with the program held still, which goes on once the input is with
    // the server.
    const auto play_input = [&](std::size_t& i, bool at_once) {
        const ScriptLine& line = lines[i];
        // The steps after a hint shows count its first second, in which it takes no click: they
        // are the game's own.
        if (line.kind == ScriptLine::steps && i > 0 && lines[i - 1].kind == ScriptLine::expect &&
            lines[i - 1].text == "TutorialViewerScreen") {
            const auto start = std::chrono::steady_clock::now();
            if (!player.wait_game_steps(line.a, [&slices] { return slices.stopped_seconds(); }))
                return false;
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            say(where(line) + ": the game's steps seen in " + std::to_string(took.count()) + " ms (" +
                std::to_string(player.changes_seen()) + " pictures)");
            return true;
        }
        const int wait = line.kind == ScriptLine::wait && waits < waited.size() ? waited[waits++] : 0;
        if (line.kind == ScriptLine::wait)
            say(where(line));
        if (line.kind == ScriptLine::wait && expected_next(lines, i)) {
            if (line.repeat > 0) {
                meanwhile = day_end_allowance(game);
                if (!meanwhile)
                    return false;
                meanwhile->allowed_steps += wait;
                meanwhile->why = std::to_string(wait) + " steps the recording waited, " + meanwhile->why;
                meanwhile->lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) - line.repeat,
                                        lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return true;
        }
        // A click, a few steps and a click at the same place: the second within the window's
        // double-click time.
        if (const int apart = double_click_steps(lines, i)) {
            if (!player.double_click(line, apart))
                return false;
            clicks += 2;
            i += 2;
            return true;
        }
        if (at_once)
            slices.hold();
        const bool sent = player.play(line, wait, at_once, [&] {
            if (at_once)
                slices.release();
        });
        if (!sent)
            return false;
        clicks += line.kind == ScriptLine::click;
        return true;
    };
    const auto failed_input = [&player] {
        return player.why().empty() ? std::string("the input could not be sent") : player.why();
    };
    // The recording's picture of each line, read into one buffer: the frames are all of a size.
    Picture expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        if (is_input(i)) {
            if (!play_input(i, false)) {
                ADD_FAILURE() << where(lines[i]) << ": " << failed_input();
                kill_program(pid, output);
                return clicks;
            }
            continue;
        }
        if (!test_support::read_png(recorded + "/" + picture_name(line), expected.pixels, expected.width,
                                    expected.height)) {
            ADD_FAILURE() << line.text;
            kill_program(pid, output);
            return clicks;
        }
        // Nothing reads the window between here and the end of the line: the player's buffer holds
        // the picture shown throughout.
        const double cpu_before = test_support::process_times(pid).cpu_seconds;
        const auto wait_start = std::chrono::steady_clock::now();
        const Picture& shown = player.wait_for(expected, line.box, meanwhile ? &*meanwhile : nullptr,
                                               [&slices] { return slices.stopped_seconds(); });
        if (meanwhile) {
            std::ostringstream waited_so;
            waited_so << where(line) << ": waited " << player.steps_counted()
                      << " of the game's steps at least ("
                      << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                          wait_start)
                             .count()
                      << " s, the program's processor time "
                      << static_cast<int>(test_support::process_times(pid).cpu_seconds - cpu_before)
                      << " s), playing the " << meanwhile->lines.size() << " lines before the wait again";
            say(waited_so.str());
        }
        meanwhile.reset();
        // What a box shows is acted on the moment it shows: the input line after it is played
        // before its picture is kept.
        std::size_t next = i + 1;
        if (!line.box.empty() && alike(shown, expected, line.box) && is_input(next)) {
            if (!play_input(next, true)) {
                ADD_FAILURE() << where(lines[next]) << ": " << failed_input();
                kill_program(pid, output);
                return clicks;
            }
            i = next;
        }
        // The picture is kept for people to look at when it is not the expected one; one that shows
        // what the recording drew there is read by nothing, and not written.
        const bool looks_alike = alike(shown, expected, line.box);
        if (shown.width != 800 || shown.height != 600 || !looks_alike)
            test_support::write_png(shots + "/" + picture_name(line), shown.pixels.data(), shown.width,
                                    shown.height);
        EXPECT_EQ(shown.width, 800);
        EXPECT_EQ(shown.height, 600);
        if (!looks_alike) {
            ADD_FAILURE() << where(line) << ": the window does not show " << picture_name(line) << " after "
                          << clicks << " clicks, at " << seconds() << " (" << shots << ", " << recorded
                          << "): " << player.why() << "\n"
                          << program_end();
            return clicks;
        }
        say(where(line) + ": shown after " + std::to_string(clicks) + " clicks, at " + seconds());
    }
    // The end (the saves, the leak check) on the program's progress too.
    const RunResult run = wait_program(pid, output, 60);
    EXPECT_EQ(run.exit_code, 0) << "the game did not end where the script ends\n" << run.output;
    return clicks;
}

void RealWindowUnderXvfb::TestBody() {
    test_support::XvfbDisplay x;
    if (!x.started())
        return x.missing().report();
    play_in_real_window(game(), lines(), waited(), recorded(), name() + "-x11", {});
}

// The clicks a loaded machine must not lose: the script played in a real window, the program
// pinned to two processors and its processor time taken away in slices; every click to its buttons,
// places, coins, dialogs and search scenes must do what it did in the recording. One pass per
// script: another would play the same lines under slices of the same kind and check nothing this
// one does not, and the campaign's pass costs minutes of a working day on the real clock.
// Each script's pass has a pair of processors of its own where there are enough, so that the
// passes CTest runs side by side do not share their processors.
void RealWindowUnderLoad::TestBody() {
    test_support::XvfbDisplay x;
    if (!x.started())
        return x.missing().report();
    const std::vector<int> processors = two_processors(pair_);
    ASSERT_FALSE(processors.empty());
    int script_clicks = 0;
    for (const ScriptLine& line : lines())
        script_clicks += line.kind == ScriptLine::click;
    const int clicks =
        play_in_real_window(game(), lines(), waited(), recorded(), name() + "-loaded", processors);
    EXPECT_EQ(clicks, script_clicks);
}

// The letters, digits and underscores of the script's name, for the names of its suites.
std::string suite_part(const std::string& script) {
    std::string part;
    for (const char c : script)
        part += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return part;
}

// Each script's suites, each run by CTest in a process of its own (tests/e2e/test_properties.cmake
// makes a CTest test of each of ScriptedPlay's tests too): "Recording_<name>" records it, and the
// script's other suites read that recording.
const bool registered = [] {
    const std::vector<std::string> scripts = script_names();
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        const std::string& script = scripts[index];
        const std::string part = suite_part(script);
        ::testing::RegisterTest(("Recording_" + part).c_str(), "ThePlayEndsWhereTheScriptEnds", nullptr,
                                nullptr, __FILE__, __LINE__,
                                [script]() -> RecordingRun* { return new RecordingRun(script); });
        const std::string suite = "ScriptedPlay_" + part;
        ::testing::RegisterTest(suite.c_str(), "DemoReplaysToTheSameScreensFramesAndSaves", nullptr, nullptr,
                                __FILE__, __LINE__,
                                [script]() -> ScriptedPlay* { return new DemoReplay(script); });
        ::testing::RegisterTest(suite.c_str(), "RealWindowUnderXvfbShowsTheSameFrames", nullptr, nullptr,
                                __FILE__, __LINE__,
                                [script]() -> ScriptedPlay* { return new RealWindowUnderXvfb(script); });
        const int pair = static_cast<int>(index);
        ::testing::RegisterTest(("ClicksUnderLoad_" + part).c_str(), "RealWindowUnderLoadLosesNoClick",
                                nullptr, nullptr, __FILE__, __LINE__, [script, pair]() -> ScriptedPlay* {
                                    return new RealWindowUnderLoad(script, pair);
                                });
    }
    return true;
}();

}  // namespace
