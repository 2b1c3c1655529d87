/*
 * Hosts one play of an expedition, from the charge on construction to the commit or rollback at
 * its end. The game control reports menu, success and failure through callbacks into Impl, which
 * pushes dialogs on the screen stack and acts when they close. One flag, paused, is shared by all
 * of them: while it is set, calculate() steps neither the game nor the music. ExpeditionRun stays
 * open behind the result dialog and is settled when that closes, before the finish function runs.
 * Leaving through the break menu rolls back and skips the finish function.
 */
#include "game/expedition/expedition_screen.h"

#include <algorithm>

#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "framework/app/music_player.h"
#include "framework/screens/screen_system.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/session.h"
#include "game/desktop/break_button.h"
#include "game/expedition/expedition_game_control.h"
#include "game/expedition/expedition_run.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kRoot[] = "root/expedition";

// The second argument is the value used when the setting is absent.
ostra::lark::ConfigValueReadOnly<float> fade_in_speed("music/@music_fadein_speed", 0.006f);
ostra::lark::ConfigValueReadOnly<float> fade_out_speed("music/@music_fadeout_speed", 0.006f);
ostra::LogChannel log_expedition("Varnwick.ExpeditionScreen", ostra::kLogInfoFlag, 0);

}  // namespace

// Members are destroyed in reverse order, so run goes first: a run still open is rolled back while
// the game and the session reference are still there.
struct ExpeditionScreen::Impl {
    ExpeditionScreen& screen;
    GameScreensContext& context;
    core::Session& session;
    std::unique_ptr<ExpeditionGameControl> game;
    std::function<void()> on_finish;
    ostra::lark::MusicPlayer music;
    // The state calculate() saw last, kept so that each change of the application's state is acted
    // on once.
    bool app_active = true;
    bool paused = false;
    // Charges the price, advances the day and opens the campaign's transaction.
    std::unique_ptr<ExpeditionRun> run;

    Impl(ExpeditionScreen& owner, GameScreensContext& c) : screen(owner), context(c), session(*c.session) {}

    // The game gets the screen's place and size. The expedition fills the window: a skin that
    // gives the screen's root no size leaves it a control's small default size (given again
    // whenever the screen is shown), and the game would draw and take clicks only there.
    void fill_screen() {
        // Each side grows on its own and never shrinks: in a 1024x768 window, a root of 100x40
        // becomes 1024x768 and one of 1200x700 becomes 1200x768.
        ostra::lark::Control& root = screen.control();
        const ostra::lark::Size size = root.get_dimensions();
        const int width = context.host->game_screens().get_screen_width();
        const int height = context.host->game_screens().get_screen_height();
        if (size.width < width || size.height < height)
            root.set_dimensions({std::max(size.width, width), std::max(size.height, height)});
        game->set_position(ostra::lark::Point{0, 0});
        // Read again from the root, since the size taken above may be out of date by now.
        game->set_dimensions(root.get_dimensions());
    }

    void finish() const {
        if (on_finish)
            on_finish();
    }

    const ScreenTable& table() const { return screen.screen_table(); }
    gui::ScreenSystem& system() const { return screen.get_screen_system(); }

    void pause_expedition() {
        paused = true;
        push_modal_screen(context.host->screen_stack(), table().pause(system(), [this] { paused = false; }));
    }

    void show_game_break() {
        paused = true;
        push_modal_screen(
            context.host->screen_stack(),
            table().game_break(system(), [this](BreakButton button) { on_game_break_closed(button); }));
    }

    // The menu is closed before the choice is handled, so what follows works on the stack beneath
    // it. With Options the game stays paused from the menu through to the end of the options
    // screen; the flag is cleared there, not here.
    void on_game_break_closed(BreakButton button) {
        context.close_top();
        switch (button) {
            case kBreakExit:
                // Left like a failure, without a result and without the finish function.
                run->leave();
                // The break menu is already gone, so this second call is for the expedition screen
                // itself. The rollback comes before it, and nothing in this object is used after
                // it.
                context.close_top();
                break;
            case kBreakContinue:
                paused = false;
                break;
            case kBreakOptions:
                push_modal_screen(context.host->screen_stack(), table().options(system(), [this] {
                    context.close_top();
                    paused = false;
                }));
                break;
            default:
                break;
        }
    }

    // A setting of -1 means the expedition the campaign stands at; another number picks the one
    // named in the result dialog. That changes the dialog alone: with the setting at 3 and the
    // campaign at 1, run->complete() still rewards expedition 1. It must be asked before
    // complete(), which can move the campaign on to the next levelset.
    const core::ExpeditionDescriptor& reported_expedition() const {
        const int number = detail::expedition_number_setting();
        const int index = number == -1 ? campaign_of(session).levelset() : number;
        return session.expedition_descriptor_at(static_cast<unsigned>(index));
    }

