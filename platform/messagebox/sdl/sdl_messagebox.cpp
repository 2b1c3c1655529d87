// The SDL message-box driver: SDL's own modal box, its text wrapped to lines that keep it within
// the screen. Supports every MB_* button set, the default button (Enter) and the closing answer
// (Escape), and the error, warning and information icons; the question icon shows as
// information, and the owner window (the box is modal to it). Omits the other modality flags,
// which SDL has no equivalent for. Fails, with SDL's reason, without a screen.

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "platform/messagebox/driver.h"
#include "platform/window/driver.h"

namespace {

// SDL's box is as wide as its longest line, in a font of six to seven pixels a character: lines
// of at most 60 characters keep it near 400 pixels, inside the game's window and any screen.
constexpr std::size_t kMessageColumns = 60;

Uint32 sdl_flags(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

class SdlMessageBoxDriver final : public platform::detail::MessageBoxDriver {
public:
    bool show(const platform::detail::MessageBoxRequest& box, int& answer, std::string& reason) override {
        std::vector<SDL_MessageBoxButtonData> data;
        for (std::size_t i = 0; i < box.buttons.size(); ++i) {
            Uint32 flags = 0;
            if (i == box.default_button)
                flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (box.buttons[i].answer == box.closing_answer)
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            data.push_back(SDL_MessageBoxButtonData{flags, box.buttons[i].answer, box.buttons[i].label});
        }
        auto* parent =
            box.owner ? static_cast<SDL_Window*>(platform::detail::window_driver().native_handle(box.owner))
                      : nullptr;
        const std::string text = platform::detail::wrap_message_text(box.text, kMessageColumns);
        const SDL_MessageBoxData sdl_box{
            sdl_flags(box.type), parent, box.caption.c_str(), text.c_str(), static_cast<int>(data.size()),
            data.data(),         nullptr};
        int chosen = -1;
        if (SDL_ShowMessageBox(&sdl_box, &chosen) != 0) {
            reason = SDL_GetError();
            return false;
        }
        answer = chosen < 0 ? box.closing_answer : chosen;
        return true;
    }
};

}  // namespace

namespace platform::detail {

MessageBoxDriver& sdl_message_box_driver() {
    // Never destroyed: a box may still be shown while the program exits.
    static auto* driver = new SdlMessageBoxDriver;
    return *driver;
}

}  // namespace platform::detail
