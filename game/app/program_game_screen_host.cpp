/*
 * Answers the level screen's questions from the screen system and its session controller, and
 * turns its requests for dialogs into modal screens made by the screen table. create_level_screen
 * gathers the setup from the session, then builds a ProgramLevelScreen, which carries its own host
 * as a base. The host holds a reference to the screen system and a bare pointer to its screen, set
 * once that screen is built.
 */
#include "game/app/program_game_screen_host.h"

#include "base/foundation/exception.h"
#include "game/app/game_break_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/app/session_control.h"
#include "game/core/session.h"
#include "game/desktop/game_desk_controls.h"

namespace ostra::varnwick::gui {

namespace {

// The host lives in a base class so that it is built before the level screen, which holds it by
// reference, and destroyed after it.
struct HostHolder {
    explicit HostHolder(gui::ScreenSystem& screens) : host(screens) {}
    ProgramGameScreenHost host;
};

class ProgramLevelScreen : private HostHolder, public GameScreen {
public:
    ProgramLevelScreen(gui::ScreenSystem& screens, GameDesktopSetup setup)
        : HostHolder(screens), GameScreen(host, std::move(setup)) {
        // Runs after both bases are built, so during GameScreen's constructor the host has no
        // screen yet and level_screen_on_top answers false.
        host.set_screen(this);
    }
};

}  // namespace

ProgramGameScreenHost::ProgramGameScreenHost(gui::ScreenSystem& screens) : screens_(screens) {}
ProgramGameScreenHost::~ProgramGameScreenHost() = default;

void ProgramGameScreenHost::set_screen(const ostra::lark::BasicScreen* screen) {
    screen_ = screen;
}

// Looks the session up anew on each call instead of keeping it; a missing controller and a
// controller without a session end in the same throw.
core::Session& ProgramGameScreenHost::session() {
    const auto& controller = screens_.get_session_controller();
    core::Session* session = controller ? controller->session() : nullptr;
    if (session == nullptr)
        OSTRA_THROW_RUNTIME("The level screen needs the session controller's session");
    return *session;
}

// Divides in double and narrows last: a step of 20 ms gives 0.02 s.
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

// With no top screen the pointer is null, dynamic_cast passes the null on, and the answer is
// false.
bool ProgramGameScreenHost::break_menu_on_top() {
    return dynamic_cast<const GameBreakScreen*>(screens_.top_screen().get()) != nullptr;
}

void ProgramGameScreenHost::push_pause_screen(std::function<void()> on_resume) {
    push_modal_screen(screens_, screens_.screen_table().pause(screens_, std::move(on_resume)));
}

void ProgramGameScreenHost::push_break_menu(std::function<void(BreakButton)> on_result) {
    push_modal_screen(screens_, screens_.screen_table().game_break(screens_, std::move(on_result)));
}

void ProgramGameScreenHost::push_options(std::function<void()> on_closed) {
    push_modal_screen(screens_, screens_.screen_table().options(screens_, std::move(on_closed)));
}

void ProgramGameScreenHost::push_mission_complete(std::function<void()> on_closed) {
    // OK is the one button, so the answer is dropped. `on_closed` is called unchecked and must
    // hold a function: an empty one throws std::bad_function_call.
    push_modal_screen(screens_, screens_.screen_table().message_box(
                                    screens_, "root/mission-complete", MessageBoxScreen::kOk, L"",
                                    [f = std::move(on_closed)](int) { f(); }));
}

void ProgramGameScreenHost::close_top() {
    screens_.close_top();
}

void ProgramGameScreenHost::play_next_music() {
    screens_.play_next_music();
}

void ProgramGameScreenHost::forget_item_press() {}

std::shared_ptr<GameScreen> create_level_screen(gui::ScreenSystem& screens) {
    // A throwaway host, used for its session lookup: without a session this throws before a
    // desktop is set up.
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

}  // namespace ostra::varnwick::gui
