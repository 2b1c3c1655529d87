/*
 * Drives the Win32-style window calls through the headless back-end and checks the messages, state
 * and error codes that come back. The WindowTest fixture registers its windows with one shared
 * procedure, which logs what it gets into g_seen, offers it to g_hook and otherwise hands it to
 * DefWindowProcW. A test injects input with the hl:: calls, or with hand-built SDL events in the
 * translation table, then calls pump() to dispatch the queue and compares the log. The log grows
 * until it is cleared, so a test that counts from a given point clears it there. Time is a virtual
 * clock moved by Sleep and the waits, except in the pointer wait test, which runs real threads
 * against steady_clock.
 */
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/messagebox.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/window/cursor_internal.h"
#include "platform/window/sdl/sdl_events.h"
#include "platform/window/window_internal.h"

namespace hl = platform::headless;

namespace {

// The window is kept because several windows share the one log: the Alt+Enter test counts presses
// per window, and the button test checks that the parent got the command. Comparisons of whole
// messages drop it by copying into Expected.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// A global because a window procedure is a bare function pointer with no room for captured state.
// It has no lock, so messages have to be dispatched on the test's own thread.
std::vector<Seen> g_seen;
// Returns true when it has answered the message, with the answer in its last argument; false lets
// the message go on to the default procedure. An empty function means no hook.
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> g_hook;

// The message is logged before the hook or the default procedure runs. So a message whose hook
// throws is still in the log, and messages sent from inside a handler stand after the one that
// caused them, which is what lets tests check chains such as system key, system command, close.
// The result starts at 0, the answer when a hook returns true without setting one.
LRESULT CALLBACK recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    g_seen.push_back(Seen{window, message, wparam, lparam});
    LRESULT result = 0;
    if (g_hook && g_hook(window, message, wparam, lparam, result))
        return result;
    return DefWindowProcW(window, message, wparam, lparam);
}

// The key range takes in the character and system key messages as well. Hover and leave have
// numbers outside the WM_MOUSEFIRST to WM_MOUSELAST range, so they are named one by one.
bool is_input(UINT m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           m == WM_MOUSEHOVER || m == WM_MOUSELEAVE;
}

// A message without its window, so that expected lists can be written as plain literals and
// compared as whole vectors.
struct Expected {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Expected& o) const {
        return message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};

// Used by the failure output of vector comparisons. The base is a sticky setting of the stream, so
// it is put back to decimal; otherwise later numbers in the same report would come out in hex too.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << std::hex << "{0x" << e.message << ", 0x" << e.wparam << ", 0x" << e.lparam << "}"
               << std::dec;
}

// A headless window on the virtual clock, client area at (100, 200) of 640 x 480, focused.
class WindowTest : public ::testing::Test {
protected:
    // The order matters. Old windows go first, the clock turns virtual before any new window can
    // use it, and the hook is cleared before creation so that a leftover one cannot answer
    // WM_CREATE. CS_DBLCLKS is what lets the tests receive double-click messages.
    void SetUp() override {
        hl::reset_window();
        platform::headless::use_virtual_clock(true, 5000);
        g_seen.clear();
        g_hook = nullptr;
        window_ = make_window(L"Recorder", CS_DBLCLKS);
        hl::focus(window_);
        pump();
        // Creation, focus and the first paint leave messages of their own; they are pumped and
        // dropped here so that a test's counts begin at zero.
        g_seen.clear();
    }

    // The hook goes before the windows do: a test's hook may throw or answer on purpose, and
    // messages sent during the reset must not reach it.
    void TearDown() override {
        g_hook = nullptr;
        hl::reset_window();
        platform::headless::use_virtual_clock(false);
    }

    // Makes a visible window whose procedure is the recorder. WS_POPUP has no frame, so the given
    // rectangle is the client area as well: client (5, 5) lies at (105, 205) on the screen. Tests
    // with other styles cannot count on that.
    static HWND make_window(const wchar_t* class_name, UINT class_style, DWORD style = WS_POPUP) {
        WNDCLASSW wc{};
        wc.style = class_style;
        wc.lpfnWndProc = recorder;
        wc.lpszClassName = class_name;
        // The result is ignored because tests call this again with a name already registered. The
        // second registration then fails and the window uses the class that is there, so one name
        // has to keep the same class style throughout.
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, class_name, L"Test", style | WS_VISIBLE, 100, 200, 640, 480, nullptr,
                                      nullptr, nullptr, nullptr);
        // An EXPECT, not an ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a handle.
        EXPECT_NE(window, nullptr);
        return window;
    }

    // Takes and dispatches messages until the queue is empty. TranslateMessage may queue a
    // character message for a key-down, and a later turn of the same loop picks it up, so one call
    // is enough for both.
    static void pump() {
        MSG msg;
        // The limit of 1000 ends the loop even if a window keeps producing messages, as one does
        // whose WM_PAINT is never validated. The test then fails on its counts and does not hang.
        for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Builds a new vector at each call, in order of arrival and for all recorded windows together.
    static std::vector<Expected> input_seen() {
        std::vector<Expected> result;
        for (const Seen& s : g_seen) {
            if (is_input(s.message))
                result.push_back(Expected{s.message, s.wparam, s.lparam});
        }
        return result;
    }

    static std::vector<UINT> messages_seen() {
        std::vector<UINT> result;
        for (const Seen& s : g_seen)
            result.push_back(s.message);
        return result;
    }

    // The comparison counts as 1 or 0 when added. Messages of all recorded windows are counted, so
    // a test with two windows has to clear the log or look at the window itself.
    static int count_of(UINT message) {
        int n = 0;
        for (const Seen& s : g_seen)
            n += s.message == message;
        return n;
    }

    // A test that makes its window again stores the new handle here. Destroying windows at the end
    // is not its job, as the reset in TearDown does that.
    HWND window_ = nullptr;
};

// ---- SDL events through the one translation ------------------------------------------------

SDL_Event key(SDL_Scancode code, bool down, bool repeat = false) {
    // The event starts out zeroed and only the scan code, the repeat flag and the window are
    // filled in. The keycode and modifier fields stay 0, so the expected virtual keys and Alt or
    // Control states must follow from scan codes and from the keys pressed earlier.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    // The number is arbitrary: the translation test maps whatever window it is given to window_.
    e.key.windowID = 1;
    return e;
}

// Stands for what SDL sends besides the key event when a key yields text. In the table, text that
// follows a key-down carries that key's lparam, while text with no key before it carries 0.
SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL's text field is an array of fixed size; snprintf cuts a longer string and always ends it
    // with a NUL.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    e.text.windowID = 1;
    return e;
}

// The button state is left at 0, so an MK_ flag on a move has to come from the button and key
// events before it, as in the row with the middle button and Shift held.
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = 1;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL's own click count stays 0, so a double click has to be found from time and distance. In the
// table a second click one pixel off, (30, 40) then (31, 41), is a double click; one three pixels
// off, (30, 40) then (33, 40), is a plain press.
SDL_Event button(Uint8 which, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = 1;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The position is given in client coordinates, while WM_MOUSEWHEEL carries screen ones. The normal
// direction means the sign is not flipped: a y of -2 is expected as -240.
SDL_Event wheel(int notches, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = 1;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
}

// Packs the key message's lparam: a repeat count of 1 in the low word, the scan code from bit 16,
// then flags for extended (24), Alt held (29), down before (30) and release (31). For example, the
// release of scan code 0x1C is 1 + 0x001C0000 + 0x40000000 + 0x80000000 = 0xC01C0001. The sum is
// done in unsigned numbers, since setting bit 31 of a signed int would not be portable.
constexpr LPARAM key_lparam(unsigned scan, bool extended = false, bool alt = false, bool previous = false,
                            bool up = false) {
    return static_cast<LPARAM>(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                               (previous ? 1u << 30 : 0) | (up ? 1u << 31 : 0));
}

// One row of the table: events in the order SDL would give them, and the complete list of input
// messages they have to produce. An extra message fails the row just as a missing one does.
struct TranslationCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Expected> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// TranslationCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* out) {
    *out << c.name;
}

// A separate fixture is needed because TEST_P wants a parameter, while the TEST_F tests go on
// using WindowTest without one.
class SdlTranslationTest : public WindowTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(SdlTranslationTest, GivesTheMessagesAWindowsProgramReceives) {
    const TranslationCase& c = GetParam();
    // Works in the stages real input passes through: SDL events are turned into neutral ones,
    // those are injected, and the pump makes window messages of them. The whole row is translated
    // before the first event is injected, so the translation step cannot lean on what the window
    // has already received.
    std::vector<platform::detail::InputEvent> neutral;
    for (const SDL_Event& e : c.events) {
        platform::detail::neutral_from_sdl(
            e, [&](Uint32) { return window_; }, neutral);
    }
    for (const auto& e : neutral)
        platform::detail::inject_input_event(e);
    pump();
    EXPECT_EQ(input_seen(), c.expected) << c.name;
}

