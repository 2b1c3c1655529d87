// The SDL window driver: one SDL window per top-level window, input through SDL's event queue
// (converted in sdl_events.cpp), frames copied into the window's surface (the cheapest way to show
// a frame drawn in memory: under X it goes out as one shared-memory image; where a window has no
// surface, into a streaming texture of its renderer instead), system and monochrome cursors,
// mouse capture and the UTF-8 clipboard. A scaled window (set_scale) is resizable and shows each
// frame scaled by the nearest pixel into the largest area with the frame's aspect that fits, with
// black bars; its pointer input is mapped back to client coordinates by the same map
// (scaling_internal.h), and its own resizes are not reported, only the new client point a pointer
// standing over it shows then: the client area stays the program's.
// Stand-ins: a full-screen window is SDL's "fullscreen desktop" (no display mode change); a window
// is shown without activation only as far as the window manager honours SDL's hint; the window
// frame is the window manager's, so the outer rectangle the program sees is the client area grown
// by a fixed frame. The program's icon is handed to the window manager with each window. Without a
// display it does not start (every window then fails), and says whether none is named or the one
// named cannot be reached: SDL's stand-in drivers that show nothing are taken only when the user
// names them. Whether a key is up on the keyboard, whatever window has it, is asked of the X
// server under X11 (x11_keyboard.h); under another video driver nothing tells, and a key let go
// of for no window is taken for one still held. Under X11 an X error that names a window of ours
// destroyed already is recorded and let pass (x11_errors.h). Every call into SDL's video goes
// through the window-system gate (driver.h), which a message box closes while SDL forks the box's
// process.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/present.h"
#include "platform/sdl/library.h"
#include "platform/signals.h"
#include "platform/types.h"
#include "platform/window/driver.h"
#include "platform/window/scaling_internal.h"
#include "platform/window/sdl/sdl_events.h"
#include "platform/window/sdl/x11_errors.h"
#include "platform/window/sdl/x11_keyboard.h"

