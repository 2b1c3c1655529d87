/*
 * Wires a campaign context to one screen system, as a set of callbacks that forward to it. The
 * screens made through the callbacks get their close handlers before they are returned, so the
 * caller only has to show them. The context also goes to the campaign screen, through a factory
 * function registered for the main menu. The callbacks keep a plain pointer to the screen system,
 * which must therefore outlive every copy of the context.
 */
#include "game/screens/game_screens_context.h"

#include <memory>

#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/game_screen_host.h"
#include "game/app/game_screen_system.h"
#include "game/app/greeting_screen.h"
#include "game/app/main_menu.h"
#include "game/app/message_box.h"
#include "game/app/options_screen.h"
#include "game/app/session_control.h"
#include "game/campaign/screens_context.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/session.h"
#include "game/screens/campaign_screen.h"

namespace ostra::varnwick::gui {

// The session is read once, here. The context and its tutorial callback both keep that pointer,
// which is null when the system has no session controller.
GameScreensContext make_game_screens_context(ScreenSystem& screens) {
    GameScreensContext context;
    context.session =
        screens.get_session_controller() ? screens.get_session_controller()->session() : nullptr;
    context.game_screens = &screens;
    context.screens = &screens;
    ScreenSystem* system = &screens;
    context.make_message_box = [system](const std::string& root, int buttons, const std::wstring& text,
                                        std::function<void(int)> on_answer) -> AnyScreenPtr {
        auto box = create_message_box_screen(*system, root, static_cast<unsigned>(buttons), text);
        box->set_on_close(std::move(on_answer));
        return box;
    };
    context.make_greeting = [system](const std::string& root,
                                     std::function<void()> on_close) -> AnyScreenPtr {
        auto greeting = create_greeting_screen(*system, root);
        greeting->set_on_close(std::move(on_close));
        return greeting;
    };
    context.make_pause_screen = [system](std::function<void()> on_resume) -> AnyScreenPtr {
        auto pause = create_game_pause_screen(*system);
        pause->set_on_resume(std::move(on_resume));
        return pause;
    };
    context.make_break_screen = [system](std::function<void(int)> on_close) -> AnyScreenPtr {
        auto menu = create_game_break_screen(*system);
        // The menu reports its own button type and the context's callers take a plain int, so the
        // id is converted on the way. Unlike the other handlers, on_close is called directly here,
        // so it must not be empty: calling an empty std::function throws.
        menu->set_on_close([on_close](GameBreakScreen::ButtonId id) { on_close(static_cast<int>(id)); });
        return menu;
    };
    context.make_options_screen = [system](std::function<void()> on_close) -> AnyScreenPtr {
        auto options = create_options_screen(*system);
        options->set_on_close(std::move(on_close));
        return options;
    };
    // Without a session there is nothing to attach a viewer to, and the call does nothing.
    context.install_tutorial_viewer = [system, session = context.session] {
        if (!session)
            return;
        TutorialHost host;
        host.screens = system;
        host.session = session;
        host.step_time_ms = [system] { return system->get_step_time_ms(); };
        session->set_tutorial_view(std::make_shared<TutorialViewerController>(host));
    };
    context.make_game_screen = level_screen_factory(screens);
    context.show_system_balloon = [system](const std::string& name) { system->show_system_balloon(name); };
    context.stop_music = [system] { system->stop_music(); };
    context.start_music = [system] { system->start_music(); };
    context.step_time_ms = [system] { return system->get_step_time_ms(); };
    context.is_app_active = [system] { return system->is_app_active(); };
    return context;
}

namespace {

// The context of the program's one screen system, remade when another system asks.
std::shared_ptr<BasicScreen> campaign_for_program(ScreenSystem& screens) {
    // Static, so that the context is still there after this call returns.
    static GameScreensContext context;
    if (context.game_screens != &screens)
        context = make_game_screens_context(screens);
    return create_campaign_screen(context);
}

}  // namespace

// Only registers the function; the context is made when the factory is first called.
void install_campaign_screens() {
    set_campaign_screen_factory(&campaign_for_program);
}

}  // namespace ostra::varnwick::gui