    // Nothing is won or lost yet: the run stays open until the player closes the dialog. Pausing
    // first keeps the game from being stepped behind it.
    void on_expedition_over(bool complete) {
        paused = true;
        run->save_before_result();
        push_modal_screen(context.host->screen_stack(),
                          table().expedition_result(
                              system(), complete ? "root/expedition-complete" : "root/expedition-failed",
                              reported_expedition(), [this, complete] { on_result_closed(complete); }));
    }

    // The run is settled before finish(), so the finish function finds the campaign committed or
    // rolled back, not in an open transaction.
    void on_result_closed(bool complete) {
        paused = false;
        context.close_top();
        if (complete)
            run->complete();
        else
            run->fail();
        finish();
    }
};

ExpeditionScreen::ExpeditionScreen(GameScreensContext& context)
    : gui::BasicScreen(context.host->game_screens(), kRoot), impl_(std::make_unique<Impl>(*this, context)) {
    Impl& d = *impl_;
    d.game =
        std::make_unique<ExpeditionGameControl>(context, &control(), std::string(kRoot) + "/game-control");
    // The same index ExpeditionRun uses for the price, so the music belongs to the expedition that
    // is paid for, whatever reported_expedition() names later.
    const core::ExpeditionDescriptor& descriptor =
        d.session.expedition_descriptor_at(static_cast<unsigned>(campaign_of(d.session).levelset()));
    // Creating the screen already counts as an entry: the day advances here, not in on_show(), so
    // showing the screen again costs nothing more.
    d.run = std::make_unique<ExpeditionRun>(d.session);
    d.fill_screen();
    // The callbacks hold a bare this, which is sound because the screen owns the game through
    // impl_.
    d.game->set_on_menu([this] { impl_->show_game_break(); });
    d.game->set_on_complete([this] { impl_->on_expedition_over(true); });
    d.game->set_on_failed([this] { impl_->on_expedition_over(false); });
    // Without a music file no playlist is loaded and the speeds keep the player's own defaults.
    if (!descriptor.music_file().empty()) {
        d.music.load_playlist(descriptor.music_file());
        d.music.set_fade_in_speed(fade_in_speed.value());
        d.music.set_fade_out_speed(fade_out_speed.value());
        d.music.set_order(0);
    }
}

// Impl is complete here, as std::unique_ptr needs. Destroying it also rolls back a run that was
// neither completed, failed nor left.
ExpeditionScreen::~ExpeditionScreen() = default;

void ExpeditionScreen::set_on_finish(std::function<void()> on_finish) {
    impl_->on_finish = std::move(on_finish);
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> ExpeditionScreen::make_loading_screen() {
    return nullptr;
}

// The host's music stops before the expedition's begins, so the two do not overlap. The size is
// set before start(), so the game begins with the area it will be played in.
void ExpeditionScreen::on_show() {
    gui::BasicScreen::on_show();
    impl_->context.host->stop_music();
    impl_->music.play();
    impl_->fill_screen();
    impl_->game->start();
    impl_->session.tutorial_manager().add_action("expedition-activated");
}

// Mirrors on_show(): the expedition's music ends before the host's starts again.
void ExpeditionScreen::on_hide() {
    gui::BasicScreen::on_hide();
    impl_->game->stop_sounds();
    impl_->music.stop();
    impl_->context.host->start_music();
}

void ExpeditionScreen::on_activate() {
    gui::BasicScreen::on_activate();
    impl_->game->show_cursor();
}

void ExpeditionScreen::on_deactivate() {
    gui::BasicScreen::on_deactivate();
    impl_->game->hide_cursor();
}

// The application's state is followed before the paused test, so a change is not missed while a
// dialog is open. If the application goes inactive under the break menu, the change is noted but
// no pause screen is added. Becoming active again does not clear paused; closing the dialog does.
void ExpeditionScreen::calculate() {
    gui::BasicScreen::calculate();
    Impl& d = *impl_;
    const bool active = d.context.host->is_app_active();
    if (active != d.app_active) {
        d.app_active = active;
        // Only the top screen pauses: a dialog above it already holds the game.
        const bool on_top = d.context.host->screen_stack().top_screen().get() == this;
        if (!active && on_top)
            d.pause_expedition();
    }
    // Also holds the game in the very step in which the pause screen was pushed.
    if (d.paused)
        return;
    d.game->update(d.context.step_seconds());
    d.music.update();
}

// Opens the menu and leaves the run open; the rollback waits for Exit.
void ExpeditionScreen::on_escape() {
    impl_->show_game_break();
}

void ExpeditionScreen::on_draw(Lark::Graphics& g) {
    (void)g;
}

ExpeditionGameControl& ExpeditionScreen::game() {
    return *impl_->game;
}
bool ExpeditionScreen::is_paused() const {
    return impl_->paused;
}

std::shared_ptr<ExpeditionScreen> create_expedition_screen(GameScreensContext& context) {
    return std::make_shared<ExpeditionScreen>(context);
}

}  // namespace ostra::varnwick::gui
