// The top-level windows of an X display as a window manager sees them, for tests of windows that
// the program under test does not hand out (a message box of the toolkit). Kept apart from the
// test sources because the X headers define macros (None, Bool, Status) that clash with GoogleTest.
#pragma once

#include <string>

namespace xwindows {

struct Size {
    int width = -1;
    int height = -1;
};

// The size of the first window below the root whose name (WM_NAME or _NET_WM_NAME) is `title`;
// -1 by -1 when there is none or the display cannot be opened.
Size size_of_window_named(const char* display, const std::string& title);

// Asks the window of that name to close, as a window manager's close button does
// (WM_DELETE_WINDOW); false when there is no such window.
bool close_window_named(const char* display, const std::string& title);

}  // namespace xwindows
