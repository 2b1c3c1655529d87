// The property window's SDL driver: one SDL window with a software surface. It sees the window's
// events through an event watch, whoever pumps SDL's queue, and reports those of its own window.
// Supports everything the interface asks; omits nothing.
#include <SDL.h>

#include <memory>
#include <string>

#include "framework/property_wnd/driver.h"

namespace ostra::prop_wnd::detail {
namespace {

// Keeps one SDL window and turns its SDL events into WindowEvents calls. open() sets window_ and
// events_ and registers the watch; close() undoes all three, so a non-null window_ is what counts
// as open and most methods do nothing without it. SDL calls watch(), which hands each event to
// handle_() on the object given at registration. The events receiver is only borrowed and must
// live until close().
class SdlDriver final : public WindowDriver {
public:
    ~SdlDriver() override { close(); }

    bool open(const std::string& title, int width, int height, WindowEvents& events) override {
        if (window_)
            return true;
        // Video that the program has already started is used as it is; close() leaves the
        // subsystem running.
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_HIDDEN);
        if (!window_)
            return false;
        events_ = &events;
        // SDL keeps the raw this pointer from here on, so the object must not go away before
        // close() removes the watch.
        SDL_AddEventWatch(&SdlDriver::watch, this);
        return true;
    }
    void close() override {
        if (!window_)
            return;
        // The watch goes first, because destroying a window can itself raise events, which would
        // reach handle_() halfway through the teardown. SDL finds the entry by the same function
        // and pointer pair that open() passed.
        SDL_DelEventWatch(&SdlDriver::watch, this);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        events_ = nullptr;
    }
    bool is_open() const override { return window_ != nullptr; }
    void show() override {
        if (window_)
            SDL_ShowWindow(window_);
    }
    void hide() override {
        if (window_)
            SDL_HideWindow(window_);
    }
    void set_title(const std::string& title) override {
        if (window_)
            SDL_SetWindowTitle(window_, title.c_str());
    }
    unsigned window_id() const override { return window_ ? SDL_GetWindowID(window_) : 0; }
    void size(int& width, int& height) const override {
        if (window_)
            SDL_GetWindowSize(window_, &width, &height);
    }
    void present(const std::uint32_t* pixels, int width, int height) override {
        if (!window_)
            return;
        // Fetched anew for each picture, since a resize invalidates the earlier surface.
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
            // Source rows are tightly packed, so a width of 420 gives a pitch of 1680 bytes; the
            // surface has its own pitch and pixel format.
            SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4,
                              surface->format->format, surface->pixels, surface->pitch);
            SDL_UpdateWindowSurface(window_);
        }
    }
    void start_text_input() override { SDL_StartTextInput(); }
    void stop_text_input() override {
        // Window::hide() gets here even when no window was ever opened, so video may not be
        // running yet.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_StopTextInput();
    }

private:
    static int watch(void* self, SDL_Event* event) {
        static_cast<SdlDriver*>(self)->handle_(*event);
        // SDL ignores a watch's result; the event still goes to the program's queue.
        return 0;
    }

    static WindowEvents::Key key_of(SDL_Keycode key) {
        if (key == SDLK_BACKSPACE)
            return WindowEvents::Key::backspace;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
            return WindowEvents::Key::enter;
        if (key == SDLK_ESCAPE)
            return WindowEvents::Key::escape;
        // Character keys end up here; their text arrives separately as SDL_TEXTINPUT.
        return WindowEvents::Key::other;
    }

    void handle_(const SDL_Event& event) {
        if (!window_ || !events_)
            return;
        // The watch also sees events of the program's other windows, so each case compares ids.
        const Uint32 id = SDL_GetWindowID(window_);
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT)
                    events_->on_click(event.button.y);
                break;
            case SDL_MOUSEWHEEL:
                if (event.wheel.windowID == id)
                    events_->on_wheel(event.wheel.y);
                break;
            case SDL_TEXTINPUT:
                if (event.text.windowID == id)
                    events_->on_text(event.text.text);
                break;
            case SDL_KEYDOWN:
                if (event.key.windowID == id)
                    events_->on_key(key_of(event.key.keysym.sym));
                break;
            case SDL_WINDOWEVENT:
                // SDL_QUIT would not do here: SDL sends it on closing the last window, not while
                // another is open.
                if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_CLOSE)
                    events_->on_close();
                else if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                    events_->on_exposed();
                break;
            default:
                break;
        }
    }

    SDL_Window* window_ = nullptr;
    WindowEvents* events_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowDriver> make_sdl_driver() {
    return std::make_unique<SdlDriver>();
}

}  // namespace ostra::prop_wnd::detail
