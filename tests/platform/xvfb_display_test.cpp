// The private X server of the tests and benchmarks that need a real display
// (tests/support/xvfb_display.h): a program connecting at any moment reaches it, also just after
// the last client before it left, which is when a program a test starts often gets there (the
// test's look at a window opens and closes a connection of its own).
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/x_windows.h"

namespace {

// The X library's False, None and Success, whose macros x_windows.h takes back.
constexpr int kXFalse = 0;
constexpr Atom kNoAtom = 0;
constexpr int kXSuccess = 0;

// A mark on the root window: a server that resets when its last client leaves drops it, and
// refuses the clients that come while it resets.
constexpr char kMark[] = "VARNWICK_TEST_MARK";

// Puts `value` as the mark on the root window of DISPLAY and leaves; false when the display
// cannot be opened.
bool leave_mark(const std::string& value) {
    const auto display = xwindows::detail::open_display();
    if (!display)
        return false;
    const Atom mark = XInternAtom(display.get(), kMark, kXFalse);
    XChangeProperty(display.get(), DefaultRootWindow(display.get()), mark, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    XSync(display.get(), kXFalse);
    return true;
}

// The mark on the root window of DISPLAY, "" when there is none; `opened` says whether the display
// could be opened.
std::string read_mark(bool& opened) {
    const auto display = xwindows::detail::open_display();
    opened = display != nullptr;
    if (!opened)
        return {};
    const Atom mark = XInternAtom(display.get(), kMark, 1);  // only if it exists
    if (mark == kNoAtom)
        return {};
    Atom type = kNoAtom;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), mark, 0, 256, kXFalse, XA_STRING,
                           &type, &format, &count, &after, &data) == kXSuccess &&
        data != nullptr) {
        value.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data)
        XFree(data);
    return value;
}

// Each round a client leaves a mark and goes, the only client, and the next one comes at once
// and reads it: a server that reset in between refused the newcomer or lost the mark. The rounds
// make it sure: the newcomer may come before the server has seen the last one go.
TEST(XvfbDisplay, AClientJustAfterTheLastOneLeftReachesTheServerAsItWas) {
    test_support::XvfbDisplay x;
    if (!x.started())
        GTEST_SKIP() << x.reason();
    for (int round = 0; round < 8; ++round) {
        const std::string value = "round " + std::to_string(round);
        ASSERT_TRUE(leave_mark(value)) << "round " << round << ": the server took no first client";
        bool opened = false;
        const std::string found = read_mark(opened);
        ASSERT_TRUE(opened) << "round " << round
                            << ": the server refused a client that came just after its last one left";
        ASSERT_EQ(found, value) << "round " << round
                                << ": the server dropped its root window's properties when its last "
                                   "client left (it reset)";
    }
}

}  // namespace
