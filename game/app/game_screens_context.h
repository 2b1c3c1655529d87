// What the campaign, shop and expedition screens need of the game program besides the screens
// they open: the session and the host they run on. The screens they open come from the table of
// the host's game screen system (its screen_table), like every game screen's. The game's screen
// system is the host in the program: it is the screen system the screens are built for and the
// stack they run on, and it answers the step, the window's focus, the balloons, the music and the
// tutorial viewer itself. A test gives a host of its own (a stack apart from the screen system,
// a fixed step, a focus it sets). The game program fills one context for each screen system and
// session and hands it to every create_* function of these screens; context and host must
// outlive them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace ostra::screens {
class Screen;
class ScreenSystem;
}  // namespace ostra::screens
namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class ScreenSystem;

using AnyScreenPtr = std::shared_ptr<ostra::screens::Screen>;

// Where the campaign's screens run and what they ask of the program there. Main thread only.
class CampaignScreensHost {
public:
    // The game's screen system the screens are built for: their table and their cross-fades.
    virtual ScreenSystem& game_screens() noexcept = 0;
    // The stack the screens push their screens on (through push_screen and push_modal_screen),
    // close the top screen of and check their place in.
    virtual ostra::screens::ScreenSystem& screen_stack() noexcept = 0;
    // The last update step in milliseconds, and whether the window is active.
    virtual std::uint64_t get_step_time_ms() const = 0;
    virtual bool is_app_active() const noexcept = 0;
    // The balloon of a name ("new-bonuses-available") on the top screen.
    virtual void show_system_balloon(const std::string& name) = 0;
    // The application's music.
    virtual void start_music() = 0;
    virtual void stop_music() = 0;
    // Hands `session` the tutorial viewer shown while the campaign map is up.
    virtual void install_tutorial_viewer(core::Session& session) = 0;

protected:
    ~CampaignScreensHost() = default;
};

struct GameScreensContext {
    core::Session* session = nullptr;
    // Must be set.
    CampaignScreensHost* host = nullptr;

    // The expeditions whose confirmation dialog could not be made in this session (a file of it
    // missing): the map does not offer them by itself again, which would bring the error notice
    // back at its every answer.
    std::set<std::string> failed_expedition_dialogs;

    // The queued close of the top screen of the host's stack.
    void close_top() const;
    // The host's step in seconds.
    float step_seconds() const;
};

}  // namespace ostra::varnwick::gui
