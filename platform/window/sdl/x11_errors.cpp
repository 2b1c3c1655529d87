// The guard over the X error handler (x11_errors.h). libX11 and SDL are the ones already loaded;
// their functions are found by name, as the rest of the driver reaches SDL.

#include "platform/window/sdl/x11_errors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/shared_library.h"
#include "platform/types.h"

namespace platform::detail {

namespace {

constexpr char kX11Library[] = "libX11.so.6";
constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";
// The destroyed windows remembered: an error comes back within a round trip of its request, long
// before a player has switched the screen mode this many times.
constexpr std::size_t kRememberedWindows = 64;

using ErrorHandler = int (*)(Display*, XErrorEvent*);

struct Guard {
    std::mutex mutex;
    std::deque<unsigned long> destroyed;
    ErrorHandler previous = nullptr;
    SDL_bool (*window_info)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
    bool installed = false;
};

Guard& guard() {
    static Guard g;
    return g;
}

int on_x_error(Display* display, XErrorEvent* error) {
    Guard& g = guard();
    if (error->error_code == BadWindow) {
        bool ours = false;
        {
            const std::lock_guard hold(g.mutex);
            ours = std::find(g.destroyed.begin(), g.destroyed.end(), error->resourceid) != g.destroyed.end();
        }
        if (ours) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "X request %u named window 0x%lx, destroyed already: the error is ignored",
                          static_cast<unsigned>(error->request_code), error->resourceid);
            diagnostic(text);
            return 0;
        }
    }
    return g.previous ? g.previous(display, error) : 0;
}

}  // namespace

bool x11_guard_destroyed_windows() {
    Guard& g = guard();
    if (g.installed)
        return true;
    static SharedLibrary x11(kX11Library);
    static SharedLibrary sdl(kSdlLibrary);
    ErrorHandler (*set_handler)(ErrorHandler) = nullptr;
    if (!x11.find("XSetErrorHandler", set_handler) || !sdl.find("SDL_GetWindowWMInfo", g.window_info))
        return false;
    g.previous = set_handler(on_x_error);
    g.installed = true;
    return true;
}

void x11_note_window_destroyed(SDL_Window* window) {
    Guard& g = guard();
    if (!g.installed || window == nullptr)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g.window_info(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    const std::lock_guard hold(g.mutex);
    g.destroyed.push_back(info.info.x11.window);
    if (g.destroyed.size() > kRememberedWindows)
        g.destroyed.pop_front();
}

}  // namespace platform::detail