// A key pressed as its window is taken away and made again (a switch of the screen mode): the
// window system lets go of the window's keys (the driver's key-up for no window), and the key is
// either held on through the new window's arrival or let go of while there is no window. A key held
// still is pressed again for the new window (SDL does) and goes on repeating: none of those
// key-downs is a new press, each marked as a key that was down before (bit 30); its real release
// reaches the new window, and the next press is a new one. A key let go of while there was no
// window comes up with nothing to tell, or with its key-up for no window: its next press is a new
// one (every tap of Alt+Enter switches).
TEST_F(WindowTest, AKeyPressedAsItsWindowIsMadeAgainIsNewOnlyOnceLetGo) {
    // With scan code 0x1C these are 0x401C0001, 0xC01C0001 and 0x001C0001. Bit 30 is what tells a
    // key still held from a new press.
    const LPARAM held_on = key_lparam(0x1C, false, false, true);
    const LPARAM let_go = key_lparam(0x1C, false, false, true, true);
    const LPARAM pressed = key_lparam(0x1C);
    enum class Hand { held, let_go_without_window, let_go_after_the_key_up };
    const struct {
        const char* name;
        Hand hand;
        std::vector<Expected> seen;  // the new window's messages from the next key-down on
    } cases[] = {
        {"held on",
         Hand::held,
         {{WM_KEYDOWN, VK_RETURN, held_on},
          {WM_CHAR, '\r', held_on},
          {WM_KEYDOWN, VK_RETURN, held_on},
          {WM_CHAR, '\r', held_on},
          {WM_KEYUP, VK_RETURN, let_go},
          {WM_KEYDOWN, VK_RETURN, pressed},
          {WM_CHAR, '\r', pressed}}},
        {"let go while there is no window",
         Hand::let_go_without_window,
         {{WM_KEYDOWN, VK_RETURN, pressed}, {WM_CHAR, '\r', pressed}}},
        {"let go once its key-up for no window came",
         Hand::let_go_after_the_key_up,
         {{WM_KEYDOWN, VK_RETURN, pressed}, {WM_CHAR, '\r', pressed}}},
    };
    // The rows share one fixture and run on from each other: each ends with the key up and pumped,
    // and window_ is by then the window made in that row, which the next one destroys.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hl::key_down(VK_RETURN);
        pump();
        DestroyWindow(window_);  // its key-up for no window comes with the next pump
        if (c.hand == Hand::let_go_without_window)
            hl::key_up(VK_RETURN);
        pump();
        if (c.hand == Hand::let_go_after_the_key_up)
            hl::key_up(VK_RETURN);
        window_ = make_window(L"Recorder", CS_DBLCLKS);
        hl::focus(window_);
        pump();
        // Drops the old window's messages and those of creating and focusing the new one, so the
        // comparison starts with the next key-down.
        g_seen.clear();
        if (c.hand == Hand::held) {
            hl::key_down(VK_RETURN);  // pressed again for the new window, the key held still
            pump();
            hl::key_repeat(VK_RETURN);
            pump();
            hl::key_up(VK_RETURN);  // the real release
            pump();
        }
        // The press that ends each row and must count as new. In the two rows where the key was
        // let go early it is the whole expected list, a key-down and its character; had the
        // release been lost, both would carry bit 30.
        hl::key_down(VK_RETURN);
        pump();
        EXPECT_EQ(input_seen(), c.seen);
        // Let go after the comparison, so the key-up is not part of the expected lists but the
        // next row still starts with the key up.
        hl::key_up(VK_RETURN);
        pump();
    }
}

// Alt+Enter as a player taps or holds it while a switch of the screen mode makes the window again:
// the window goes, and a new one gets the focus some time later. Every tap is one new press of the
// system key Enter (bit 30 clear), whichever window takes it, and a held key gives one only. A
// press that comes while no window has the keyboard reaches the next window given the focus.
TEST_F(WindowTest, EachTapOfAltEnterIsOnePressThoughTheWindowIsMadeAgain) {
    // A small script language for the rows below. Steps other than pump, window_goes and
    // window_comes just inject input, so a row decides by its pump steps what has been read before
    // the window changes.
    enum class Step { press, release, repeat, pump, window_goes, window_comes };
    const struct {
        const char* name;
        std::vector<Step> steps;
        int first_window;  // new presses the first window receives
        int second_window;
    } cases[] = {
        {"tapped with the window", {Step::press, Step::release, Step::pump}, 1, 0},
        {"tapped while there is no window",
         {Step::window_goes, Step::press, Step::release, Step::pump, Step::window_comes},
         0,
         1},
        {"pressed while there is no window, let go in the new one",
         {Step::window_goes, Step::press, Step::pump, Step::window_comes, Step::release, Step::pump},
         0,
         1},
        {"tapped, then tapped again while there is no window",
         {Step::press, Step::release, Step::pump, Step::window_goes, Step::press, Step::release,
          Step::window_comes},
         1,
         1},
        // The keys held are pressed again for the new window as it gets the keyboard (SDL does).
        {"held on through the new window, repeating while there is none",
         {Step::press, Step::pump, Step::window_goes, Step::repeat, Step::pump, Step::repeat,
          Step::window_comes, Step::press, Step::repeat, Step::pump, Step::release, Step::pump},
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework ran SetUp once for the whole test, so a row tears that down and sets up
        // again. This gives it its own first window and an empty log.
        TearDown();
        SetUp();
        // Kept apart because window_ is overwritten when the new window comes. After the window is
        // destroyed the handle serves just as a value to compare with the log.
        const HWND first = window_;
        HWND second = nullptr;
        for (const Step step : c.steps) {
            switch (step) {
                case Step::press:
                    // Alt goes down first and comes up last, so both the press and the release of
                    // Enter happen with Alt held and Enter arrives as a system key.
                    hl::key_down(VK_MENU);
                    hl::key_down(VK_RETURN);
                    break;
                case Step::release:
                    hl::key_up(VK_RETURN);
                    hl::key_up(VK_MENU);
                    break;
                case Step::repeat:
                    // Enter alone repeats: a keyboard repeats the key pressed last, not the
                    // modifiers held with it.
                    hl::key_repeat(VK_RETURN);
                    break;
                case Step::pump:
                    pump();
                    break;
                case Step::window_goes:
                    DestroyWindow(window_);  // its keys come up for no window at the next pump
                    pump();
                    break;
                case Step::window_comes:
                    second = window_ = make_window(L"Recorder", CS_DBLCLKS);
                    hl::focus(window_);
                    pump();
                    break;
            }
        }
        pump();
        // Looks for WM_SYSKEYDOWN because Alt is held, and skips those with bit 30 set. In the row
        // held through the new window, the press made again for that window arrives marked as down
        // before, so it counts 0 there while the first window counts 1.
        const auto new_presses = [](HWND window) {
            return std::count_if(g_seen.begin(), g_seen.end(), [window](const Seen& m) {
                return m.window == window && m.message == WM_SYSKEYDOWN && m.wparam == VK_RETURN &&
                       (m.lparam & (LPARAM{1} << 30)) == 0;
            });
        };
        EXPECT_EQ(new_presses(first), c.first_window);
        // second stays null in a row in which no new window comes, and such a row expects 0.
        EXPECT_EQ(second ? new_presses(second) : 0, c.second_window);
        // The high bit says the key is down at this moment. A release lost along with its window
        // would leave it set, and the next tap would then look like a repeat.
        EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0) << "Enter is up at the end";
    }
}

const LPARAM kScreen55 = MAKELPARAM(105, 205);  // client (5, 5) on the screen

