/*
 * Connects the level screen to the screen system: the host answers the screen's questions about
 * session, step time and what is on top, and opens the modal screens that interrupt play.
 * create_level_screen() builds a level screen that carries its own host, and
 * level_screen_factory() wraps that call for later use. Queries read the screen system anew
 * through a kept reference, so the system must outlive the host and the screens built here.
 */
#include "game/app/game_screen_host.h"

#include "base/foundation/exception.h"
#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box.h"
#include "game/app/options_screen.h"
#include "game/app/session_control.h"
#include "game/core/session.h"
#include "game/desktop/game_desk_controls.h"

namespace ostra::varnwick::gui {

namespace {

// Pushes a modal screen through the session controller, which keeps it until it closed.
void push_modal(ScreenSystem& screens, const std::shared_ptr<BasicScreen>& screen) {
    if (const auto& controller = screens.get_session_controller())
        controller->push_modal_screen(screen);
    else
        screens.push_modal(screen);
}

// The host lives in a base class so that it is built before the level screen, which holds it by
// reference, and destroyed after it.
struct HostHolder {
    explicit HostHolder(ScreenSystem& screens) : host(screens) {}
    ProgramGameScreenHost host;
};

// The order of the bases decides, not that of the initialisers: HostHolder must stay listed first.
class ProgramLevelScreen : private HostHolder, public GameScreen {
public:
    ProgramLevelScreen(ScreenSystem& screens, GameDesktopSetup setup)
        : HostHolder(screens), GameScreen(host, std::move(setup)) {
        host.set_screen(this);
    }
};

}  // namespace

ProgramGameScreenHost::ProgramGameScreenHost(ScreenSystem& screens) : screens_(screens) {}
ProgramGameScreenHost::~ProgramGameScreenHost() = default;

void ProgramGameScreenHost::set_screen(const ostra::lark::BasicScreen* screen) {
    screen_ = screen;
}

core::Session& ProgramGameScreenHost::session() {
    const auto& controller = screens_.get_session_controller();
    core::Session* session = controller ? controller->session() : nullptr;
    if (session == nullptr)
        OSTRA_THROW_RUNTIME("The level screen needs the session controller's session");
    return *session;
}

float ProgramGameScreenHost::step_seconds(const ostra::lark::BasicScreen&) {
    return static_cast<float>(static_cast<double>(screens_.get_step_time_ms()) / 1000.0);
}

bool ProgramGameScreenHost::is_app_active() {
    return screens_.is_app_active();
}

bool ProgramGameScreenHost::level_screen_on_top() {
    const auto top = screens_.top_screen();
    return top && screen_ != nullptr && top.get() == screen_;
}

bool ProgramGameScreenHost::break_menu_on_top() {
    // With no screen on top the cast takes a null pointer and yields null, so the answer is false;
    // it is also false while another screen covers the menu.
    return dynamic_cast<const GameBreakScreen*>(screens_.top_screen().get()) != nullptr;
}

void ProgramGameScreenHost::push_pause_screen(std::function<void()> on_resume) {
    auto pause = create_game_pause_screen(screens_);
    // The pause screen asks for its own close before on_resume runs, so the callback need not
    // close it.
    pause->set_on_resume(std::move(on_resume));
    push_modal(screens_, pause);
}

void ProgramGameScreenHost::push_break_menu(std::function<void(int)> on_result) {
    auto menu = create_game_break_screen(screens_);
    // The menu does not close itself, so on_result has to see to that; it receives 1 for continue,
    // 2 for options and 0 for exit.
    menu->set_on_close([f = std::move(on_result)](GameBreakScreen::ButtonId id) { f(static_cast<int>(id)); });
    push_modal(screens_, menu);
}

void ProgramGameScreenHost::push_options(std::function<void()> on_closed) {
    auto options = create_options_screen(screens_);
    options->set_on_close(std::move(on_closed));
    push_modal(screens_, options);
}

void ProgramGameScreenHost::push_mission_complete(std::function<void()> on_closed) {
    auto box = create_message_box_screen(screens_, "root/mission-complete", 1, L"");
    // The box's result is dropped, and on_closed is called untested: an empty one would throw
    // std::bad_function_call.
    box->set_on_close([f = std::move(on_closed)](int) { f(); });
    push_modal(screens_, box);
}

void ProgramGameScreenHost::close_top() {
    screens_.close_top();
}

void ProgramGameScreenHost::play_next_music() {
    screens_.play_next_music();
}

std::shared_ptr<GameScreen> create_level_screen(ScreenSystem& screens) {
    // A temporary host serves only to look up the session, so a missing session throws before any
    // part of the screen is built.
    ProgramGameScreenHost probe(screens);
    core::Session& session = probe.session();
    GameDesktopSetup setup = make_game_desktop_setup(session);
    setup.frame_rate = [&screens] { return screens.get_app_fps(); };
    auto screen = std::make_shared<ProgramLevelScreen>(screens, std::move(setup));
    // What the property files give the screen in the game; the whole screen otherwise.
    if (screen->control().get_dimensions().width <= 0 || screen->control().get_dimensions().height <= 0)
        screen->control().set_dimensions({screens.get_screen_width(), screens.get_screen_height()});
    return screen;
}

std::function<std::shared_ptr<ostra::screens::Screen>()> level_screen_factory(ScreenSystem& screens) {
    ScreenSystem* system = &screens;
    // The session is looked up when the factory is called, not when it is made, so the factory may
    // exist before the session does.
    return [system]() -> std::shared_ptr<ostra::screens::Screen> { return create_level_screen(*system); };
}

}  // namespace ostra::varnwick::gui
