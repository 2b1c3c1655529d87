/*
 * Finds a window by title on an X display and either measures it or asks it to close. Both
 * functions open their own connection, let detail::window_below search from the root window, and
 * close the connection before returning. No connection or window id is therefore kept between
 * calls.
 */
#include "x_top_windows.h"

#include <cstring>

// This file calls the X library itself: its macros stay.
#define XWINDOWS_KEEP_X_MACROS
#include "tests/support/x_windows.h"

namespace xwindows {

Size size_of_window_named(const char* display_name, const std::string& title) {
    Size size;
    Display* display = XOpenDisplay(display_name);
    if (!display)
        return size;
    if (const Window window =
            detail::window_below(display, DefaultRootWindow(display), title, Kind::any, 1)) {
        XWindowAttributes attributes;
        // Zero means the query failed, and size then keeps its -1 by -1.
        if (XGetWindowAttributes(display, window, &attributes)) {
            size.width = attributes.width;
            size.height = attributes.height;
        }
    }
    XCloseDisplay(display);
    return size;
}

bool close_window_named(const char* display_name, const std::string& title) {
    Display* display = XOpenDisplay(display_name);
    if (!display)
        return false;
    const Window window = detail::window_below(display, DefaultRootWindow(display), title, Kind::any, 1);
    if (window) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask makes the server deliver to the client that created the window.
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    // True means a window was found, not that it has closed.
    return window != 0;
}

}  // namespace xwindows