// The rows record rules that are easy to break. Alt or a lone F10 turns key messages into the
// WM_SYS kind. Control characters come from the key-down itself (Ctrl+A gives 1, Tab gives 9),
// while a letter, digit or space gives no character without a text event. Text is split into
// UTF-16 units, so one character of four UTF-8 bytes gives the two messages 0xD83D and 0xDE00.
// After a double click the next press starts afresh as a plain one.
INSTANTIATE_TEST_SUITE_P(
    Table, SdlTranslationTest,
    ::testing::Values(
        TranslationCase{"ctrl+a",
                        {key(SDL_SCANCODE_LCTRL, true), key(SDL_SCANCODE_A, true)},
                        {{WM_KEYDOWN, 17, key_lparam(0x1D)},
                         {WM_KEYDOWN, 65, key_lparam(0x1E)},
                         {WM_CHAR, 1, key_lparam(0x1E)}}},
        TranslationCase{"right ctrl is 17, extended",
                        {key(SDL_SCANCODE_RCTRL, true), key(SDL_SCANCODE_RCTRL, false)},
                        {{WM_KEYDOWN, 17, key_lparam(0x1D, true)},
                         {WM_KEYUP, 17, key_lparam(0x1D, true, false, true, true)}}},
        TranslationCase{"right shift is 16 with its own scan code",
                        {key(SDL_SCANCODE_RSHIFT, true)},
                        {{WM_KEYDOWN, 16, key_lparam(0x36)}}},
        TranslationCase{"alt+x is a system key and a system character",
                        {key(SDL_SCANCODE_LALT, true), key(SDL_SCANCODE_X, true), text("x"),
                         key(SDL_SCANCODE_X, false), key(SDL_SCANCODE_LALT, false)},
                        {{WM_SYSKEYDOWN, 18, key_lparam(0x38, false, true)},
                         {WM_SYSKEYDOWN, 88, key_lparam(0x2D, false, true)},
                         {WM_SYSCHAR, 'x', key_lparam(0x2D, false, true)},
                         {WM_SYSKEYUP, 88, key_lparam(0x2D, false, true, true, true)},
                         {WM_SYSKEYUP, 18, key_lparam(0x38, false, true, true, true)}}},
        TranslationCase{"f10 alone is a system key",
                        {key(SDL_SCANCODE_F10, true), key(SDL_SCANCODE_F10, false)},
                        {{WM_SYSKEYDOWN, 121, key_lparam(0x44)},
                         {WM_SYSKEYUP, 121, key_lparam(0x44, false, false, true, true)}}},
        TranslationCase{"auto-repeat sets the previous-state bit",
                        {key(SDL_SCANCODE_A, true), text("a"), key(SDL_SCANCODE_A, true, true), text("a"),
                         key(SDL_SCANCODE_A, false)},
                        {{WM_KEYDOWN, 65, key_lparam(0x1E)},
                         {WM_CHAR, 'a', key_lparam(0x1E)},
                         {WM_KEYDOWN, 65, key_lparam(0x1E, false, false, true)},
                         {WM_CHAR, 'a', key_lparam(0x1E, false, false, true)},
                         {WM_KEYUP, 65, key_lparam(0x1E, false, false, true, true)}}},
        TranslationCase{"control characters text input does not give",
                        {key(SDL_SCANCODE_BACKSPACE, true), key(SDL_SCANCODE_TAB, true),
                         key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_ESCAPE, true)},
                        {{WM_KEYDOWN, 8, key_lparam(0x0E)},
                         {WM_CHAR, 8, key_lparam(0x0E)},
                         {WM_KEYDOWN, 9, key_lparam(0x0F)},
                         {WM_CHAR, 9, key_lparam(0x0F)},
                         {WM_KEYDOWN, 13, key_lparam(0x1C)},
                         {WM_CHAR, 13, key_lparam(0x1C)},
                         {WM_KEYDOWN, 27, key_lparam(0x01)},
                         {WM_CHAR, 27, key_lparam(0x01)}}},
        TranslationCase{
            "keys of every group",
            {key(SDL_SCANCODE_SPACE, true), key(SDL_SCANCODE_PAGEUP, true), key(SDL_SCANCODE_DOWN, true),
             key(SDL_SCANCODE_INSERT, true), key(SDL_SCANCODE_DELETE, true), key(SDL_SCANCODE_0, true),
             key(SDL_SCANCODE_Z, true), key(SDL_SCANCODE_LGUI, true), key(SDL_SCANCODE_KP_0, true),
             key(SDL_SCANCODE_KP_DIVIDE, true), key(SDL_SCANCODE_F12, true),
             key(SDL_SCANCODE_SEMICOLON, true), key(SDL_SCANCODE_GRAVE, true),
             key(SDL_SCANCODE_LEFTBRACKET, true), key(SDL_SCANCODE_APOSTROPHE, true)},
            {{WM_KEYDOWN, 32, key_lparam(0x39)},
             {WM_KEYDOWN, 33, key_lparam(0x49, true)},
             {WM_KEYDOWN, 40, key_lparam(0x50, true)},
             {WM_KEYDOWN, 45, key_lparam(0x52, true)},
             {WM_KEYDOWN, 46, key_lparam(0x53, true)},
             {WM_KEYDOWN, 48, key_lparam(0x0B)},
             {WM_KEYDOWN, 90, key_lparam(0x2C)},
             {WM_KEYDOWN, 91, key_lparam(0x5B, true)},
             {WM_KEYDOWN, 96, key_lparam(0x52)},
             {WM_KEYDOWN, 111, key_lparam(0x35, true)},
             {WM_KEYDOWN, 123, key_lparam(0x58)},
             {WM_KEYDOWN, 186, key_lparam(0x27)},
             {WM_KEYDOWN, 192, key_lparam(0x29)},
             {WM_KEYDOWN, 219, key_lparam(0x1A)},
             {WM_KEYDOWN, 222, key_lparam(0x28)}}},
        TranslationCase{"text becomes UTF-16 units",
                        {text("\xD0\xB6"), text("\xF0\x9F\x98\x80"), text("J\xC3\xBC\xC5\xBB")},
                        {{WM_CHAR, 0x0436, 0},
                         {WM_CHAR, 0xD83D, 0},
                         {WM_CHAR, 0xDE00, 0},
                         {WM_CHAR, 'J', 0},
                         {WM_CHAR, 0xFC, 0},
                         {WM_CHAR, 0x17B, 0}}},
        TranslationCase{
            "mouse move in client coordinates", {motion(10, 20)}, {{WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)}}},
        TranslationCase{"a double click on a CS_DBLCLKS class",
                        {button(SDL_BUTTON_LEFT, true, 30, 40), button(SDL_BUTTON_LEFT, false, 30, 40),
                         button(SDL_BUTTON_LEFT, true, 31, 41), button(SDL_BUTTON_LEFT, false, 31, 41)},
                        {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)},
                         {WM_LBUTTONUP, 0, MAKELPARAM(30, 40)},
                         {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(31, 41)},
                         {WM_LBUTTONUP, 0, MAKELPARAM(31, 41)}}},
        TranslationCase{"a right double click, then a third click is a plain one",
                        {button(SDL_BUTTON_RIGHT, true, 3, 4), button(SDL_BUTTON_RIGHT, false, 3, 4),
                         button(SDL_BUTTON_RIGHT, true, 3, 4), button(SDL_BUTTON_RIGHT, false, 3, 4),
                         button(SDL_BUTTON_RIGHT, true, 3, 4)},
                        {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4)},
                         {WM_RBUTTONUP, 0, MAKELPARAM(3, 4)},
                         {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(3, 4)},
                         {WM_RBUTTONUP, 0, MAKELPARAM(3, 4)},
                         {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4)}}},
        TranslationCase{"clicks far apart are no double click",
                        {button(SDL_BUTTON_LEFT, true, 30, 40), button(SDL_BUTTON_LEFT, false, 30, 40),
                         button(SDL_BUTTON_LEFT, true, 33, 40)},
                        {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)},
                         {WM_LBUTTONUP, 0, MAKELPARAM(30, 40)},
                         {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(33, 40)}}},
        TranslationCase{"held buttons and keys in MK_ flags",
                        {key(SDL_SCANCODE_LSHIFT, true), button(SDL_BUTTON_MIDDLE, true, 1, 2), motion(2, 2)},
                        {{WM_KEYDOWN, 16, key_lparam(0x2A)},
                         {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(1, 2)},
                         {WM_MOUSEMOVE, MK_MBUTTON | MK_SHIFT, MAKELPARAM(2, 2)}}},
        TranslationCase{"the wheel gives 120 per notch with screen coordinates",
                        {wheel(1, 5, 5), wheel(-2, 5, 5)},
                        {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), kScreen55},
                         {WM_MOUSEWHEEL, MAKEWPARAM(0, -240), kScreen55}}}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) {
        // GoogleTest allows just letters, digits and underscores in a test name, and the row names
        // hold spaces and plus signs. The number is the row's place in the table; the row's own
        // name is printed with a failure.
        return "case" + std::to_string(info.index);
    });

TEST_F(WindowTest, WithoutDoubleClickClassTheSecondClickIsADown) {
    // The class style is the one thing that differs from the double-click rows: the second press
    // has the same button, the same point and no time in between, and would be a double click on a
    // CS_DBLCLKS class.
    HWND plain = make_window(L"Plain", 0);
    hl::focus(plain);
    pump();
    g_seen.clear();
    hl::mouse_down(plain, hl::Button::left, 10, 10);
    hl::mouse_up(plain, hl::Button::left, 10, 10);
    hl::mouse_down(plain, hl::Button::left, 10, 10);
    pump();
    EXPECT_EQ(count_of(WM_LBUTTONDOWN), 2);
    EXPECT_EQ(count_of(WM_LBUTTONDBLCLK), 0);
}

TEST_F(WindowTest, ASlowSecondClickIsNoDoubleClick) {
    hl::mouse_down(window_, hl::Button::left, 10, 10);
    hl::mouse_up(window_, hl::Button::left, 10, 10);
    pump();
    // One millisecond past the usual double-click time of 500. The first click was pumped before
    // the clock moves, so it cannot be read with the later time.
    Sleep(501);
    hl::mouse_down(window_, hl::Button::left, 10, 10);
    pump();
    EXPECT_EQ(count_of(WM_LBUTTONDOWN), 2);
    EXPECT_EQ(count_of(WM_LBUTTONDBLCLK), 0);
}

// ---- Default procedure -----------------------------------------------------------------------

TEST_F(WindowTest, AltF4ClosesThroughTheDefaultProcedureAndOtherAltKeysAreSwallowed) {
    // Alt stays down through the whole test: first with R, which the default procedure ignores,
    // then with F4. The R step shows that closing depends on F4 and not on Alt with some key.
    hl::key_down(VK_MENU);
    hl::key_down('R');
    hl::key_up('R');
    pump();
    EXPECT_EQ(count_of(WM_CLOSE), 0);
    EXPECT_TRUE(IsWindow(window_));
    hl::key_down(VK_F4);
    pump();
    const std::vector<UINT> seen = messages_seen();
    const auto close = std::find(seen.begin(), seen.end(), WM_CLOSE);
    // Must stop the test when there is no WM_CLOSE, because the next lines step back from this
    // position. The messages of Alt and R stand earlier in the log, so going back two stays inside
    // it.
    ASSERT_NE(close, seen.end());
    // The three are neighbours in the log: the default procedure answers the F4 key-down with a
    // system command, and the default answer to that is WM_CLOSE.
    EXPECT_EQ(*(close - 1), WM_SYSCOMMAND);
    EXPECT_EQ(*(close - 2), WM_SYSKEYDOWN);
    EXPECT_FALSE(IsWindow(window_)) << "the default WM_CLOSE destroys the window";
    EXPECT_EQ(count_of(WM_DESTROY), 1);
}

