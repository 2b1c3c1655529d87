// The text of a message box laid out within the screen: the wrapping of long lines, and the SDL
// box on a real X server staying narrower than the game's window with a long line of text.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/messagebox.h"
#include "platform/messagebox/driver.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "tests/support/program_progress.h"
#include "tests/support/sdl_backend.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_display.h"
#include "x_top_windows.h"

namespace {

using platform::detail::wrap_message_text;

// What the game says when its per-user folder takes no files: one line of 180 characters.
const std::string kReadOnlyHome =
    "Varnwick cannot keep anything in /home/player/.local/share/Ostravel42/Varnwick/ostravel42 (Read-only "
    "file system): the players, their progress and the settings of this session are lost when it ends.";

std::vector<std::string> message_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t line_characters(const std::string& line) {
    std::size_t count = 0;
    for (char c : line)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(MessageBoxText, LongLinesBreakAtSpacesPathsAfterTheirSeparators) {
    const struct {
        const char* text;
        std::size_t columns;
        const char* wrapped;
    } cases[] = {
        {"Saved.", 20, "Saved."},
        {"", 20, ""},
        {"The shop is closed for the night, come back tomorrow", 20,
         "The shop is closed\nfor the night, come\nback tomorrow"},
        // The text's own breaks stay (CR LF too); runs of spaces become one.
        {"First line\r\nsecond   line\n\nafter a gap", 20, "First line\nsecond line\n\nafter a gap"},
        // A word longer than a line: after its last separator that fits, else at the column.
        {"in /home/player/.local/share/Varnwick now", 16, "in\n/home/player/\n.local/share/\nVarnwick now"},
        {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        // Characters, not bytes: six two-byte letters fit a line of six.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9", 6,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        {"no wrapping at all", 0, "no wrapping at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap_message_text(c.text, c.columns), c.wrapped) << c.text;

    // Nothing of the text is lost: the same words, in the same order, on lines of 60 at most.
    const std::string wrapped = wrap_message_text(kReadOnlyHome, 60);
    std::string joined;
    for (const std::string& line : message_lines(wrapped)) {
        EXPECT_LE(line_characters(line), 60u) << line;
        joined += joined.empty() || joined.back() == '/' ? line : " " + line;
    }
    EXPECT_EQ(joined, kReadOnlyHome);
    EXPECT_GE(message_lines(wrapped).size(), 3u);
}

// SDL's own box is as wide as its longest line: with the long line broken into lines, the box
// the game shows over its 800-pixel window fits inside it (unwrapped it was wider than a
// 1024-pixel screen) and is taller than a box of one line. Where the server's fonts give SDL no
// text widths the box keeps its least width, and its height still tells the lines. The boxes run
// on this thread, as the game's do; another thread closes each as a window manager's close
// button does, and the box answers its closing answer.
// The forks this process has made, counted by a fork handler: asked while SDL forks its box's
// process, it allocates nothing (a thread inside the memory allocator at the fork would leave it
// locked in the child, which allocates as it opens its window).
std::atomic<int> g_forks{0};
int forks_so_far() {
    static const bool counting = pthread_atfork(
                                     nullptr, [] { ++g_forks; }, nullptr) == 0;
    (void)counting;
    return g_forks.load();
}

// This process's child processes (SDL shows its box on X from a child it forks).
std::set<long> child_processes() {
    std::set<long> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        long pid = 0;
        while (list >> pid)
            children.insert(pid);
    }
    return children;
}

TEST(MessageBoxText, TheSdlBoxWithALongLineFitsTheGamesWindow) {
    // SDL draws its box with the server's own fonts, which a bare Xvfb lacks: a system font is on
    // the server's font path, as a desktop's fonts are.
    test_support::TempFolder fonts("varnwick-box-fonts");
    if (const test_support::Missing missing = test_support::make_font_folder(fonts.path()))
        return missing.report();
    test_support::XvfbDisplay server(fonts.path() + ",built-ins");
    if (!server.started())
        return server.missing().report();
    const std::string display = std::getenv("DISPLAY");
    test_support::SdlBackend sdl;
    ASSERT_TRUE(sdl.chosen());
    const std::string caption = "Varnwick read-only home";

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MessageBoxOwner";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND window = CreateWindowExW(0, L"MessageBoxOwner", L"Varnwick", WS_POPUP, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();
    ShowWindow(window, SW_SHOW);

    // The box's window size while it shows, and its answer.
    const auto show = [&](const std::string& text, int& answer) {
        std::atomic<bool> answered{false}, gave_up{false};
        xwindows::Size size;
        const std::set<long> before = child_processes();
        const int forks_before = forks_so_far();
        // The wall-clock limit of the wait for the fork, worked out before it (the wait allocates
        // nothing): the test's own time.
        const auto fork_due =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                std::min(test_support::test_time_left(), test_support::kWaitWallSeconds)));
        std::thread closer([&] {
            // The box appears once SDL has laid it out, and is closed until it answers (a request
            // that comes before the box reads its events is lost). A box that never comes or
            // never goes is given up by the time its process had (tests/support/program_progress.h),
            // however loaded the machine: the stop request then ends the box's wait, so that the
            // test fails instead of hanging.
            while (!answered && g_forks.load() == forks_before && std::chrono::steady_clock::now() < fork_due)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pid_t box_process = 0;
            for (long child : child_processes())
                if (!before.count(child))
                    box_process = static_cast<pid_t>(child);
            bool going = !answered && box_process > 0;
            test_support::ProgramProgress progress(box_process, 60, "the box to show");
            while (going && !answered && size.width < 0) {
                going = progress.wait_a_moment(20);
                size = xwindows::size_of_window_named(display.c_str(), caption);
            }
            progress.waiting_for("the box to close");
            progress.restart();
            while (going && !answered) {
                xwindows::close_window_named(display.c_str(), caption);
                going = progress.wait_a_moment();
            }
            if (!answered && box_process > 0 && progress.why() == "the program ended") {
                // The box's process has ended: its answer comes.
                test_support::ProgramProgress self(getpid(), 60, "the box's answer");
                while (!answered && self.wait_a_moment(20)) {
                }
            }
            if (!answered) {
                gave_up = true;
                platform::request_stop();
            }
        });
        answer = MessageBoxA(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        answered = true;
        closer.join();
        if (gave_up) {
            platform::take_stop_request();
            ADD_FAILURE() << "the box " << (size.width < 0 ? "never showed" : "did not close") << " on "
                          << display;
        }
        return size;
    };
    int answer = 0;
    const xwindows::Size one_line = show("Saved.", answer);
    const xwindows::Size size = show(kReadOnlyHome, answer);
    EXPECT_TRUE(DestroyWindow(window));
    UnregisterClassW(L"MessageBoxOwner", nullptr);

    ASSERT_GT(one_line.height, 0) << "no message box window appeared";
    ASSERT_GT(size.width, 0) << "no message box window appeared";
    EXPECT_LE(size.width, 800) << "the box is wider than the game's window";
    // Three lines or more: taller than the one-line box by two lines of text at least (a line
    // is more than 10 pixels high in any font that reads).
    EXPECT_GE(size.height, one_line.height + 2 * 10) << "the long line was not broken";
    EXPECT_EQ(answer, IDOK) << "a lone OK is also the closing answer";
}

}  // namespace
