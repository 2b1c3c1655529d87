/*
 * Builds a ScreenTable whose entries are lambdas that make a screen on demand.
 * application_screen_table runs three helpers that fill separate entries, so their order does not
 * matter and no screen exists until an entry is called. The lambdas capture nothing: the screen
 * system and the handlers arrive as arguments of each call, so the table may be copied or outlive
 * the code that built it. Where an entry takes a handler, it is attached before the screen is
 * returned.
 */
#include "game/app/application_screens.h"

#include <utility>

#include "framework/screens/logo_screen.h"
#include "game/app/best_results_screen.h"
#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/greeting_screen.h"
#include "game/app/loading_screen.h"
#include "game/app/main_menu_screen.h"
#include "game/app/message_box_screen.h"
#include "game/app/new_player_screen.h"
#include "game/app/options_screen.h"
#include "game/app/program_game_screen_host.h"
#include "game/app/select_player_screen.h"

namespace ostra::varnwick::gui {

namespace {

using Made = ScreenTable::Made;
using AnyMade = ScreenTable::AnyMade;
using Handler = ScreenTable::Handler;

// The start: the library's logos, the loading of the "Common" resources, the main menu.
void add_start_screens(ScreenTable& table) {
    // The logo screen is built without the screen system, so that parameter stays unnamed. This
    // entry and the level's return AnyMade, the others Made.
    table.logo = [](gui::ScreenSystem&, Handler finished) -> AnyMade {
        auto logo = std::make_shared<lark::DefaultLogoScreen>();
        logo->set_completion(std::move(finished));
        return logo;
    };
    table.loading = [](gui::ScreenSystem& screens, Handler loaded) -> Made {
        auto loading = create_loading_screen(screens);
        loading->set_on_close(std::move(loaded));
        return loading;
    };
    table.main_menu = [](gui::ScreenSystem& screens) -> Made { return create_main_menu_screen(screens); };
}

void add_menu_screens(ScreenTable& table) {
    // Whether the dialog can be cancelled is fixed at creation; the handler receives a string,
    // unlike the plain Handler of the other dialogs.
    table.new_player = [](gui::ScreenSystem& screens, bool cancellable,
                          std::function<void(const std::string&)> on_name) -> Made {
        auto dialog = create_new_player_screen(screens, cancellable);
        dialog->set_on_name(std::move(on_name));
        return dialog;
    };
    // No handler is taken here, nor for the main menu and the best results: these screens get only
    // the screen system to work with.
    table.select_player = [](gui::ScreenSystem& screens) -> Made {
        return create_select_player_screen(screens);
    };
    table.greeting = [](gui::ScreenSystem& screens, const std::string& root, Handler on_close) -> Made {
        auto greeting = create_greeting_screen(screens, root);
        greeting->set_on_close(std::move(on_close));
        return greeting;
    };
    table.options = [](gui::ScreenSystem& screens, Handler on_close) -> Made {
        auto options = create_options_screen(screens);
        options->set_on_close(std::move(on_close));
        return options;
    };
    table.best_results = [](gui::ScreenSystem& screens) -> Made {
        return create_best_results_screen(screens);
    };
    // Root, buttons and text are fixed when the box is made; the answer reaches the caller later,
    // as the int passed to on_answer.
    table.message_box = [](gui::ScreenSystem& screens, const std::string& root, unsigned buttons,
                           const std::wstring& text, std::function<void(int)> on_answer) -> Made {
        auto box = create_message_box_screen(screens, root, buttons, text);
        box->set_on_close(std::move(on_answer));
        return box;
    };
}

// The level screen and the menus over it.
void add_level_screens(ScreenTable& table) {
    table.pause = [](gui::ScreenSystem& screens, Handler on_resume) -> Made {
        auto pause = create_game_pause_screen(screens);
        pause->set_on_resume(std::move(on_resume));
        return pause;
    };
    // The handler receives a BreakButton, so one function can tell the menu's outcomes apart.
    table.game_break = [](gui::ScreenSystem& screens, std::function<void(BreakButton)> on_close) -> Made {
        auto menu = create_game_break_screen(screens);
        menu->set_on_close(std::move(on_close));
        return menu;
    };
    table.level = [](gui::ScreenSystem& screens) -> AnyMade { return create_level_screen(screens); };
}

}  // namespace

ScreenTable application_screen_table() {
    ScreenTable table;
    add_start_screens(table);
    add_menu_screens(table);
    add_level_screens(table);
    return table;
}

}  // namespace ostra::varnwick::gui