TEST_F(WindowTest, TheCloseButtonComesAsSystemCommandThenClose) {
    // Claims WM_CLOSE and nothing else, so the system command still reaches the default procedure,
    // which turns it into the close. Claiming the system command too would mean no WM_CLOSE at
    // all.
    g_hook = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE;  // the program decides; the window stays
    };
    hl::close(window_);
    pump();
    EXPECT_EQ(count_of(WM_SYSCOMMAND), 1);
    EXPECT_EQ(count_of(WM_CLOSE), 1);
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(WindowTest, DroppedFilesReachTheHandlerTogetherWithTheirPoint) {
    struct Drop {
        HWND window;
        POINT point;
        std::vector<std::string> files;
    };
    std::vector<Drop> drops;
    hl::drop_files(window_, 5, 6, {"/tmp/a.png"});
    // Pumped before the handler is set, so this drop is used up with nobody to take it. Were it
    // kept for later, the count of drops at the end would be 2.
    pump();  // no handler: the drop is ignored
    platform::set_file_drop_handler([&](HWND window, POINT point, const std::vector<std::string>& files) {
        drops.push_back({window, point, files});
    });
    hl::drop_files(window_, 10, 20, {"/tmp/a.png", "/tmp/b c.xml"});
    pump();
    // The handler holds a reference to the local vector, so it has to go before the test returns.
    // It is removed ahead of the ASSERT, which may leave the function early.
    platform::set_file_drop_handler(nullptr);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].window, window_);
    EXPECT_EQ(drops[0].point.x, 10);
    EXPECT_EQ(drops[0].point.y, 20);
    EXPECT_EQ(drops[0].files, (std::vector<std::string>{"/tmp/a.png", "/tmp/b c.xml"}));
}

// ---- Hover and leave -------------------------------------------------------------------------

TEST_F(WindowTest, HoverFiresOnceAfterTheHoverTimeAndAgainOnlyWhenReArmed) {
    hl::mouse_move(window_, 50, 50);
    pump();
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, window_, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    // The default hover time is 400 ms, counted from the arming. The small move at 200 does not
    // restart it: at 200 + 199 = 399 nothing has come, and one more millisecond fires it. The
    // message carries the pointer's place at that time, (52, 48), not the place where the wait was
    // armed.
    Sleep(200);
    hl::mouse_move(window_, 52, 48);  // inside the 4 x 4 rectangle: the wait goes on
    pump();
    Sleep(199);
    pump();
    EXPECT_EQ(count_of(WM_MOUSEHOVER), 0);
    Sleep(1);
    pump();
    ASSERT_EQ(count_of(WM_MOUSEHOVER), 1);
    EXPECT_EQ(g_seen.back().lparam, MAKELPARAM(52, 48));
    Sleep(2000);
    pump();
    EXPECT_EQ(count_of(WM_MOUSEHOVER), 1) << "one-shot until re-armed";

    ASSERT_TRUE(TrackMouseEvent(&track));
    // The second round shows the restart. The move at 300 goes from (52, 48) to (60, 50), outside
    // the rectangle, so after 300 more there are 600 since the arming but 300 since the move, and
    // no hover yet. The last 100 make up the 400.
    Sleep(300);
    hl::mouse_move(window_, 60, 50);  // leaving the rectangle starts the wait again
    pump();
    Sleep(300);
    pump();
    EXPECT_EQ(count_of(WM_MOUSEHOVER), 1);
    Sleep(100);
    pump();
    EXPECT_EQ(count_of(WM_MOUSEHOVER), 2);
}

TEST_F(WindowTest, LeaveFiresOnceWhenTheCursorLeavesTheClientArea) {
    hl::mouse_move(window_, 50, 50);
    pump();
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    hl::mouse_move(window_, 700, 50);  // outside, no capture: a leave, no move
    hl::mouse_leave(window_);
    hl::mouse_move(window_, 50, 50);
    hl::mouse_leave(window_);
    pump();
    // Of the four events the first move counts as a move. The one at x = 700, beyond the width of
    // 640, becomes the leave and uses up the request. The move back counts again, and the second
    // leave finds nothing armed: one leave, two moves.
    EXPECT_EQ(count_of(WM_MOUSELEAVE), 1);
    EXPECT_EQ(count_of(WM_MOUSEMOVE), 2);
}

TEST_F(WindowTest, AskingForLeaveWithTheCursorOutsideAnswersAtOnce) {
    // The pointer has not been moved over the window in this test, so the request is made with it
    // already outside. The answer still comes as a message, hence the pump before the count.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    pump();
    EXPECT_EQ(count_of(WM_MOUSELEAVE), 1);
    // The size field tells the call which structure it was given; one that does not match is
    // refused as a bad parameter.
    track.cbSize = 3;
    EXPECT_FALSE(TrackMouseEvent(&track));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Capture and coordinates -----------------------------------------------------------------

TEST_F(WindowTest, ACapturedMouseOutsideGivesSignedSixteenBitCoordinates) {
    // SetCapture answers the previous holder, null here. With the capture held, moves outside the
    // client area are still delivered as moves, where the leave test without it gets a leave.
    EXPECT_EQ(SetCapture(window_), nullptr);
    EXPECT_TRUE(hl::mouse_captured());
    hl::mouse_move(window_, -5, -7);
    pump();
    ASSERT_EQ(input_seen().size(), 1u);
    const LPARAM lp = input_seen()[0].lparam;
    // The coordinates are packed as two 16-bit halves: -5 is 0xFFFB in the low one and -7 is
    // 0xFFF9 in the high one. Read as unsigned, x would be 65531, so code has to use GET_X_LPARAM
    // and GET_Y_LPARAM, which keep the sign. On the screen the point is 100 - 5 = 95 and 200 - 7 =
    // 193.
    EXPECT_EQ(lp, 0xFFF9FFFB);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), -7);
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 95);
    EXPECT_EQ(at.y, 193);

    hl::unfocus(window_);
    pump();
    EXPECT_EQ(GetCapture(), nullptr) << "losing the activation releases the capture";
    EXPECT_FALSE(hl::mouse_captured());
    EXPECT_EQ(count_of(WM_CAPTURECHANGED), 1);
}

TEST_F(WindowTest, TheCursorPositionIsReadableFromAnotherThread) {
    hl::mouse_move(window_, 7, 9);
    pump();
    POINT at{};
    // The position has to be shared by the whole process, not held per thread. Joining before the
    // checks makes the reader's write to the local visible here. Client (7, 9) is (107, 209) on
    // the screen.
    std::thread reader([&] { GetCursorPos(&at); });
    reader.join();
    EXPECT_EQ(at.x, 107);
    EXPECT_EQ(at.y, 209);
}

TEST_F(WindowTest, AWaitForThePointerEndsWhenThePumpSeesItMoveOrWhenWoken) {
    // Only the awaited event, not the time-out, may end each wait below: a wait that lasted half
    // its time-out was not ended by it.
    constexpr DWORD kLong = 20000;
    // Answers whether the wait ended within half its time-out, that is 10 of 20 seconds, and hands
    // the call's own answer out through the second argument. It measures with steady_clock because
    // the waiting threads sleep in real time, not on the virtual clock.
    const auto waits = [](POINT seen, bool& moved) {
        const auto start = std::chrono::steady_clock::now();
        moved = platform::wait_for_cursor_move(seen, kLong);
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kLong / 2);
    };
    hl::mouse_move(window_, 7, 9);
    pump();
    POINT still{};
    ASSERT_TRUE(GetCursorPos(&still));
    bool moved = false;
    // The position passed is one pixel away from the real one, so the wait has its answer before
    // it sleeps. The call stands left of the && because it is what sets moved.
    EXPECT_TRUE(waits(POINT{still.x + 1, still.y}, moved) && moved)
        << "a position that differs already ends the wait at once";

    // This wait is timed from the move that ends it: on a loaded machine the look for a wrong
    // end before it may itself take seconds.
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point ended_at;
    std::thread mover_waiter([&] {
        // The time is noted before the flag is raised, and both moved and ended_at are read by the
        // test just after the join, so they need no lock of their own.
        moved = platform::wait_for_cursor_move(still, kLong);
        ended_at = std::chrono::steady_clock::now();
        ended = true;
    });
    // Spins until the other thread is really waiting. Otherwise the position stored again below
    // could come before the wait began and would prove nothing.
    while (hl::cursor_waiters() == 0)
        std::this_thread::yield();
    // The pump stores the position at every pass; the same one again is no move.
    SetCursorPos(still.x, still.y);
    // Looks for a wait that ends wrongly, for at most 10000 yields or half a second. Slowness
    // cannot make this check fail; it can at worst miss a late wrong end.
    const auto looked_from = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000 && !ended.load() &&
                    std::chrono::steady_clock::now() - looked_from < std::chrono::milliseconds(500);
         ++i)
        std::this_thread::yield();
    EXPECT_FALSE(ended.load()) << "the same position stored again ended the wait";
    const auto moved_at = std::chrono::steady_clock::now();
    hl::mouse_move(window_, 8, 9);
    pump();
    mover_waiter.join();
    EXPECT_TRUE(moved && ended_at - moved_at < std::chrono::milliseconds(kLong / 2))
        << "the pump saw the pointer move";

    bool in_time = false;

    // Read again because the pointer has moved to (8, 9) since. With the old position the next
    // wait would end at once as moved, and the wake-up would not be tested.
    ASSERT_TRUE(GetCursorPos(&still));
    std::thread woken_waiter([&] { in_time = waits(still, moved); });
    while (hl::cursor_waiters() == 0)
        std::this_thread::yield();
    platform::wake_cursor_waiters();
    woken_waiter.join();
    EXPECT_TRUE(in_time && !moved) << "woken with the pointer still";
}

