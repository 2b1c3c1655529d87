// What the game's screen system and its options dialog ask of the running application: the
// framework's application object (frame time and rate, window, resources, cursors, volumes), the
// music player, the version the main menu shows and the screen mode. GameApp implements it; the
// screen system and the screens know the application only through it, so that nothing below
// the application needs GameApp.
//
// Main thread only.
#pragma once

#include <string>

namespace ostra::lark {
class App;
class MusicPlayer;
}  // namespace ostra::lark

namespace ostra::varnwick {

class AppServices {
public:
    virtual ~AppServices() = default;

    // The application object itself.
    virtual lark::App& application() noexcept = 0;
    virtual lark::MusicPlayer& music() noexcept = 0;
    virtual const std::string& product_version() const noexcept = 0;
    // True when the window (not the full screen) was asked for.
    virtual bool windowed() const noexcept = 0;
    // Switches the screen mode only when the flags differ from the current ones.
    virtual void switch_screen_mode(bool windowed, bool acceleration) = 0;
    virtual void enable_custom_cursors(bool on) = 0;
};

}  // namespace ostra::varnwick