namespace platform::detail {

// Forgets what a window was last shown (present.cpp), so that the next frame is shown whole.
void forget_presented_frame(HWND window);

namespace {

struct Native {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    bool surface_refused = false;          // the window has no surface: its frames go through the renderer
    bool surface_shown = false;            // a frame was shown through the surface
    SDL_Surface* shown_surface = nullptr;  // the window surface the last whole frame went to
    int client_width = 0;                  // the client area the program sees
    int client_height = 0;
    int scale = 0;         // 0: the native window is the client area; else set_scale's factor
    int native_width = 0;  // a scaled window's size, as its input events have it
    int native_height = 0;
    SDL_Surface* scratch = nullptr;  // a frame scaled for a window surface of another pixel format
    int shown_width = 0;             // the sizes of the surface and the frame a scaled window showed
    int shown_height = 0;
    int frame_width = 0;
    int frame_height = 0;
};

// Why no window can show, from the environment's display variables (null or empty when unset):
// none names a display, or those named cannot be reached (a server that is not running, or that
// refuses the connection).
std::string no_display_reason(const char* x_display, const char* wayland_display) {
    std::vector<std::string> named;
    if (x_display && *x_display)
        named.push_back(std::string("the display ") + x_display + " that DISPLAY names");
    if (wayland_display && *wayland_display)
        named.push_back(std::string("the display ") + wayland_display + " that WAYLAND_DISPLAY names");
    std::string reason;
    if (named.empty())
        reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY names one";
    else if (named.size() == 1)
        reason = "no display: " + named[0] + " cannot be reached";
    else
        reason = "no display: neither " + named[0] + " nor " + named[1] + " can be reached";
    return reason + " (--headless plays without a window)";
}

SDL_SystemCursor system_cursor_of(unsigned id) {
    switch (id) {
        case kCursorIBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case kCursorWait:
            return SDL_SYSTEM_CURSOR_WAIT;
        case kCursorSizeNWSE:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case kCursorSizeNESW:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case kCursorSizeWE:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case kCursorSizeNS:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case kCursorSizeAll:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case kCursorNo:
            return SDL_SYSTEM_CURSOR_NO;
        case kCursorHand:
            return SDL_SYSTEM_CURSOR_HAND;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

class SdlWindowDriver final : public WindowDriver {
public:
    SdlWindowDriver() {
        const WindowSystemGate::Use use(window_system_gate());
        if (!sdl_library()) {
            // As a program linked with the library says it: the library's name and the reason.
            log_and_stderr(("no window system: " + sdl_library_error()).c_str());
            return;
        }
        ready_ = sdl().InitSubSystem(SDL_INIT_VIDEO) == 0;
        std::string reason = ready_ ? std::string() : std::string(sdl().GetError());
        if (ready_ && !shows_windows()) {
            // SDL falls back on a driver that shows nothing when no display it knows opens: either
            // none is named, or the one named cannot be reached.
            sdl().QuitSubSystem(SDL_INIT_VIDEO);
            ready_ = false;
            reason = no_display_reason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        }
        if (!ready_) {
            // The player's answer to a game that does not start: said where a terminal shows it.
            const std::string text = "no window system: " + reason;
            log_and_stderr(text.c_str());
            return;
        }
        sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A window's surface is the system's own frame buffer (under X a shared-memory image),
        // not a texture of an OpenGL renderer standing in for one: the frame is drawn in memory
        // already, and without a graphics card OpenGL draws it a second time in software.
        sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl().StartTextInput();
        // A late X error about a window of ours already destroyed must not end the program.
        if (const char* video = sdl().GetCurrentVideoDriver(); video && std::string(video) == "x11")
            x11_guard_destroyed_windows();
        // A stop asked for by a signal ends a wait for input at once: an event of no meaning
        // here wakes it (SDL takes events pushed by any thread).
        set_stop_waker([] {
            // Waking a wait sends the window system an event: a call into it like the others.
            const WindowSystemGate::Use use(window_system_gate());
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            sdl().PushEvent(&wake);
        });
    }

    ~SdlWindowDriver() override {
        const WindowSystemGate::Use use(window_system_gate());
        set_stop_waker({});
        for (auto& [handle, native] : natives_)
            release(native);
        for (auto& [shape, cursor] : cursors_)
            sdl().FreeCursor(cursor);
        if (ready_)
            sdl().QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* name() const override { return "sdl"; }

    bool create_window(const NativeWindowSpec& spec) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return false;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (!spec.decorated)
            flags |= SDL_WINDOW_BORDERLESS;
        if (spec.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (spec.topmost)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        SDL_Window* window =
            sdl().CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.width > 0 ? spec.width : 1,
                               spec.height > 0 ? spec.height : 1, flags);
        if (!window) {
            const std::string text = std::string("cannot make a window: ") + sdl().GetError();
            diagnostic(text.c_str());
            return false;
        }
        Native native;
        native.window = window;
        native.client_width = spec.width;
        native.client_height = spec.height;
        natives_[spec.window] = native;
        ids_[sdl().GetWindowID(window)] = spec.window;
        return true;
    }

    void destroy_window(HWND window) override {
        const WindowSystemGate::Use use(window_system_gate());
        auto found = natives_.find(window);
        if (found == natives_.end())
            return;
        ids_.erase(sdl().GetWindowID(found->second.window));
        release(found->second);
        natives_.erase(found);
    }

    void set_title(HWND window, const std::string& utf8) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (Native* n = find(window))
            sdl().SetWindowTitle(n->window, utf8.c_str());
    }

    void set_icon(HWND window, const IconImage& icon) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n)
            return;
        // SDL copies the pixels into the window manager's property; the surface only lends them.
        SDL_Surface* surface =
            sdl().CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.argb.data()), icon.width,
                                                 icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return;
        sdl().SetWindowIcon(n->window, surface);
        sdl().FreeSurface(surface);
    }