TEST_F(WindowTest, KeyStateFollowsTheKeysOfBothSides) {
    // A side key has to show under two codes at once, the common one and the one for its side,
    // which the last field holds. The flag picks the right-hand key.
    struct Row {
        UINT vk;
        bool right;
        int side;
    };
    for (const Row& row : {Row{VK_SHIFT, false, VK_LSHIFT}, Row{VK_SHIFT, true, VK_RSHIFT},
                           Row{VK_CONTROL, false, VK_LCONTROL}, Row{VK_CONTROL, true, VK_RCONTROL},
                           Row{VK_MENU, false, VK_LMENU}, Row{VK_MENU, true, VK_RMENU}}) {
        hl::key_down(row.vk, row.right);
        // GetKeyState follows the messages taken from the queue, so the key has to be pumped
        // before it is read. A key that is down reads as a negative number because the state sits
        // in the top bit of a 16-bit value.
        pump();
        EXPECT_LT(GetKeyState(static_cast<int>(row.vk)), 0) << row.side;
        EXPECT_LT(GetKeyState(row.side), 0) << row.side;
        EXPECT_LT(GetAsyncKeyState(static_cast<int>(row.vk)), 0) << row.side;
        hl::key_up(row.vk, row.right);
        pump();
        EXPECT_GE(GetKeyState(static_cast<int>(row.vk)), 0) << row.side;
        EXPECT_GE(GetKeyState(row.side), 0) << row.side;
    }
}

// ---- Activation and focus --------------------------------------------------------------------

TEST_F(WindowTest, ActivationAndDeactivationComeInTheSystemsOrder) {
    // The two orders are not mirror images: going off, the application notice comes after the
    // window's own messages, while coming on it is the first. Programs that stop sound or input on
    // these messages depend on that.
    hl::unfocus(window_);
    pump();
    std::vector<UINT> off;
    for (const Seen& s : g_seen)
        off.push_back(s.message);
    EXPECT_EQ(off, (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    g_seen.clear();
    hl::focus(window_);
    pump();
    std::vector<UINT> on;
    for (const Seen& s : g_seen) {
        // A repaint may follow the focus and says nothing about the order of activation, so it is
        // left out. The later look at g_seen[0] still finds the application notice, as paints wait
        // behind the other messages.
        if (s.message != WM_PAINT)
            on.push_back(s.message);
    }
    EXPECT_EQ(on, (std::vector<UINT>{WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(g_seen[0].wparam, WPARAM{TRUE});
    EXPECT_EQ(GetActiveWindow(), window_);
    EXPECT_EQ(GetFocus(), window_);
}

TEST_F(WindowTest, WindowSystemNoticesBecomeMessages) {
    // All five notices are injected before one pump, so they must arrive as separate messages in
    // the same order. Minimising reports a size of 0 by 0, and restoring reports 800 by 600 again,
    // which means the earlier size has to be remembered.
    hl::move(window_, 300, 310);
    hl::resize(window_, 800, 600);
    hl::minimise(window_);
    hl::restore(window_);
    hl::display_change(1280, 1024);
    pump();
    std::vector<Expected> seen;
    for (const Seen& s : g_seen) {
        if (s.message == WM_MOVE || s.message == WM_SIZE || s.message == WM_DISPLAYCHANGE) {
            seen.push_back(Expected{s.message, s.wparam, s.lparam});
        }
    }
    EXPECT_EQ(seen, (std::vector<Expected>{{WM_MOVE, 0, MAKELPARAM(300, 310)},
                                           {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
                                           {WM_SIZE, SIZE_MINIMIZED, 0},
                                           {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
                                           {WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024)}}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    // One monitor while the window system shows a screen, none when it shows none (no display).
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    platform::headless::set_screen_size(0, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 0);
    // Puts the screen back after the look at a system with no display. The window's rectangle is
    // not tied to it: left 300 plus width 800 gives the right edge 1100.
    platform::headless::set_screen_size(1280, 1024);
    RECT r{};
    GetWindowRect(window_, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.right, 1100);
}

// ---- Timers, quit, painting ------------------------------------------------------------------

TEST_F(WindowTest, TimersCoalesceAndWaitForAnEmptyQueue) {
    ASSERT_EQ(SetTimer(window_, 7, 100, nullptr), 7u);
    // Three periods of 100 pass in these 350 ms but give one WM_TIMER, as a timer holds a single
    // due mark and no count. The message posted afterwards still comes out first, because timers
    // are handed out when no queued message is left.
    Sleep(350);
    PostMessageW(window_, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u) << "a timer waits behind queued messages";
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "three periods, one message";
    // The next period runs from when the message was taken, at 350, and not from the last due time
    // at 300: nothing is there at 449, and at 450 the timer is due again.
    Sleep(99);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    Sleep(1);
    // Looking with PM_NOREMOVE must not use up the due mark, or the next line would find nothing.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "peeking leaves it";
    EXPECT_TRUE(KillTimer(window_, 7));
    Sleep(1000);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(KillTimer(window_, 7));
}

// A global because a timer procedure is a plain function pointer. The test sets it to 0 before
// use.
int g_timer_calls = 0;
void CALLBACK count_timer(HWND, UINT, UINT_PTR, DWORD) {
    ++g_timer_calls;
}

TEST_F(WindowTest, ATimerProcedureTakesItsMessagesAndGetMessageWaitsOnTheVirtualClock) {
    g_timer_calls = 0;
    // With no window the identifier asked for is ignored and the returned one has to be used to
    // stop the timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 40, count_timer);
    ASSERT_NE(id, 0u);
    const DWORD before = GetTickCount();
    MSG msg;
    // The queue is empty, so the call has to move the virtual clock to the time the timer is due,
    // 40 ms on, and then give its message. Dispatching that message calls count_timer, as no
    // window is there to receive it.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_GE(GetTickCount() - before, 40u);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_timer_calls, 1);
    KillTimer(nullptr, id);
}

// A wait for messages ends when a message of the kinds asked for can be taken, and only then
// (or at its time limit): a timer that falls due wakes it only when timers were asked for.
TEST_F(WindowTest, AWaitForMessagesEndsForTheKindsAskedFor) {
    struct Case {
        const char* name;
        bool post;      // a message is queued before the wait
        UINT timer_ms;  // 0: no timer
        DWORD wake_mask;
        DWORD answer;
        DWORD waited_ms;  // on the virtual clock
    };
    // The third row is the telling one: the timer is due at 40 ms, but with QS_TIMER taken out of
    // the mask the wait sleeps on to its limit of 200. The elapsed times can be compared exactly
    // because the clock is virtual.
    const Case cases[] = {
        {"a queued message", true, 0, QS_ALLINPUT, WAIT_OBJECT_0, 0},
        {"a timer, timers asked for", false, 40, QS_ALLINPUT, WAIT_OBJECT_0, 40},
        {"a timer, input only", false, 40, QS_ALLINPUT & ~QS_TIMER, WAIT_TIMEOUT, 200},
        {"nothing", false, 0, QS_ALLINPUT, WAIT_TIMEOUT, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.post)
            PostMessageW(window_, WM_USER, 0, 0);
        const UINT_PTR timer = c.timer_ms ? SetTimer(window_, 9, c.timer_ms, nullptr) : 0;
        const DWORD before = GetTickCount();
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, c.wake_mask), c.answer);
        EXPECT_EQ(GetTickCount() - before, c.waited_ms);
        if (timer)
            KillTimer(window_, timer);
        // The wait reports a message but does not take it, so the posted one is still queued.
        // Without this pump it would end the next row's wait at once.
        pump();
    }
    SetLastError(0);
    // One object is announced but no list of objects is given. The last error was set to 0 before,
    // so the value read next comes from this call.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED)
        << "no objects to wait for";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The back-end's wait looks at input that came before it too: a wait is one sleep there, and
// the window system's queue is read again only when that sleep found input.
TEST_F(WindowTest, AWaitForMessagesAsksTheBackEndAgainOnlyWhenItsSleepFoundInput) {
    // Counts how often the back-end's queue was read. On the virtual clock a needless read costs
    // no time, so the elapsed time alone could not show it.
    const std::uint64_t before = hl::input_polls();
    const DWORD start = GetTickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT & ~QS_TIMER), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 200u);
    EXPECT_EQ(hl::input_polls(), before) << "a quiet wait read the queue besides sleeping on it";

    hl::mouse_move(window_, 3, 4);  // came before the wait, not yet taken
    const DWORD moved = GetTickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT & ~QS_TIMER), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - moved, 0u);
    pump();
    EXPECT_EQ(input_seen().size(), 1u);
}

// The look at the messages right after a wait that found the window system quiet does not ask it
// again (the wait has just done so); input that comes in between is taken at the next look.
TEST_F(WindowTest, TheLookAfterAQuietWaitDoesNotAskTheBackEndAgain) {
    MSG msg;
    // Two rounds, because the rule has to hold again after each quiet wait and must not depend on
    // it being the first. The log is not cleared in between, so the expected number of moves is 1
    // and then 2, and the last part brings it to 3. The coordinates differ so that each is a real
    // move.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first quiet wait" : "a second one");
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT & ~QS_TIMER), WAIT_TIMEOUT);
        const std::uint64_t before = hl::input_polls();
        hl::mouse_move(window_, 3 + round, 4);  // just after the wait found nothing
        // Finds nothing though a move is already waiting: this look goes by the answer of the wait
        // just before it. The pump that follows makes the first look that reads the back-end
        // again.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(hl::input_polls(), before) << "the look after a quiet wait asked the back-end again";
        pump();
        EXPECT_GT(hl::input_polls(), before) << "the next looks ask it as before";
        EXPECT_EQ(input_seen().size(), static_cast<std::size_t>(round + 1)) << "the move is taken then";
    }
    // A wait that found input leaves the next look its own question.
    hl::mouse_move(window_, 9, 9);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT & ~QS_TIMER), WAIT_OBJECT_0);
    const std::uint64_t before = hl::input_polls();
    pump();
    EXPECT_GT(hl::input_polls(), before);
    EXPECT_EQ(input_seen().size(), 3u);
}

