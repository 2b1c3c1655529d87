#include "x_top_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

namespace xwindows {

namespace {

bool window_has_name(Display* display, Window window, const std::string& title) {
    bool found = false;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        found = title == name;
        XFree(name);
    }
    if (found)
        return true;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        found = title == std::string(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return found;
}

// The window of that name at most two levels below `parent` (a window manager's frame adds one).
Window named_window_below(Display* display, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (window_has_name(display, children[i], title))
            found = children[i];
        else if (depth > 0)
            found = named_window_below(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

Size size_of_window_named(const char* display_name, const std::string& title) {
    Size size;
    Display* display = XOpenDisplay(display_name);
    if (!display)
        return size;
    if (const Window window = named_window_below(display, DefaultRootWindow(display), title, 1)) {
        XWindowAttributes attributes;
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
    const Window window = named_window_below(display, DefaultRootWindow(display), title, 1);
    if (window) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool add_font_folder(const char* display_name, const std::string& folder) {
    Display* display = XOpenDisplay(display_name);
    if (!display)
        return false;
    int count = 0;
    char** old_path = XGetFontPath(display, &count);
    std::vector<char*> path(old_path, old_path + count);
    std::string added = folder;
    path.push_back(added.data());
    static bool failed;
    failed = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    XSetFontPath(display, path.data(), static_cast<int>(path.size()));
    XSync(display, False);
    XSetErrorHandler(previous);
    if (old_path)
        XFreeFontPath(old_path);
    XCloseDisplay(display);
    return !failed;
}

}  // namespace xwindows
