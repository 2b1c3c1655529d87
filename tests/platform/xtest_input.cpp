/*
 * Drives a real X server for tests: fakes pointer, button and key input, reads pixels back and
 * looks up windows. The Connection from open carries the display to the other calls until close
 * frees it. The two SDL lookups take no Connection, since they read this process's SDL windows;
 * the ids they return fit the functions that take a window. Input functions end in XFlush, which
 * sends requests without waiting for the server to process them.
 */
#include "xtest_input.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace xtest {

struct Connection {
    Display* display;
};

Connection* open(const char* display) {
    Display* d = XOpenDisplay(display);
    return d ? new Connection{d} : nullptr;
}

void close(Connection* connection) {
    if (!connection)
        return;
    // The display goes first, because its pointer is read from the Connection deleted next.
    XCloseDisplay(connection->display);
    delete connection;
}

bool has_xtest(Connection* connection) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(connection->display, &event, &error, &major, &minor) != 0;
}

void move_pointer(Connection* connection, int x, int y) {
    // The last XTest argument is a delay in milliseconds; CurrentTime is 0, so the event is not
    // delayed.
    XTestFakeMotionEvent(connection->display, 0, x, y, CurrentTime);
    XFlush(connection->display);
}

void warp_pointer(Connection* connection, int x, int y) {
    Display* d = connection->display;
    // With the root window as destination, x and y are absolute screen coordinates.
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XFlush(d);
}

void type_letter_a(Connection* connection) {
    const KeyCode a = XKeysymToKeycode(connection->display, XK_a);
    XTestFakeKeyEvent(connection->display, a, True, CurrentTime);
    // Without this release the server would regard the key as still held.
    XTestFakeKeyEvent(connection->display, a, False, CurrentTime);
    XFlush(connection->display);
}

void key_return(Connection* connection, bool down) {
    const KeyCode key = XKeysymToKeycode(connection->display, XK_Return);
    XTestFakeKeyEvent(connection->display, key, down ? True : False, CurrentTime);
    XFlush(connection->display);
}

namespace {

// The pixels (0x00RRGGBB, rows top down) of a part of a drawable; empty when the server gives none.
std::vector<std::uint32_t> drawable_pixels(Display* d, Drawable drawable, int x, int y, int width,
                                           int height) {
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(d, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Pixel (column, row) lands at index row * width + column: with width 4, column 1 of row 2 is
    // element 9. The mask clears the bits above the 24 colour bits.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return pixels;
}

}  // namespace

std::vector<std::uint32_t> window_pixels(Connection* connection, unsigned long window, int width,
                                         int height) {
    return drawable_pixels(connection->display, window, 0, 0, width, height);
}

void click_left(Connection* connection) {
    XTestFakeButtonEvent(connection->display, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection->display, 1, False, CurrentTime);
    XFlush(connection->display);
}

bool pointer_position(Connection* connection, int& x, int& y) {
    Display* d = connection->display;
    Window root = 0, child = 0;
    int window_x = 0, window_y = 0;
    unsigned mask = 0;
    // The root-relative position goes into x and y; the window-relative one is discarded.
    return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &window_x, &window_y, &mask) != 0;
}

std::vector<std::uint32_t> screen_pixels(Connection* connection, int x, int y, int width, int height) {
    Display* d = connection->display;
    return drawable_pixels(d, DefaultRootWindow(d), x, y, width, height);
}

unsigned long first_sdl_window() {
    // SDL numbers windows from 1 upwards, so the lowest id from 1 to 15 with an X11 window wins.
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Window* sdl = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.window;
    }
    return 0;
}

unsigned long newest_sdl_window() {
    // Later windows get higher ids, so counting down from 1024 meets the latest one first.
    for (Uint32 id = 1024; id > 0; --id) {
        SDL_Window* sdl = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.window;
    }
    return 0;
}

bool top_level_window_exists(Connection* connection, unsigned long window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection->display, DefaultRootWindow(connection->display), &root, &parent, &children,
                    &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i)
        found = found || children[i] == window;
    // Xlib allocates the child list, and the caller must free it; it is null when there are no
    // children.
    if (children)
        XFree(children);
    return found;
}

bool send_event_and_wait(Connection* connection, unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 8;
    XSendEvent(connection->display, window, False, NoEventMask, &event);
    // XSync waits until the server has processed the request, so an error from it reaches the
    // handler before the return.
    XSync(connection->display, False);
    return true;
}

}  // namespace xtest