TEST_F(WindowTest, QuitComesAfterQueuedMessagesAndEndsGetMessage) {
    PostMessageW(window_, WM_USER, 1, 2);
    PostQuitMessage(3);
    MSG msg;
    // Asking for WM_QUIT by its number finds it even with another message queued, and PM_NOREMOVE
    // leaves it in place. An unfiltered read gives the queued message first, then answers FALSE
    // with the exit code 3 in wParam. That read uses the quit up, as the last check shows.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WindowTest, GetMessageWithNothingToComeFailsInsteadOfHanging) {
    MSG msg;
    // With no message, no timer and no input, nothing could ever move the virtual clock to an
    // event, so the call reports an error. The answer is -1, which is not zero: a message loop
    // that tests just for zero would go on running.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(WindowTest, PaintIsGeneratedUntilValidated) {
    InvalidateRect(window_, nullptr, TRUE);
    pump();
    // Were the region not validated, a paint would be made again at each look and the count would
    // run up to the pump's limit.
    EXPECT_EQ(count_of(WM_PAINT), 1) << "the default procedure validates";
    g_seen.clear();
    pump();
    EXPECT_EQ(count_of(WM_PAINT), 0);
}

// ---- Subclassing -----------------------------------------------------------------------------

WNDPROC g_previous = nullptr;
std::vector<std::string> g_order;

// Marks the one message under test and passes everything on, so the window keeps working as
// before. It calls through CallWindowProcW because what SetWindowLongPtrW returns need not be a
// directly callable address. g_previous has to hold the old procedure before a message gets here.
LRESULT CALLBACK first_in_line(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 5)
        g_order.push_back("new");
    return CallWindowProcW(g_previous, window, message, wparam, lparam);
}

TEST_F(WindowTest, ASubclassingProcedureSeesMessagesFirstAndReachesTheOldOne) {
    g_order.clear();
    // Stands for the old procedure. The answer 42 has to come back through both procedures to the
    // sender, which shows that the outer one returns what the inner one said.
    g_hook = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_USER + 5)
            return false;
        g_order.push_back("old");
        result = 42;
        return true;
    };
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&first_in_line)));
    EXPECT_EQ(g_previous, &recorder);
    EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&first_in_line));
    EXPECT_EQ(SendMessageW(window_, WM_USER + 5, 0, 0), 42);
    // The same message by the other road: sent, it calls the procedure at once; posted, it goes
    // through the queue and DispatchMessageW. Both must find the replaced procedure, hence two
    // pairs in the list.
    PostMessageW(window_, WM_USER + 5, 0, 0);
    pump();
    EXPECT_EQ(g_order, (std::vector<std::string>{"new", "old", "new", "old"}));
}

TEST_F(WindowTest, WindowDataAnswersThePreviousValue) {
    // The call returns the previous value, so a 0 may mean either a failure or that 0 was stored.
    // The last error tells them apart, and an old error must therefore be cleared on success; the
    // 123 shows that it is.
    SetLastError(123);
    EXPECT_EQ(SetWindowLongPtrW(window_, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a previous 0 is no failure";
    EXPECT_EQ(SetWindowLongPtrW(window_, GWLP_USERDATA, 78), 77);
    EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_USERDATA), 78);
    // Two failures that both answer 0 and differ in the error: an unknown index on a good window,
    // and a handle that belongs to no window.
    EXPECT_EQ(GetWindowLongPtrW(window_, 12345), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x999), GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// ---- Windows: creation, placement, failures --------------------------------------------------

TEST_F(WindowTest, ClientSizeAndPlacementFollowTheStyle) {
    const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPCHILDREN | WS_MINIMIZEBOX;
    RECT outer{0, 0, 800, 600};
    // Grows the wanted client area by the frame, so left and top are 0 or below and the size is
    // larger than 800 by 600. A window made with that size must then have exactly the wanted
    // client area.
    ASSERT_TRUE(AdjustWindowRect(&outer, style, FALSE));
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    EXPECT_GT(width, 800);
    EXPECT_GT(height, 600);
    WNDCLASSW wc{};
    wc.lpfnWndProc = recorder;
    wc.lpszClassName = L"MainWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The class was registered as MainWindow; window class names are compared without regard to
    // case.
    HWND w = CreateWindowExW(0, L"mainwindow", L"Game", style, 64, 64, width, height, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The client area starts inside the frame: outer.left is negative, so subtracting it moves the
    // origin right of 64 by the frame's width. The back-end's record holds this client origin, not
    // the corner of the frame.
    EXPECT_EQ(origin.x, 64 - outer.left);
    EXPECT_EQ(origin.y, 64 - outer.top);
    EXPECT_EQ(hl::window_record(w).client.left, origin.x);
    EXPECT_TRUE(hl::window_record(w).decorated);

    // SWP_NOSIZE means the two zeros are not taken as a size, so the width stays as it was.
    ASSERT_TRUE(SetWindowPos(w, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 10 + width);
    WINDOWPLACEMENT placement{};
    // The length has to be filled in before the call, as it tells which structure is passed.
    placement.length = sizeof(WINDOWPLACEMENT);
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWNORMAL));
    EXPECT_EQ(placement.rcNormalPosition.left, 10);

    ShowWindow(w, SW_SHOW);
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMINIMIZED));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);

    // The title is given as wide text and held by the back-end in UTF-8.
    ASSERT_TRUE(SetWindowTextW(w, L"Лавка"));
    EXPECT_EQ(hl::window_record(w).title, "Лавка");
}

TEST_F(WindowTest, ShowCommandsSetVisibilityMinimisingAndActivation) {
    HWND other = make_window(L"Other", 0, WS_POPUP);
    // The helper makes its windows visible, so this one is hidden first; the first row then really
    // has something to show while window_ stays active.
    ShowWindow(other, SW_HIDE);
    pump();
    struct Row {
        int command;
        bool visible;
        bool iconic;
        HWND active;  // after the messages are read
    };
    // The rows run in order, each starting from the state the one before left. SW_SHOWNOACTIVATE
    // and SW_SHOWNA leave the active window as it was, window_ in the first row and none in the
    // last. A minimised window still counts as visible, both for IsWindowVisible and in the
    // back-end's record.
    const Row rows[] = {
        {SW_SHOWNOACTIVATE, true, false, window_}, {SW_SHOW, true, false, other},
        {SW_MINIMIZE, true, true, nullptr},        {SW_RESTORE, true, false, other},
        {SW_HIDE, false, false, nullptr},          {SW_SHOWNA, true, false, nullptr},
    };
    for (const Row& row : rows) {
        ShowWindow(other, row.command);
        pump();
        EXPECT_EQ(IsWindowVisible(other) != FALSE, row.visible) << row.command;
        EXPECT_EQ(IsIconic(other) != FALSE, row.iconic) << row.command;
        EXPECT_EQ(GetActiveWindow(), row.active) << row.command;
        EXPECT_EQ(hl::window_record(other).visible, row.visible) << row.command;
    }
}

TEST_F(WindowTest, AFullScreenPopupIsMadeFullScreen) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = recorder;
    wc.lpszClassName = L"Full";
    RegisterClassW(&wc);
    // A popup at (0, 0) with exactly the size of the screen. Taking the size from the metrics, not
    // from fixed numbers, keeps the window covering the screen whatever size the back-end reports.
    HWND w = CreateWindowExW(WS_EX_TOPMOST, L"Full", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(hl::window_record(w).fullscreen);
    EXPECT_FALSE(hl::window_record(w).decorated);
}

// The program's icon goes to every top-level window, those made before and after it was given; a
// child window has no icon of its own. A refused icon changes nothing, and a reset forgets it.
TEST_F(WindowTest, TheProgramsIconGoesToEveryTopLevelWindow) {
    EXPECT_EQ(hl::window_record(window_).icon_width, 0) << "no icon before one is given";
    // Six values for an icon of 2 by 3. They include fully and partly transparent ones, so the
    // comparison would show any change made to the colours or the alpha on the way.
    const std::vector<std::uint32_t> icon = {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF, 0x11223344, 0};
    ASSERT_TRUE(platform::set_window_icon(2, 3, icon.data()));
    // Made after the icon was given, while window_ existed before, so the loop checks both the
    // windows already there and the new ones.
    HWND later = make_window(L"Later", 0);
    for (HWND w : {window_, later}) {
        EXPECT_EQ(hl::window_record(w).icon_width, 2);
        EXPECT_EQ(hl::window_record(w).icon_height, 3);
        EXPECT_EQ(hl::window_record(w).icon, icon);
    }
    HWND child = CreateWindowExW(0, L"Later", L"", WS_CHILD, 0, 0, 10, 10, later, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(hl::window_record(child).exists) << "a child window is no window of the back-end";

    const struct {
        int width, height;
        const std::uint32_t* pixels;
    } refused[] = {{0, 3, icon.data()}, {2, 0, icon.data()}, {257, 1, icon.data()}, {2, 3, nullptr}};
    // The icon holds just six pixels, so the row of 257 by 1 has to be refused by its size before
    // a pixel is read. After each refusal the old icon must still be in place.
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_FALSE(platform::set_window_icon(r.width, r.height, r.pixels)) << r.width << "x" << r.height;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(hl::window_record(window_).icon, icon);
    }

    // Destroys window_ as well, so its handle is not used after this; the check makes a window of
    // its own.
    hl::reset_window();
    EXPECT_EQ(hl::window_record(make_window(L"AfterReset", 0)).icon_width, 0) << "forgotten by the reset";
}

TEST_F(WindowTest, SystemMetricsAndWorkArea) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_TABLETPC), 0);
    // The work area is set apart from the screen size, so a call that merely answered the screen
    // would give 0 and 1080 here, not 100 and 700.
    hl::set_work_area(RECT{100, 0, 900, 700});
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.left, 100);
    EXPECT_EQ(area.bottom, 700);
    UINT hover = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0));
    // The time that HOVER_DEFAULT stands for, which the hover test relies on for its 199 and 1 ms
    // steps.
    EXPECT_EQ(hover, 400u);
    EXPECT_FALSE(SystemParametersInfoW(0x9999, 0, &hover, 0));
}

