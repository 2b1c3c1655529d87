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
    XCloseDisplay(connection->display);
    delete connection;
}

bool has_xtest(Connection* connection) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(connection->display, &event, &error, &major, &minor) != 0;
}

void move_pointer(Connection* connection, int x, int y) {
    XTestFakeMotionEvent(connection->display, 0, x, y, CurrentTime);
    XFlush(connection->display);
}

void warp_pointer(Connection* connection, int x, int y) {
    Display* d = connection->display;
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XFlush(d);
}

void type_letter_a(Connection* connection) {
    const KeyCode a = XKeysymToKeycode(connection->display, XK_a);
    XTestFakeKeyEvent(connection->display, a, True, CurrentTime);
    XTestFakeKeyEvent(connection->display, a, False, CurrentTime);
    XFlush(connection->display);
}

std::vector<std::uint32_t> window_pixels(Connection* connection, unsigned long window, int width,
                                         int height) {
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(connection->display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

unsigned long first_sdl_window() {
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Window* sdl = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.window;
    }
    return 0;
}

}  // namespace xtest
