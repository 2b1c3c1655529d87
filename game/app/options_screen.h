// The options dialog ("root/options"): music and sound sliders, full-screen, 3D-acceleration and
// custom-cursor check boxes. Every change takes effect at once and is written into the user
// configuration; OK, Enter and Escape write the configuration's file and call the close handler.
// A measuring sound plays at the new volume once per release of the sound slider, never while
// its thumb is dragged.
//
// GameOptions is the model: the five user-configuration values ("screen/@full_screen",
// "screen/@acceleration_3d", "screen/@custom_cursors", "sound/@volume", "music/@volume"; a
// missing key is written with false, true, true, 50, 50), applied to the application.
#pragma once

#include <functional>
#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class ImageCheckButton;
class Slidebar;
class StringPushButton;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

// What the options apply to; the game's application by default, a recorder in checks.
class OptionsTarget {
public:
    virtual ~OptionsTarget() = default;
    virtual bool windowed() const = 0;
    virtual void switch_screen_mode(bool windowed, bool acceleration) = 0;
    virtual void enable_custom_cursors(bool on) = 0;
    virtual void set_sound_volume(int percent) = 0;
    virtual void set_music_volume(int percent) = 0;
    // Plays a sound file once.
    virtual void play_sound(const std::string& file) = 0;
};
// The target the options use; null (the default) means the running game's application.
void set_options_target(OptionsTarget* target);
OptionsTarget& options_target();

class GameOptions {
public:
    explicit GameOptions(gui::ScreenSystem& screens);
    ~GameOptions();

    bool full_screen() const noexcept;
    bool acceleration_3d() const noexcept;
    bool custom_cursors() const noexcept;
    int sound_volume() const noexcept;
    int music_volume() const noexcept;
    void set_full_screen(bool on) noexcept;
    void set_acceleration_3d(bool on) noexcept;
    void set_custom_cursors(bool on) noexcept;
    void set_sound_volume(int percent);
    void set_music_volume(int percent);
    // Switches the mode when full screen or acceleration differ from the stored values, applies
    // the custom cursors and writes the five values.
    void apply();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class OptionsScreen : public BasicModalScreen {
public:
    explicit OptionsScreen(gui::ScreenSystem& screens);
    ~OptionsScreen() override;

    void set_on_close(std::function<void()> handler);
    void on_show() override;
    void on_escape() override { on_close(); }
    void on_enter() override { on_close(); }
    void on_close();
    void on_measuring_sound(int percent);
    void on_draw(Lark::Graphics& g) override;

    GameOptions& model() const;
    lark::Slidebar& music_slider() const;
    lark::Slidebar& sound_slider() const;
    lark::ImageCheckButton& acceleration_box() const;
    lark::ImageCheckButton& custom_cursors_box() const;
    lark::StringPushButton& ok_button() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<OptionsScreen> create_options_screen(gui::ScreenSystem& screens);

}  // namespace ostra::varnwick::gui