TEST_F(WindowTest, WindowFromPointTellsOurWindowFromOthers) {
    hl::mouse_move(window_, 10, 10);
    pump();
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(WindowFromPoint(cursor), window_);
    // After the leave the same point answers null, because the system has said that something else
    // is under the cursor there. Other points still go by rectangles: (150, 250) lies within the
    // window at (100, 200) of 640 by 480, and (5, 5) does not.
    hl::mouse_leave(window_);
    pump();
    EXPECT_EQ(WindowFromPoint(cursor), nullptr) << "the cursor is over another program's window";
    EXPECT_EQ(WindowFromPoint(POINT{150, 250}), window_);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);
}

TEST_F(WindowTest, CreationFailures) {
    struct Row {
        const char* what;
        std::function<HWND()> create;
        DWORD error;
    };
    // Static so that the lambda below can use it without a capture; a lambda with captures does
    // not convert to a window procedure.
    static bool refuse_create = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CREATE && refuse_create)
            return -1;
        return DefWindowProcW(w, m, wp, lp);
    };
    wc.lpszClassName = L"Refusing";
    ASSERT_NE(RegisterClassW(&wc), 0);
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    const auto make = [](const wchar_t* name) {
        return CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    const Row rows[] = {
        {"unknown class", [&] { return make(L"NoSuchClass"); }, ERROR_CANNOT_FIND_WND_CLASS},
        {"the system refuses",
         [&] {
             // Holds for one creation, so the row that follows is not touched by it.
             hl::fail_next_window();
             return make(L"Refusing");
         },
         ERROR_CREATE_FAILED},
        {"WM_CREATE answers -1",
         [&] {
             // The flag is up just around this creation. The answer -1 to WM_CREATE makes
             // CreateWindowExW take the window down again and return null.
             refuse_create = true;
             HWND w = make(L"Refusing");
             refuse_create = false;
             return w;
         },
         ERROR_CREATE_FAILED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.create(), nullptr) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
    // The fixture's window still uses this class. Refusing has no window left although three
    // creations were tried, which shows that the failed ones left nothing behind.
    EXPECT_FALSE(UnregisterClassW(L"Recorder", nullptr)) << "a class with windows stays";
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(UnregisterClassW(L"Refusing", nullptr)) << "no window of it survived";
}

// ---- Bad input -------------------------------------------------------------------------------

TEST_F(WindowTest, MessagesForDestroyedWindowsAreDropped) {
    HWND other = make_window(L"Other", 0);
    PostMessageW(other, WM_USER, 0, 0);
    PostMessageW(window_, WM_USER + 1, 0, 0);
    // Takes the window's queued message away with it. The message posted to window_ in the
    // meantime must stay, so the filtered read below finds that one and then nothing.
    ASSERT_TRUE(DestroyWindow(other));
    g_seen.clear();
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window_);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_FALSE(PostMessageW(other, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(other, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A message already taken from the queue before its window went. Dispatching it must do
    // nothing and answer 0, as a program may still hold one.
    const MSG stale{other, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageW(&stale), 0);
    EXPECT_FALSE(DestroyWindow(other));
    hl::mouse_move(other, 1, 1);  // input for a window that is gone
    pump();
    // The message for window_ was read but not dispatched, so an empty log shows that nothing
    // sent, posted or moved to the dead window reached the procedure.
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(WindowTest, AProcedureThatThrowsLeavesTheQueueUsable) {
    // Throws at two points: in the middle of a dispatch and in the middle of a destruction.
    // Everything else goes to the default procedure.
    g_hook = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) -> bool {
        if (message == WM_USER + 9 || message == WM_DESTROY)
            throw std::runtime_error("procedure failed");
        return false;
    };
    PostMessageW(window_, WM_USER + 9, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The exception passes through the dispatch to the caller. Posting and reading a message
    // afterwards shows that no lock or half-done state was left behind.
    EXPECT_THROW(DispatchMessageW(&msg), std::runtime_error);
    EXPECT_TRUE(PostMessageW(window_, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, window_, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // The throw from WM_DESTROY reaches the caller too, but the destruction has to be finished on
    // the way out, children included; otherwise a dead window could still be found by its handle.
    EXPECT_THROW(DestroyWindow(window_), std::runtime_error);
    EXPECT_FALSE(IsWindow(window_)) << "the window is gone even though its procedure threw";
    EXPECT_FALSE(IsWindow(child)) << "and its child with it";
    g_hook = nullptr;
}

// ---- Cursors ---------------------------------------------------------------------------------

TEST_F(WindowTest, SystemCursorsAndTheDisplayCounter) {
    for (LPCWSTR id : {IDC_ARROW, IDC_IBEAM, IDC_NO, IDC_SIZEALL, IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE,
                       IDC_SIZEWE, IDC_WAIT, IDC_HAND}) {
        HCURSOR c = LoadCursorW(nullptr, id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(LoadCursorW(nullptr, id), c) << "shared";
        SetCursor(c);
        // A system cursor's name is a small number stored in a pointer, so casting it back gives
        // the number the back-end reports.
        EXPECT_EQ(hl::cursor_system_id(), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)));
    }
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    CURSORINFO info{};
    info.cbSize = sizeof(CURSORINFO);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, CURSOR_SHOWING);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_FALSE(hl::cursor_visible()) << "a null cursor hides it";
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, 0u);
    SetCursor(arrow);
    // ShowCursor keeps a counter and answers its new value; the cursor shows while it is 0 or
    // more. It goes 0, -1, -2, -1, 0, so two hides need two shows, and at -1 on the way back the
    // cursor is still hidden.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(hl::cursor_visible());
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_FALSE(hl::cursor_visible());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(hl::cursor_visible());
}

TEST_F(WindowTest, TheClassCursorIsSetOverTheClientArea) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = recorder;
    wc.lpszClassName = L"Beam";
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    RegisterClassW(&wc);
    // Placed at x = 1000, clear of the fixture's window, which ends at 740. Nobody calls SetCursor
    // here: the move over the client area has to bring the class cursor up by itself.
    HWND w = CreateWindowExW(0, L"Beam", L"", WS_POPUP | WS_VISIBLE, 1000, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    hl::mouse_move(w, 5, 5);
    pump();
    EXPECT_EQ(GetCursor(), wc.hCursor);
    EXPECT_EQ(hl::cursor_system_id(), kCursorIBeam);
}

TEST(CursorMasks, AndXorMasksBecomeImageAndMaskBits) {
    struct Row {
        std::uint8_t and_bits, xor_bits, data, mask;
        const char* what;
    };
    // One byte holds eight pixels. The mask is the AND byte inverted, and the data is the inverse
    // of AND xor XOR. For the mixed row: 0xF0 xor 0x3C = 0xCC, inverted 0x33, and 0xF0 inverted is
    // 0x0F. The result is the bit layout SDL_CreateCursor takes.
    const Row rows[] = {
        {0x00, 0x00, 0xFF, 0xFF, "black"},       {0x00, 0xFF, 0x00, 0xFF, "white"},
        {0xFF, 0x00, 0x00, 0x00, "transparent"}, {0xFF, 0xFF, 0xFF, 0x00, "inverted"},
        {0xF0, 0x3C, 0x33, 0x0F, "mixed"},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> data, mask;
        platform::detail::monochrome_cursor_bits(&row.and_bits, &row.xor_bits, 1, data, mask);
        EXPECT_EQ(data[0], row.data) << row.what;
        EXPECT_EQ(mask[0], row.mask) << row.what;
    }
}

TEST_F(WindowTest, ACursorMadeFromMasksIsShownAndDestroyed) {
    // 32 rows of 32 bits make 32 * 4 bytes. AND 1 with XOR 0 leaves the screen as it is, so the
    // cursor starts out fully transparent.
    std::vector<std::uint8_t> and_mask(32 * 4, 0xFF), xor_mask(32 * 4, 0x00);
    // 0x7F clears the highest bit, which is the leftmost pixel of the first row; with XOR 0 that
    // pixel is black.
    and_mask[0] = 0x7F;  // one black pixel at the hot spot
    HCURSOR hand = CreateCursor(nullptr, 0, 0, 32, 32, and_mask.data(), xor_mask.data());
    ASSERT_NE(hand, nullptr);
    SetCursor(hand);
    EXPECT_TRUE(hl::cursor_visible());
    EXPECT_EQ(hl::cursor_system_id(), 0u);
    // Destroying the cursor in use has to take it out of use as well, so GetCursor must not go on
    // returning the dead handle. A second destruction of it is refused.
    EXPECT_TRUE(DestroyCursor(hand));
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_FALSE(DestroyCursor(hand));
    EXPECT_EQ(CreateCursor(nullptr, 40, 0, 32, 32, and_mask.data(), xor_mask.data()), nullptr)
        << "hot spot outside";
}

TEST_F(WindowTest, TheCaretIsRecorded) {
    EXPECT_FALSE(ShowCaret(window_)) << "no caret yet";
    ASSERT_TRUE(CreateCaret(window_, nullptr, 2, 16));
    ASSERT_TRUE(SetCaretPos(5, 6));
    ASSERT_TRUE(ShowCaret(window_));
    POINT at{};
    GetCaretPos(&at);
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(platform::detail::caret_shown_count(), 1);
    EXPECT_TRUE(DestroyCaret());
    EXPECT_EQ(platform::detail::caret_window(), nullptr);
}

// ---- Clipboard -------------------------------------------------------------------------------

HGLOBAL global_of(const void* bytes, std::size_t size) {
    // Movable memory, as the clipboard expects, so an address exists just between lock and unlock.
    // Once SetClipboardData succeeds the block belongs to the clipboard, and callers must not free
    // it.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

// Stops at the NUL or at the end of the block, whichever comes first, so it can read a block
// without a terminator.
std::string narrow_of(HGLOBAL h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
    return s;
}

// Reads up to the NUL with no limit, so it must be given a terminated block; the tests use it on
// the CF_UNICODETEXT the clipboard answers with.
std::wstring wide_of(HGLOBAL h) {
    const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h));
    std::wstring s(p);
    GlobalUnlock(h);
    return s;
}

TEST_F(WindowTest, CyrillicTextRoundTripsThroughTheClipboardForms) {
    const std::string cp1251 = platform::cp1251_from_wide(L"Привет, мир");
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    // The size includes the terminating NUL, which c_str() provides. Text given in this one form
    // is then read back below as Unicode and OEM text too, so the other forms are made from it.
    ASSERT_NE(SetClipboardData(CF_TEXT, global_of(cp1251.c_str(), cp1251.size() + 1)), nullptr);
    ASSERT_TRUE(CloseClipboard());
    // Read after the clipboard is closed: by then the text has reached the window system's
    // clipboard, in UTF-8.
    EXPECT_EQ(hl::system_clipboard(), "Привет, мир");

    ASSERT_TRUE(OpenClipboard(window_));
    EXPECT_EQ(narrow_of(GetClipboardData(CF_TEXT)), cp1251);
    EXPECT_EQ(wide_of(GetClipboardData(CF_UNICODETEXT)), L"Привет, мир");
    EXPECT_EQ(narrow_of(GetClipboardData(CF_OEMTEXT)), cp1251);
    const DWORD locale = *static_cast<const DWORD*>(GlobalLock(GetClipboardData(CF_LOCALE)));
    EXPECT_EQ(locale, 0x0419u);
    ASSERT_TRUE(CloseClipboard());

    // The last character has no place in code page 1251, so this text survives just when the
    // Unicode form is passed on without a detour through the narrow one.
    const std::wstring wide = L"Ёлка 🎄";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, global_of(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
    CloseClipboard();
    EXPECT_EQ(hl::system_clipboard(), "Ёлка 🎄");

    // The system's clipboard changes behind the program's back, so the next read must give the new
    // text and not the block stored by the program earlier.
    hl::set_system_clipboard("Щука");  // another program copies
    ASSERT_TRUE(OpenClipboard(window_));
    EXPECT_EQ(narrow_of(GetClipboardData(CF_TEXT)), platform::cp1251_from_wide(L"Щука"));
    CloseClipboard();
}

TEST_F(WindowTest, ClipboardMisuseFailsCleanly) {
    struct Row {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    };
    // Each lambda answers whether the misuse succeeded, so every row must give false. Where a row
    // closes the clipboard before returning, that successful close must leave the last error
    // alone, as the error is read after the lambda.
    const Row rows[] = {
        {"set while closed", [] { return SetClipboardData(CF_TEXT, GlobalAlloc(GHND, 4)) != nullptr; },
         ERROR_CLIPBOARD_NOT_OPEN},
        {"get while closed", [] { return GetClipboardData(CF_TEXT) != nullptr; }, ERROR_CLIPBOARD_NOT_OPEN},
        {"empty while closed", [] { return EmptyClipboard() != FALSE; }, ERROR_CLIPBOARD_NOT_OPEN},
        {"close while closed", [] { return CloseClipboard() != FALSE; }, ERROR_CLIPBOARD_NOT_OPEN},
        {"open twice",
         [] {
             OpenClipboard(nullptr);
             const bool second = OpenClipboard(nullptr) != FALSE;
             CloseClipboard();
             return second;
         },
         ERROR_ACCESS_DENIED},
        {"a freed handle",
         [] {
             HGLOBAL h = GlobalAlloc(GHND, 4);
             GlobalFree(h);
             OpenClipboard(nullptr);
             const bool set = SetClipboardData(CF_TEXT, h) != nullptr;
             CloseClipboard();
             return set;
         },
         ERROR_INVALID_HANDLE},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(row.call()) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
    }
}

TEST_F(WindowTest, UnterminatedClipboardTextIsReadOnlyToItsEnd) {
    const char bytes[3] = {'a', 'b', 'c'};  // no NUL: the reader must stop at the block's end
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, global_of(bytes, sizeof bytes));
    // Converting to wide text adds the terminator the source lacks, which is what lets wide_of
    // read the result.
    EXPECT_EQ(wide_of(GetClipboardData(CF_UNICODETEXT)), L"abc");
    CloseClipboard();
    EXPECT_EQ(hl::system_clipboard(), "abc");
}

// ---- Predefined controls --------------------------------------------------------------------

TEST_F(WindowTest, ControlsKeepTextTakeCharactersAndReportClicks) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // For a child window the menu argument carries the control's number, here 5; the parent gets
    // it back in WM_COMMAND, and GetDlgItem looks it up.
    HWND send = CreateWindowExA(0, "BUTTON", "Send Report", child | BS_DEFPUSHBUTTON, 8, 268, 188, 24,
                                window_, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    HWND note = CreateWindowExW(0, L"edit", L"", child | ES_MULTILINE, 8, 92, 384, 168, window_,
                                reinterpret_cast<HMENU>(6), nullptr, nullptr);
    HWND report = CreateWindowExW(0, L"EDIT", L"Отчёт", child | ES_READONLY, 8, 8, 384, 84, window_, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(send, nullptr);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(GetDlgItem(window_, 6), note);

    // The click is given in the parent's client coordinates. The button covers x from 8 to 196 and
    // y from 268 to 292, so (20, 270) has to be passed down to it. The controls run their own
    // procedures, not the recorder, so the log holds what the parent receives: the command and no
    // button press.
    hl::mouse_down(window_, hl::Button::left, 20, 270);
    hl::mouse_up(window_, hl::Button::left, 20, 270);
    pump();
    ASSERT_EQ(count_of(WM_COMMAND), 1);
    const auto command =
        std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.message == WM_COMMAND; });
    EXPECT_EQ(command->window, window_);
    // The low half is the control's number and the high half the notification; lparam names the
    // control that sent it.
    EXPECT_EQ(command->wparam, MAKEWPARAM(5, BN_CLICKED));
    EXPECT_EQ(command->lparam, reinterpret_cast<LPARAM>(send));
    EXPECT_EQ(count_of(WM_LBUTTONDOWN), 0) << "the click went to the button, not the window";

    hl::mouse_down(window_, hl::Button::left, 50, 100);  // into the note
    hl::mouse_up(window_, hl::Button::left, 50, 100);
    // Backspace takes away the exclamation mark and leaves two letters. Enter adds a line break of
    // two characters, as this control is multi-line, which makes 4 in all.
    hl::type_text("Ой!");
    hl::key_down(VK_BACK);
    hl::key_down(VK_RETURN);
    pump();
    EXPECT_EQ(GetFocus(), note);
    char text[16] = {};
    EXPECT_EQ(GetWindowTextA(note, text, sizeof text), 4);
    EXPECT_EQ(std::string(text), platform::cp1251_from_wide(L"Ой\r\n"));
    // A buffer of 2 holds one character and the terminating NUL, and the answer counts the
    // character alone.
    EXPECT_EQ(GetWindowTextA(note, text, 2), 1) << "cut to the buffer";

    SetFocus(report);
    hl::type_text("x");
    pump();
    wchar_t wide[16] = {};
    GetWindowTextW(report, wide, 16);
    EXPECT_EQ(std::wstring(wide), L"Отчёт") << "read-only";

    // A disabled control ignores both roads to a click, the message and the mouse. The mouse press
    // then goes to the parent, which is why the recorder sees one button press now and saw none
    // before.
    EnableWindow(send, FALSE);
    g_seen.clear();
    SendMessageW(send, BM_CLICK, 0, 0);
    hl::mouse_down(window_, hl::Button::left, 20, 270);
    hl::mouse_up(window_, hl::Button::left, 20, 270);
    pump();
    EXPECT_EQ(count_of(WM_COMMAND), 0) << "a disabled button reports nothing";
    EXPECT_EQ(count_of(WM_LBUTTONDOWN), 1);
}

// ---- Message boxes with an owner ------------------------------------------------------------

TEST_F(WindowTest, AMessageBoxTakesAWindowAsOwnerAndRefusesAStaleOne) {
    // Nobody is there to press a button, so the headless box answers by itself with IDOK.
    EXPECT_EQ(MessageBoxW(window_, L"Saved.", L"Varnwick", MB_OK), IDOK);
    HWND gone = make_window(L"Gone", 0);
    DestroyWindow(gone);
    // An owner already destroyed must be refused with the answer 0, which is none of the button
    // codes, so a caller can tell it from a choice.
    EXPECT_EQ(MessageBoxW(gone, L"Saved.", L"Varnwick", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// ---- Frames ----------------------------------------------------------------------------------

TEST_F(WindowTest, AFramePresentedToAWindowIsKeptHeadless) {
    const std::uint32_t pixels[4] = {1, 2, 3, 4};
    // The last number is the length of a row in bytes: 2 pixels of 4 bytes make 8. The later call
    // passes 4, less than a row needs, and must be refused.
    ASSERT_TRUE(platform::present_frame(window_, platform::FrameView{pixels, 2, 2, 8}));
    std::vector<std::uint32_t> kept;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::last_presented_frame(window_, kept, width, height));
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(platform::present_frame(window_, platform::FrameView{pixels, 2, 2, 4}));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
