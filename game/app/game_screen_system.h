// The game's screen system: the library's screen stack extended with what the game needs around
// it. It keeps the screen table its creator gives it (the one way the game's screens open one
// another), holds and starts the session controller its creator installs, asks every pushed
// game screen for its cross-fade snapshot at the moment of the request, tells the controller when
// a screen closed, keeps the application-active flag, installs the custom cursors, shows system
// balloons (hints with a delay and a lifetime) and offers shortcuts into the application. It
// knows the application, the controller and the game's screens only through the interfaces
// AppServices, SessionControl and ScreenSystemClient. It is the host the campaign's screens run
// on (CampaignScreensHost): their screen system, their stack and their services at once.
//
//     auto screens = std::make_unique<gui::ScreenSystem>(widgets, resources, &app, table);
//     screens->install_session_controllers(make_single_session_controllers(*screens, profiles));
//     push_screen(*screens, screens->screen_table().best_results(*screens));
//
// The session starts at the end of the first calculation. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "framework/gui/lark_property_holder.h"
#include "framework/screens/lark_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"

namespace Lark {
class Image;
class MemoryImage;
}  // namespace Lark
namespace ostra::varnwick {
class AppServices;
}
namespace ostra::lark {
class Skin;
class TextTooltip;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class SessionControl;
struct SessionControllers;

// "screen/@custom_cursors" of the user configuration (default false).
bool custom_cursors_setting();

// A game cursor's picture and its hot spot (the picture's pixel that stands where a click lands).
struct CursorPicture {
    boost::shared_ptr<Lark::Image> image;
    lark::Point hot_spot{0, 0};
};

// The skin's picture of the game cursor `name` (pointer, hand, dragging): the "path" of
// "cursor/<name>", read below the skin's root element ("root/cursor/<name>") since every skin
// key starts with it, with the element's "hot-spot" (Skin::xml_hot_spot; the picture's centre
// when it has none). No image when the skin has no picture for the name.
CursorPicture cursor_picture(lark::Skin& skin, const std::string& name);

// What the screen system asks of the game's screens on its stack (gui::BasicScreen implements it): a
// snapshot of the display for the cross-fade when their push is requested (darkened for a modal
// push), and the mark that they left the display. System balloons show only on such screens.
class ScreenSystemClient {
public:
    virtual void capture_background() = 0;
    virtual void capture_dimmed_background() = 0;
    virtual void mark_closed() noexcept = 0;

protected:
    ~ScreenSystemClient() = default;
};

class ScreenSystem : public lark::ScreenSystem, public CampaignScreensHost {
public:
    static constexpr float kForever = std::numeric_limits<float>::max();

    // `app` may be null (the shortcuts into the application then answer from the screen-system
    // host, and the music shortcuts do nothing). The screens it opens come from `table`.
    ScreenSystem(Lark::WidgetManager* widgets, Lark::ResourceManager* resources, AppServices* app,
                 ScreenTable table);
    ~ScreenSystem() override;

    // The registry that keeps the controllers and the controller in charge, which starts at the
    // end of the next calculation. Without one the system runs no session: its screens have no
    // controller.
    void install_session_controllers(SessionControllers controllers);
    const std::shared_ptr<SessionControl>& get_session_controller() const noexcept;
    // The screens the game's screens open (its entries throw when the creator left them empty).
    const ScreenTable& screen_table() const noexcept;
    // The resource manager the screens load through: the one given at construction, else the
    // application's (which it makes after the screen system).
    Lark::ResourceManager* resources() const;
    std::uint64_t get_step_time_ms() const override;
    float get_app_fps() const;
    int get_screen_width() const;
    int get_screen_height() const;
    lark::Point get_mouse_position() const;
    bool is_started() const noexcept;
    bool is_app_active() const noexcept override;
    void set_app_active(bool active) noexcept;
    void start_music() override;
    void stop_music() override;
    void play_next_music();
    std::string app_version() const;
    // Writes the user configuration (the options, the last player) to its file now, so that a
    // kill loses none of it; nothing without an application.
    void save_user_settings() const;
    // The language skin's "cursor/pointer", "cursor/hand" and "cursor/dragging" as cursors 0, 1
    // and 2; the current cursor becomes 0; custom cursors by "screen/@custom_cursors".
    void install_cursors();
    // The campaign's screens are built for this screen system and run on its stack.
    ScreenSystem& game_screens() noexcept override { return *this; }
    screens::ScreenSystem& screen_stack() noexcept override { return *this; }
    // Hands `session` the game's tutorial viewer on this screen system, whose hints it pushes as
    // modal screens through push_modal_screen.
    void install_tutorial_viewer(core::Session& session) override;

    // System balloons: the text at "root/system-balloons/<name>" in a "root/balloon" tooltip
    // on the top screen, shown once the delay has run out and removed when its lifetime ends,
    // when its screen leaves the stack or when the user closes it. The name-only form reads
    // position, "delay" and "lifetime" from the language skin.
    void show_system_balloon(const std::string& name) override;
    void show_system_balloon_at(const std::string& name, lark::Point position, float delay = 0,
                                float lifetime = kForever);
    void clear_system_balloons();
    // Removes the balloon of that name (its cause is gone); nothing when there is none.
    void close_system_balloon(const std::string& name);
    // The balloon's control, null when there is no such balloon; for checks.
    lark::TextTooltip* system_balloon(const std::string& name) const;
    std::size_t system_balloon_count() const;

    // The balloon update with dt in seconds (run after every calculation pass).
    void update_balloons(float dt);

    // The full-screen images the game's screens take their cross-fade snapshots into. A screen
    // whose fade has ended gives its image back, and the next snapshot of that size takes it:
    // a push then draws into memory already in use instead of a new allocation, whose first
    // touch of every page is what a push would wait for. One image is kept. A taken image holds
    // whatever picture it last held (a new one is cleared): the taker draws over all of it.
    std::unique_ptr<Lark::MemoryImage> take_snapshot_image(int width, int height);
    void keep_snapshot_image(std::unique_ptr<Lark::MemoryImage> image);

protected:
    void on_push_requested(screens::Screen* screen) override;
    void on_push_modal_requested(screens::Screen* screen) override;
    void on_pushed(screens::Screen* screen) override;
    void on_pushed_modal(screens::Screen* screen) override;
    void on_closed() override;
    void on_calculated() override;
    void on_cleared() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Places a balloon of size (w, h) so that its tail points at (x, y) and it stays within the
// screen whose root control starts at (sx, sy) with width sw: the position and the mirror flags.
struct BalloonPlacement {
    int x = 0;
    int y = 0;
    bool mirrored_horizontally = false;
    bool mirrored_vertically = false;
};
BalloonPlacement place_balloon(int x, int y, int w, int h, int sx, int sy, int sw);

// The one way a screen of the game is pushed, normally or as a modal screen. On the game's screen
// system with a session controller the controller queues the push and keeps the screen until it
// has closed; on any other stack (a screen system that runs no session, the stack a test runs
// screens on) the push is queued straight on the stack. Either way it takes effect at the stack's
// next calculation and the screen's continuation functions stay as its opener set them. A null
// screen pushes nothing.
void push_screen(screens::ScreenSystem& screens, const std::shared_ptr<screens::Screen>& screen);
void push_modal_screen(screens::ScreenSystem& screens, const std::shared_ptr<screens::Screen>& screen);

}  // namespace ostra::varnwick::gui
