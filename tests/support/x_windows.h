// Windows of an X display seen from outside the program that made them, for tests and benchmarks
// of a real window: a window found by its name (WM_NAME, or _NET_WM_NAME where a toolkit sets the
// name as UTF-8 only, as SDL's message box does), whether it is shown and is a dialog, and its
// picture as the X server holds it (the program under test does none of the reading).
// Include it after every other header: the X headers define macros (None, Bool, Status, True,
// False, Success, Always) that clash with other code, and they are taken back at its end (unless
// XWINDOWS_KEEP_X_MACROS is defined before it, for code that calls the X library itself).
//
//     const unsigned long box = xwindows::shown_window_named("Varnwick", xwindows::Kind::dialog);
//     const xwindows::Picture now = xwindows::window_picture(game_window);
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xwindows {

// A window's pixels, 0xRRGGBB, row by row; empty when the window could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
};

// Which windows a search takes.
enum class Kind {
    any,     // every window of the name, shown or not
    shown,   // windows of the name that are mapped and viewable
    dialog,  // shown windows of the name that say they are dialogs (_NET_WM_WINDOW_TYPE_DIALOG)
};

namespace detail {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// The display of that name (null: DISPLAY), closed when the handle goes.
inline DisplayHandle open_display(const char* name = nullptr) {
    return DisplayHandle(XOpenDisplay(name));
}

// Errors of a window's going away while it is looked at are answered as "nothing there", not by
// the library's default handler, which ends the process.
inline int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// Whether the window's name is `title`: its WM_NAME as the library reads it, else its
// _NET_WM_NAME (UTF-8).
inline bool window_has_name(Display* display, ::Window window, const std::string& title) {
    bool found = false;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        found = title == name;
        XFree(name);
    }
    if (found)
        return true;
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const ::Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        found = title == std::string(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return found;
}

// Whether the window says it is a dialog.
inline bool is_dialog(Display* display, ::Window window) {
    const ::Atom window_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const ::Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, window_type, 0, 16, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const ::Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == dialog;
        XFree(data);
    }
    return found;
}

inline bool is_shown(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The window of that name and kind at most `depth` levels below `parent` (a window manager's
// frame adds one), the topmost first; 0 when there is none.
inline unsigned long window_below(Display* display, ::Window parent, const std::string& title, Kind kind,
                                  int depth) {
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    unsigned long found = 0;
    // The children come bottom first.
    for (unsigned int i = count; i-- > 0 && !found;) {
        if (window_has_name(display, children[i], title) &&
            (kind == Kind::any || is_shown(display, children[i])) &&
            (kind != Kind::dialog || is_dialog(display, children[i])))
            found = children[i];
        else if (depth > 0)
            found = window_below(display, children[i], title, kind, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace detail

// The window of that name and kind on the display `display` (null: DISPLAY), the topmost first; 0
// when there is none or the display cannot be opened.
inline unsigned long window_named(const std::string& title, Kind kind = Kind::any,
                                  const char* display = nullptr) {
    const detail::DisplayHandle handle = detail::open_display(display);
    if (!handle)
        return 0;
    const auto old_handler = XSetErrorHandler(detail::ignore_x_error);
    const unsigned long found =
        detail::window_below(handle.get(), DefaultRootWindow(handle.get()), title, kind, 1);
    XSync(handle.get(), False);
    XSetErrorHandler(old_handler);
    return found;
}

// The window's picture as the X server holds it now (empty when it is not shown or went away).
inline Picture window_picture(unsigned long window, const char* display = nullptr) {
    Picture picture;
    const detail::DisplayHandle handle = detail::open_display(display);
    if (!handle || window == 0)
        return picture;
    const auto old_handler = XSetErrorHandler(detail::ignore_x_error);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(handle.get(), window, &attributes) && attributes.map_state == IsViewable)
        image = XGetImage(handle.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    XSync(handle.get(), False);
    XSetErrorHandler(old_handler);
    if (!image)
        return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return picture;
}

}  // namespace xwindows

#ifndef XWINDOWS_KEEP_X_MACROS
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#endif
