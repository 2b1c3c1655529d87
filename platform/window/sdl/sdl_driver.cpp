// The SDL window driver: one SDL window per top-level window, input through SDL's event queue
// (converted in sdl_events.cpp), frames copied into the window's surface (the cheapest way to show
// a frame drawn in memory: under X it goes out as one shared-memory image; where a window has no
// surface, into a streaming texture of its renderer instead), system and monochrome cursors,
// mouse capture and the UTF-8 clipboard.
// Stand-ins: a full-screen window is SDL's "fullscreen desktop" (no display mode change); a window
// is shown without activation only as far as the window manager honours SDL's hint; the window
// frame is the window manager's, so the outer rectangle the program sees is the client area grown
// by a fixed frame. Omits window icons (the desktop entry supplies the picture).

#include <SDL.h>

#include <cstdint>
#include <map>

#include "platform/present.h"
#include "platform/signals.h"
#include "platform/types.h"
#include "platform/window/driver.h"
#include "platform/window/sdl/sdl_events.h"

namespace platform::detail {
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
};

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
        ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ready_) {
            const std::string text = std::string("no window system: ") + SDL_GetError();
            diagnostic(text.c_str());
            return;
        }
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A window's surface is the system's own frame buffer (under X a shared-memory image),
        // not a texture of an OpenGL renderer standing in for one: the frame is drawn in memory
        // already, and without a graphics card OpenGL draws it a second time in software.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_StartTextInput();
        // A stop asked for by a signal ends a wait for input at once: an event of no meaning
        // here wakes it (SDL takes events pushed by any thread).
        set_stop_waker([] {
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);
        });
    }

    ~SdlWindowDriver() override {
        set_stop_waker({});
        for (auto& [handle, native] : natives_)
            release(native);
        for (auto& [shape, cursor] : cursors_)
            SDL_FreeCursor(cursor);
        if (ready_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* name() const override { return "sdl"; }

    bool create_window(const NativeWindowSpec& spec) override {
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
            SDL_CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.width > 0 ? spec.width : 1,
                             spec.height > 0 ? spec.height : 1, flags);
        if (!window) {
            const std::string text = std::string("cannot make a window: ") + SDL_GetError();
            diagnostic(text.c_str());
            return false;
        }
        Native native;
        native.window = window;
        natives_[spec.window] = native;
        ids_[SDL_GetWindowID(window)] = spec.window;
        return true;
    }

    void destroy_window(HWND window) override {
        auto found = natives_.find(window);
        if (found == natives_.end())
            return;
        ids_.erase(SDL_GetWindowID(found->second.window));
        release(found->second);
        natives_.erase(found);
    }

    void set_title(HWND window, const std::string& utf8) override {
        if (Native* n = find(window))
            SDL_SetWindowTitle(n->window, utf8.c_str());
    }

    void set_client_rect(HWND window, int x, int y, int width, int height) override {
        Native* n = find(window);
        if (!n)
            return;
        SDL_SetWindowPosition(n->window, x, y);
        SDL_SetWindowSize(n->window, width > 0 ? width : 1, height > 0 ? height : 1);
    }

    void show(HWND window, NativeShow how) override {
        Native* n = find(window);
        if (!n)
            return;
        switch (how) {
            case NativeShow::hide:
                SDL_HideWindow(n->window);
                break;
            case NativeShow::show:
                SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
                SDL_ShowWindow(n->window);
                break;
            case NativeShow::show_inactive:
                SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
                SDL_ShowWindow(n->window);
                break;
            case NativeShow::minimise:
                SDL_MinimizeWindow(n->window);
                break;
            case NativeShow::maximise:
                SDL_MaximizeWindow(n->window);
                break;
            case NativeShow::restore:
                SDL_RestoreWindow(n->window);
                break;
        }
    }

    // Raises the window and asks for the keyboard focus directly as well, so that activation also
    // works where no window manager hands it out.
    void activate(HWND window) override {
        Native* n = find(window);
        if (!n)
            return;
        SDL_RaiseWindow(n->window);
        if (SDL_GetWindowFlags(n->window) & SDL_WINDOW_SHOWN)
            SDL_SetWindowInputFocus(n->window);
    }

    void poll(std::vector<InputEvent>& events) override {
        if (!ready_)
            return;
        const auto window_of = [this](Uint32 id) -> HWND {
            auto found = ids_.find(id);
            return found == ids_.end() ? nullptr : found->second;
        };
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // A window painted through its surface shows the surface again once it is uncovered,
            // whether or not the program draws a new frame.
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                if (Native* exposed = find(window_of(event.window.windowID));
                    exposed && exposed->surface_shown)
                    SDL_UpdateWindowSurface(exposed->window);
            neutral_from_sdl(event, window_of, events);
        }
    }

    bool wait(DWORD ms) override {
        if (!ready_)
            return false;
        SDL_WaitEventTimeout(nullptr, ms == INFINITE ? 10 : static_cast<int>(ms));
        return true;
    }

    bool present(HWND window, const FrameView& frame, const RECT& area) override {
        Native* n = find(window);
        if (!n)
            return false;
        if (!n->surface_refused && present_to_surface(*n, frame, area))
            return true;
        if (!n->renderer) {
            n->renderer = SDL_CreateRenderer(n->window, -1, 0);
            if (!n->renderer)
                n->renderer = SDL_CreateRenderer(n->window, -1, SDL_RENDERER_SOFTWARE);
            if (!n->renderer)
                return false;
        }
        if (!n->texture || n->texture_width != frame.width || n->texture_height != frame.height) {
            if (n->texture)
                SDL_DestroyTexture(n->texture);
            n->texture = SDL_CreateTexture(n->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           frame.width, frame.height);
            if (!n->texture)
                return false;
            n->texture_width = frame.width;
            n->texture_height = frame.height;
        }
        if (SDL_UpdateTexture(n->texture, nullptr, frame.pixels, frame.pitch) != 0)
            return false;
        SDL_RenderClear(n->renderer);
        SDL_RenderCopy(n->renderer, n->texture, nullptr, nullptr);
        SDL_RenderPresent(n->renderer);
        return true;
    }

    void screen_size(int& width, int& height) override {
        SDL_DisplayMode mode;
        if (ready_ && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            width = mode.w;
            height = mode.h;
        } else {
            width = 0;
            height = 0;
        }
    }

    RECT work_area() override {
        SDL_Rect area;
        if (ready_ && SDL_GetDisplayUsableBounds(0, &area) == 0) {
            return RECT{area.x, area.y, area.x + area.w, area.y + area.h};
        }
        int width = 0;
        int height = 0;
        screen_size(width, height);
        return RECT{0, 0, width, height};
    }

    void set_cursor(const CursorShape* shape) override {
        if (!ready_)
            return;
        if (!shape) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = cursors_[shape];
        if (!cursor) {
            cursor = shape->system_id ? SDL_CreateSystemCursor(system_cursor_of(shape->system_id))
                                      : SDL_CreateCursor(shape->data.data(), shape->mask.data(), shape->width,
                                                         shape->height, shape->hot_x, shape->hot_y);
        }
        if (cursor)
            SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void forget_cursor(const CursorShape* shape) override {
        auto found = cursors_.find(shape);
        if (found == cursors_.end())
            return;
        if (found->second)
            SDL_FreeCursor(found->second);
        cursors_.erase(found);
    }

    bool capture_mouse(bool on) override {
        return ready_ && SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0;
    }

    bool pointer_position(int& screen_x, int& screen_y) override {
        if (!ready_)
            return false;
        // Over one of the program's windows SDL keeps the position of every motion event; the
        // global query may answer only where the last button was pressed (an X server that sends
        // no raw motion events, as Xvfb), which would leave the drawn cursor behind.
        if (SDL_Window* over = SDL_GetMouseFocus()) {
            int x = 0, y = 0, left = 0, top = 0;
            SDL_GetMouseState(&x, &y);
            SDL_GetWindowPosition(over, &left, &top);
            screen_x = left + x;
            screen_y = top + y;
            return true;
        }
        SDL_GetGlobalMouseState(&screen_x, &screen_y);
        return true;
    }

    bool warp_mouse(int screen_x, int screen_y) override {
        return ready_ && SDL_WarpMouseGlobal(screen_x, screen_y) == 0;
    }

    void* native_handle(HWND window) override {
        Native* n = find(window);
        return n ? n->window : nullptr;
    }

    bool set_clipboard(const std::string& utf8) override {
        return ready_ && SDL_SetClipboardText(utf8.c_str()) == 0;
    }

    bool get_clipboard(std::string& utf8) override {
        if (!ready_)
            return false;
        char* text = SDL_GetClipboardText();
        if (!text)
            return false;
        utf8 = text;
        SDL_free(text);
        return true;
    }

private:
    // The frame copied into the window's surface (stretched when the window's size differs, as
    // full screen does) and shown. False when the window has no surface; it is then never asked
    // again.
    static bool present_to_surface(Native& n, const FrameView& frame, const RECT& area) {
        SDL_Surface* target = SDL_GetWindowSurface(n.window);
        if (!target) {
            n.surface_refused = true;
            return false;
        }
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels), frame.width,
                                               frame.height, 32, frame.pitch, SDL_PIXELFORMAT_RGB888);
        if (!source)
            return false;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        // A part only onto the surface that shows the frame before, at the frame's size.
        SDL_Rect part{static_cast<int>(area.left), static_cast<int>(area.top),
                      static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top)};
        const bool whole = target != n.shown_surface || target->w != frame.width ||
                           target->h != frame.height || !n.surface_shown ||
                           (part.w == frame.width && part.h == frame.height);
        int copied = 0;
        if (!whole) {
            SDL_Rect to = part;
            copied = SDL_BlitSurface(source, &part, target, &to);
        } else {
            n.shown_surface = target;
            copied = target->w == frame.width && target->h == frame.height
                         ? SDL_BlitSurface(source, nullptr, target, nullptr)
                         : SDL_BlitScaled(source, nullptr, target, nullptr);
        }
        SDL_FreeSurface(source);
        n.surface_shown = copied == 0 && (whole ? SDL_UpdateWindowSurface(n.window)
                                                : SDL_UpdateWindowSurfaceRects(n.window, &part, 1)) == 0;
        return n.surface_shown;
    }

    Native* find(HWND window) {
        auto found = natives_.find(window);
        return found == natives_.end() ? nullptr : &found->second;
    }

    static void release(Native& native) {
        if (native.texture)
            SDL_DestroyTexture(native.texture);
        if (native.renderer)
            SDL_DestroyRenderer(native.renderer);
        if (native.window)
            SDL_DestroyWindow(native.window);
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