    void set_client_rect(HWND window, int x, int y, int width, int height) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n)
            return;
        sdl().SetWindowPosition(n->window, x, y);
        const bool resized = width != n->client_width || height != n->client_height;
        n->client_width = width;
        n->client_height = height;
        if (n->scale > 0) {
            // A scaled window keeps the size its user gave it while the program only moves it.
            if (resized)
                size_scaled(*n);
            return;
        }
        sdl().SetWindowSize(n->window, width > 0 ? width : 1, height > 0 ? height : 1);
    }

    bool set_scale(HWND window, int scale) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n || scale < 1)
            return false;
        n->scale = scale;
        sdl().SetWindowResizable(n->window, SDL_TRUE);
        sdl().SetWindowMinimumSize(n->window, std::max(n->client_width, 1), std::max(n->client_height, 1));
        size_scaled(*n);
        forget_presented_frame(window);
        return true;
    }

    void show(HWND window, NativeShow how) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n)
            return;
        switch (how) {
            case NativeShow::hide:
                sdl().HideWindow(n->window);
                break;
            case NativeShow::show:
                sdl().SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
                sdl().ShowWindow(n->window);
                break;
            case NativeShow::show_inactive:
                sdl().SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
                sdl().ShowWindow(n->window);
                break;
            case NativeShow::minimise:
                sdl().MinimizeWindow(n->window);
                break;
            case NativeShow::maximise:
                sdl().MaximizeWindow(n->window);
                break;
            case NativeShow::restore:
                sdl().RestoreWindow(n->window);
                break;
        }
    }

    // Raises the window and asks for the keyboard focus directly as well, so that activation also
    // works where no window manager hands it out.
    void activate(HWND window) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n)
            return;
        sdl().RaiseWindow(n->window);
        if (sdl().GetWindowFlags(n->window) & SDL_WINDOW_SHOWN)
            sdl().SetWindowInputFocus(n->window);
    }

    void poll(std::vector<InputEvent>& events) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return;
        const auto window_of = [this](Uint32 id) -> HWND {
            auto found = ids_.find(id);
            return found == ids_.end() ? nullptr : found->second;
        };
        SDL_Event event;
        while (sdl().PollEvent(&event)) {
            // A window painted through its surface shows the surface again once it is uncovered,
            // whether or not the program draws a new frame.
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                if (Native* exposed = find(window_of(event.window.windowID));
                    exposed && exposed->surface_shown)
                    sdl().UpdateWindowSurface(exposed->window);
            const std::size_t first = events.size();
            neutral_from_sdl(event, window_of, events);
            const std::size_t last = events.size();
            for (std::size_t i = first; i < last; ++i)
                if (to_client(events[i]))
                    pointer_over_rescaled(events[i].window, events);
        }
    }

    // SDL knows only the keys of its own windows: under X11 the server says. Elsewhere nothing
    // tells, and a key is taken for held.
    bool key_up_now(UINT vk) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return false;
        const char* driver = sdl().GetCurrentVideoDriver();
        return driver && std::string(driver) == "x11" && x11_keyboard_key(vk) == KeyboardKey::up;
    }

    Waited wait(DWORD ms) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return Waited::never;
        // SDL takes what the window system has sent before it sleeps.
        return sdl().WaitEventTimeout(nullptr, ms == INFINITE ? 10 : static_cast<int>(ms)) ? Waited::input
                                                                                           : Waited::timeout;
    }

    bool present(HWND window, const FrameView& frame, const RECT& area) override {
        const WindowSystemGate::Use use(window_system_gate());
        Native* n = find(window);
        if (!n)
            return false;
        if (!n->surface_refused &&
            (n->scale > 0 ? present_scaled(*n, frame, area) : present_to_surface(*n, frame, area)))
            return true;
        if (!n->renderer) {
            n->renderer = sdl().CreateRenderer(n->window, -1, 0);
            if (!n->renderer)
                n->renderer = sdl().CreateRenderer(n->window, -1, SDL_RENDERER_SOFTWARE);
            if (!n->renderer)
                return false;
        }
        if (!n->texture || n->texture_width != frame.width || n->texture_height != frame.height) {
            if (n->texture)
                sdl().DestroyTexture(n->texture);
            n->texture = sdl().CreateTexture(n->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             frame.width, frame.height);
            if (!n->texture)
                return false;
            n->texture_width = frame.width;
            n->texture_height = frame.height;
        }
        if (sdl().UpdateTexture(n->texture, nullptr, frame.pixels, frame.pitch) != 0)
            return false;
        sdl().SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
        sdl().RenderClear(n->renderer);
        if (n->scale > 0) {
            int width = 0, height = 0;
            sdl().GetRendererOutputSize(n->renderer, &width, &height);
            const RECT drawn = scaled_view(frame.width, frame.height, width, height).drawn;
            const SDL_Rect to{static_cast<int>(drawn.left), static_cast<int>(drawn.top),
                              static_cast<int>(drawn.right - drawn.left),
                              static_cast<int>(drawn.bottom - drawn.top)};
            sdl().RenderCopy(n->renderer, n->texture, nullptr, &to);
        } else {
            sdl().RenderCopy(n->renderer, n->texture, nullptr, nullptr);
        }
        sdl().RenderPresent(n->renderer);
        return true;
    }

    void screen_size(int& width, int& height) override {
        const WindowSystemGate::Use use(window_system_gate());
        SDL_DisplayMode mode;
        if (ready_ && sdl().GetDesktopDisplayMode(0, &mode) == 0) {
            width = mode.w;
            height = mode.h;
        } else {
            width = 0;
            height = 0;
        }
    }

    RECT work_area() override {
        const WindowSystemGate::Use use(window_system_gate());
        SDL_Rect area;
        if (ready_ && sdl().GetDisplayUsableBounds(0, &area) == 0) {
            return RECT{area.x, area.y, area.x + area.w, area.y + area.h};
        }
        int width = 0;
        int height = 0;
        screen_size(width, height);
        return RECT{0, 0, width, height};
    }

    void set_cursor(const CursorShape* shape) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return;
        if (!shape) {
            sdl().ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = cursors_[shape];
        if (!cursor) {
            cursor = shape->system_id
                         ? sdl().CreateSystemCursor(system_cursor_of(shape->system_id))
                         : sdl().CreateCursor(shape->data.data(), shape->mask.data(), shape->width,
                                              shape->height, shape->hot_x, shape->hot_y);
        }
        if (cursor)
            sdl().SetCursor(cursor);
        sdl().ShowCursor(SDL_ENABLE);
    }

    void forget_cursor(const CursorShape* shape) override {
        const WindowSystemGate::Use use(window_system_gate());
        auto found = cursors_.find(shape);
        if (found == cursors_.end())
            return;
        if (found->second)
            sdl().FreeCursor(found->second);
        cursors_.erase(found);
    }

    bool capture_mouse(bool on) override {
        const WindowSystemGate::Use use(window_system_gate());
        return ready_ && sdl().CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0;
    }

    bool pointer_position(int& screen_x, int& screen_y) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return false;
        // Over one of the program's windows SDL keeps the position of every motion event; the
        // global query may answer only where the last button was pressed (an X server that sends
        // no raw motion events, as Xvfb), which would leave the drawn cursor behind.
        if (SDL_Window* over = sdl().GetMouseFocus()) {
            int x = 0, y = 0, left = 0, top = 0;
            sdl().GetMouseState(&x, &y);
            sdl().GetWindowPosition(over, &left, &top);
            if (const Native* n = scaled_native(over)) {
                const POINT client = client_point(view_of(*n), x, y);
                x = client.x;
                y = client.y;
            }
            screen_x = left + x;
            screen_y = top + y;
            return true;
        }
        sdl().GetGlobalMouseState(&screen_x, &screen_y);
        return true;
    }

    bool warp_mouse(int screen_x, int screen_y) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return false;
        // A point in a scaled window's client area goes to the pixel that shows it.
        for (auto& [handle, n] : natives_) {
            int left = 0, top = 0;
            sdl().GetWindowPosition(n.window, &left, &top);
            const int x = screen_x - left, y = screen_y - top;
            if (n.scale > 0 && x >= 0 && y >= 0 && x < n.client_width && y < n.client_height) {
                const POINT native = native_point(view_of(n), x, y);
                return sdl().WarpMouseGlobal(left + native.x, top + native.y) == 0;
            }
        }
        return sdl().WarpMouseGlobal(screen_x, screen_y) == 0;
    }

    void* native_handle(HWND window) override {
        Native* n = find(window);
        return n ? n->window : nullptr;
    }

    bool set_clipboard(const std::string& utf8) override {
        const WindowSystemGate::Use use(window_system_gate());
        return ready_ && sdl().SetClipboardText(utf8.c_str()) == 0;
    }

    bool get_clipboard(std::string& utf8) override {
        const WindowSystemGate::Use use(window_system_gate());
        if (!ready_)
            return false;
        char* text = sdl().GetClipboardText();
        if (!text)
            return false;
        utf8 = text;
        sdl().free(text);
        return true;
    }

