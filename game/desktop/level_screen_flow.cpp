/*
 * Decides when the level runs, pauses and ends. Opening the pause screen, break menu or mission
 * message pauses the desktop and then pushes the screen through the host with a callback that
 * later resumes or resets the game. The campaign transaction is settled here too: committed on
 * completion, rolled back on exit. The first calculate prepares the level; later ones watch the
 * focus and advance the desktop.
 */
#include "game/desktop/level_screen_flow.h"

#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"

namespace ostra::varnwick::gui {

LevelScreenHost::~LevelScreenHost() = default;

// The screen callbacks capture this object's address, so it must stay alive while a screen pushed
// from here can still report back.
struct LevelScreenFlow::Impl {
    DesktopCore& desktop;
    LevelScreenHost& host;
    bool prepared = false;
    // Starts true, so an application already inactive at the first check counts as a change and
    // brings up the pause screen.
    bool app_active = true;

    void show_pause_screen() {
        desktop.pause_game();
        // Only resumes; unlike the options and mission callbacks it closes nothing, which leaves
        // removing the pause screen to the host.
        host.push_pause_screen([this] { desktop.resume_game(); });
    }

    void show_game_break() {
        // A second request while the menu is on top is dropped, so menus do not stack.
        if (host.break_menu_on_top())
            return;
        desktop.pause_game();
        host.push_break_menu([this](BreakButton button) { on_game_break_result(button); });
    }

    void on_game_break_result(BreakButton button) {
        // The menu goes first, so that the next close_top in the exit branch reaches the level
        // screen beneath it.
        host.close_top();
        switch (button) {
            case kBreakContinue:
                desktop.resume_game();
                break;
            case kBreakOptions:
                host.push_options([this] {
                    host.close_top();
                    desktop.resume_game();
                });
                break;
            case kBreakExit: {
                const auto profile = desktop.session().profile();
                if (profile && profile->in_transaction<core::CampaignPlayer>())
                    profile->rollback_transaction<core::CampaignPlayer>();
                desktop.reset_game();
                host.close_top();
                break;
            }
            default:
                break;
        }
    }

    void show_mission_complete() {
        const auto profile = desktop.session().profile();
        if (profile && profile->in_transaction<core::CampaignPlayer>()) {
            // Committed before the save is started, so that the saved profile includes the day's
            // result.
            profile->commit_transaction<core::CampaignPlayer>();
            // The day's result is saved as soon as it is the player's: a kill while its message
            // shows must not lose the day. The disk is not waited for here, in the frame that puts
            // the message up: the application finishes the save at the end of the frame, once it
            // is shown.
            desktop.session().profiles().save_in_background();
        }
        desktop.pause_game();
        host.push_mission_complete([this] {
            desktop.reset_game();
            // Two closes: the first takes the message, the second the level screen under it.
            host.close_top();
            host.close_top();
        });
    }
};

LevelScreenFlow::LevelScreenFlow(DesktopCore& desktop, LevelScreenHost& host)
    : impl_(std::make_unique<Impl>(Impl{desktop, host})) {
    desktop.set_on_mission_complete([this] { impl_->show_mission_complete(); });
}

LevelScreenFlow::~LevelScreenFlow() {
    // The handler captures this flow, and the core can outlive it, so it is cleared here.
    impl_->desktop.set_on_mission_complete({});
}

void LevelScreenFlow::calculate(float dt) {
    Impl& d = *impl_;
    if (!d.prepared) {
        d.desktop.prepare_level();
        d.prepared = true;
        d.host.play_next_music();
        // The first step only prepares, and its dt is dropped. A throw from prepare_level leaves
        // the flag false, so the next call tries again.
        return;
    }
    const bool active = d.host.is_app_active();
    // Acts on the change, not the state: active, inactive, inactive pushes one pause screen, not
    // two. A loss while another screen is on top is recorded without pushing anything.
    if (active != d.app_active) {
        d.app_active = active;
        if (!active && d.host.level_screen_on_top())
            d.show_pause_screen();
    }
    d.desktop.calculate(dt);
}

void LevelScreenFlow::on_activate() {
    // A screen's callback may already have resumed the game, so the state is checked first.
    if (impl_->desktop.is_game_paused())
        impl_->desktop.resume_game();
}

void LevelScreenFlow::on_deactivate() {
    if (!impl_->desktop.is_game_paused())
        impl_->desktop.pause_game();
    impl_->host.forget_item_press();
}

void LevelScreenFlow::show_game_break() {
    impl_->show_game_break();
}

void LevelScreenFlow::show_pause_screen() {
    impl_->show_pause_screen();
}

}  // namespace ostra::varnwick::gui