private:
    // Whether SDL's video driver puts windows on a screen. Without a display SDL falls back to
    // drivers that only pretend to ("offscreen", "dummy"): a game would run there unseen and
    // never end, so they count only when the user names them (SDL_VIDEODRIVER).
    static bool shows_windows() {
        const char* driver = sdl().GetCurrentVideoDriver();
        if (!driver)
            return false;
        const std::string name = driver;
        if (name != "offscreen" && name != "dummy")
            return true;
        const char* asked = sdl().GetHint(SDL_HINT_VIDEODRIVER);
        return asked && std::string(asked).find(name) != std::string::npos;
    }

    // The frame copied into the window's surface (stretched when the window's size differs, as
    // full screen does) and shown. False when the window has no surface; it is then never asked
    // again.
    static bool present_to_surface(Native& n, const FrameView& frame, const RECT& area) {
        SDL_Surface* target = sdl().GetWindowSurface(n.window);
        if (!target) {
            n.surface_refused = true;
            return false;
        }
        SDL_Surface* source =
            sdl().CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels), frame.width,
                                                 frame.height, 32, frame.pitch, SDL_PIXELFORMAT_RGB888);
        if (!source)
            return false;
        sdl().SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        // A part only onto the surface that shows the frame before, at the frame's size.
        SDL_Rect part{static_cast<int>(area.left), static_cast<int>(area.top),
                      static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top)};
        const bool whole = target != n.shown_surface || target->w != frame.width ||
                           target->h != frame.height || !n.surface_shown ||
                           (part.w == frame.width && part.h == frame.height);
        int copied = 0;
        if (!whole) {
            SDL_Rect to = part;
            copied = sdl().UpperBlit(source, &part, target, &to);
        } else {
            n.shown_surface = target;
            copied = target->w == frame.width && target->h == frame.height
                         ? sdl().UpperBlit(source, nullptr, target, nullptr)
                         : sdl().UpperBlitScaled(source, nullptr, target, nullptr);
        }
        sdl().FreeSurface(source);
        n.surface_shown = copied == 0 && (whole ? sdl().UpdateWindowSurface(n.window)
                                                : sdl().UpdateWindowSurfaceRects(n.window, &part, 1)) == 0;
        return n.surface_shown;
    }

    // The scaled window's native surface: the frame scaled into it (into a scratch surface first
    // when the window's pixels are not the frame's format), the bars black on a whole frame.
    static bool present_scaled(Native& n, const FrameView& frame, const RECT& area) {
        SDL_Surface* target = sdl().GetWindowSurface(n.window);
        if (!target) {
            n.surface_refused = true;
            return false;
        }
        const ScaledView view = scaled_view(frame.width, frame.height, target->w, target->h);
        // A part only onto the surface that shows the frame before, at the sizes it had then.
        const bool whole =
            target != n.shown_surface || !n.surface_shown || target->w != n.shown_width ||
            target->h != n.shown_height || frame.width != n.frame_width || frame.height != n.frame_height ||
            (area.left <= 0 && area.top <= 0 && area.right >= frame.width && area.bottom >= frame.height);
        const RECT client_area = whole ? RECT{0, 0, frame.width, frame.height} : area;
        const bool direct =
            target->format->BytesPerPixel == 4 && (target->format->format == SDL_PIXELFORMAT_RGB888 ||
                                                   target->format->format == SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* canvas = target;
        if (!direct) {
            if (!n.scratch || n.scratch->w != target->w || n.scratch->h != target->h) {
                if (n.scratch)
                    sdl().FreeSurface(n.scratch);
                n.scratch =
                    sdl().CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
                if (!n.scratch)
                    return false;
            }
            canvas = n.scratch;
        }
        if (SDL_MUSTLOCK(canvas) && sdl().LockSurface(canvas) != 0)
            return false;
        if (whole)
            fill_bars(canvas, view);
        scale_frame(view, frame, client_area, static_cast<std::uint32_t*>(canvas->pixels), canvas->pitch);
        if (SDL_MUSTLOCK(canvas))
            sdl().UnlockSurface(canvas);
        const RECT shown = whole ? RECT{0, 0, target->w, target->h} : native_area(view, area);
        SDL_Rect rect{static_cast<int>(shown.left), static_cast<int>(shown.top),
                      static_cast<int>(shown.right - shown.left), static_cast<int>(shown.bottom - shown.top)};
        if (!direct && sdl().UpperBlit(canvas, &rect, target, &rect) != 0)
            return false;
        n.shown_surface = target;
        n.shown_width = target->w;
        n.shown_height = target->h;
        n.frame_width = frame.width;
        n.frame_height = frame.height;
        n.surface_shown = (whole ? sdl().UpdateWindowSurface(n.window)
                                 : sdl().UpdateWindowSurfaceRects(n.window, &rect, 1)) == 0;
        return n.surface_shown;
    }

    // Black where the picture is not (the surface is locked).
    static void fill_bars(SDL_Surface* canvas, const ScaledView& view) {
        const int w = canvas->w, h = canvas->h;
        const RECT& d = view.drawn;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(canvas->pixels) +
                                                         static_cast<std::ptrdiff_t>(y) * canvas->pitch);
            if (y < d.top || y >= d.bottom) {
                std::fill(row, row + w, 0u);
                continue;
            }
            std::fill(row, row + std::clamp<int>(d.left, 0, w), 0u);
            std::fill(row + std::clamp<int>(d.right, 0, w), row + w, 0u);
        }
    }

    // The native window of a scaled window made `scale` times its client area.
    static void size_scaled(Native& n) {
        const int width = std::max(n.client_width, 1) * n.scale;
        const int height = std::max(n.client_height, 1) * n.scale;
        sdl().SetWindowSize(n.window, width, height);
        sdl().GetWindowSize(n.window, &n.native_width, &n.native_height);
    }

    static ScaledView view_of(const Native& n) {
        return scaled_view(n.client_width, n.client_height, n.native_width, n.native_height);
    }

    const Native* scaled_native(SDL_Window* window) const {
        for (const auto& [handle, n] : natives_)
            if (n.window == window)
                return n.scale > 0 ? &n : nullptr;
        return nullptr;
    }

    // A scaled window's input in client coordinates: pointer positions through the map, its own
    // resizes kept here (the next frame is shown whole at the new size, and the window is
    // painted again). True when the map changed (a resize).
    bool to_client(InputEvent& e) {
        Native* n = find(e.window);
        if (!n || n->scale == 0)
            return false;
        switch (e.kind) {
            case InputEvent::Kind::mouse_move:
            case InputEvent::Kind::button_down:
            case InputEvent::Kind::button_up:
            case InputEvent::Kind::wheel:
            case InputEvent::Kind::file_dropped: {
                const POINT client = client_point(view_of(*n), e.x, e.y);
                e.x = client.x;
                e.y = client.y;
                return false;
            }
            case InputEvent::Kind::resized:
                n->native_width = e.width;
                n->native_height = e.height;
                forget_presented_frame(e.window);
                e.kind = InputEvent::Kind::exposed;
                return true;
            default:
                return false;
        }
    }

    // A pointer that stands over a window whose picture changed its scale now points at another
    // client point: a move there is reported, as the window system reports a window moving under
    // a still pointer, so that whatever follows the pointer (a drawn cursor, its trail) leaves the
    // old place at once instead of at the pointer's next move.
    void pointer_over_rescaled(HWND window, std::vector<InputEvent>& events) {
        const Native* n = find(window);
        if (!n || sdl().GetMouseFocus() != n->window)
            return;
        InputEvent move;
        move.kind = InputEvent::Kind::mouse_move;
        move.window = window;
        sdl().GetMouseState(&move.x, &move.y);
        const POINT client = client_point(view_of(*n), move.x, move.y);
        move.x = client.x;
        move.y = client.y;
        events.push_back(move);
    }

    Native* find(HWND window) {
        auto found = natives_.find(window);
        return found == natives_.end() ? nullptr : &found->second;
    }

    static void release(Native& native) {
        if (native.scratch)
            sdl().FreeSurface(native.scratch);
        if (native.texture)
            sdl().DestroyTexture(native.texture);
        if (native.renderer)
            sdl().DestroyRenderer(native.renderer);
        if (native.window) {
            x11_note_window_destroyed(native.window);
            sdl().DestroyWindow(native.window);
        }
        native = Native{};
    }

    bool ready_ = false;
    std::map<HWND, Native> natives_;
    std::map<Uint32, HWND> ids_;
    std::map<const CursorShape*, SDL_Cursor*> cursors_;
};

}  // namespace

std::unique_ptr<WindowDriver> make_sdl_window_driver() {
    return std::make_unique<SdlWindowDriver>();
}

}  // namespace platform::detail
