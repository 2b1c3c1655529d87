// The one way from a screen to the next: the table of the screens the game's screens open, one
// entry per screen, each a function that makes it (with the handlers its opener installs). The
// program fills every entry once, at its start (game/screens: program_screen_table), and hands
// the table to the application, whose screen system keeps it. A screen, the session controller
// and the application never include another screen to open it: they ask the table of their
// screen system (gui::ScreenSystem::screen_table, gui::BasicScreen::screen_table) and push what it makes.
// An entry that was never filled throws std::logic_error naming its screen when it is asked for,
// so a screen the program left out is an error the player and the log see, never a button that
// does nothing.
//
//     ScreenTable table = application_screen_table();
//     table.campaign = [](gui::ScreenSystem& screens) { return ...; };
//     push_screen(get_screen_system(), screen_table().campaign(get_screen_system()));
//
// A table is a value: copies share the functions. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "game/desktop/break_button.h"

namespace ostra::screens {
class Screen;
}
namespace ostra::varnwick::core {
class ExpeditionDescriptor;
}

namespace ostra::varnwick::gui {

class BasicScreen;
class ScreenSystem;

// Throws std::logic_error "The screen table has no <name> screen".
[[noreturn]] void throw_missing_screen(const char* name);

template <class Signature>
class ScreenEntry;

// One screen of the table: the function that makes it, under the screen's name.
template <class Result, class... Args>
class ScreenEntry<Result(Args...)> {
public:
    explicit ScreenEntry(const char* name) : name_(name) {}

    ScreenEntry& operator=(std::function<Result(Args...)> make) {
        make_ = std::move(make);
        return *this;
    }
    // The screen the entry makes; throws std::logic_error naming the screen when the entry was
    // never filled.
    Result operator()(Args... args) const {
        if (!make_)
            throw_missing_screen(name_);
        return make_(std::forward<Args>(args)...);
    }
    bool filled() const noexcept { return static_cast<bool>(make_); }
    const char* name() const noexcept { return name_; }

private:
    const char* name_;
    std::function<Result(Args...)> make_;
};

struct ScreenTable {
    using Made = std::shared_ptr<gui::BasicScreen>;
    using AnyMade = std::shared_ptr<screens::Screen>;
    using Handler = std::function<void()>;

    // The start: the logo before loading ("screen/@show_logo"; `finished` runs when it is over
    // and closes it), the loading screen (`loaded` runs once everything is loaded and the screen
    // queued its own close) and the main menu.
    ScreenEntry<AnyMade(gui::ScreenSystem&, Handler finished)> logo{"logo"};
    ScreenEntry<Made(gui::ScreenSystem&, Handler loaded)> loading{"loading"};
    ScreenEntry<Made(gui::ScreenSystem&)> main_menu{"main menu"};

    // The menus and dialogs of the game's application. Their handlers close the screen they
    // answer, except the pause menu's `on_resume`, which runs once the menu closed itself. A
    // message box has a skin root, its buttons (the bits of MessageBoxScreen::Kind) and a text;
    // `on_answer` gets the button's bit (MessageBoxScreen::kOk for OK). The break menu's
    // `on_close` gets the button.
    ScreenEntry<Made(gui::ScreenSystem&, bool cancellable,
                     std::function<void(const std::string& name)> on_name)>
        new_player{"new player"};
    ScreenEntry<Made(gui::ScreenSystem&)> select_player{"select player"};
    ScreenEntry<Made(gui::ScreenSystem&, const std::string& root, Handler on_close)> greeting{"greeting"};
    ScreenEntry<Made(gui::ScreenSystem&, Handler on_close)> options{"options"};
    ScreenEntry<Made(gui::ScreenSystem&)> best_results{"best results"};
    ScreenEntry<Made(gui::ScreenSystem&, const std::string& root, unsigned buttons, const std::wstring& text,
                     std::function<void(int answer)> on_answer)>
        message_box{"message box"};
    ScreenEntry<Made(gui::ScreenSystem&, Handler on_resume)> pause{"pause"};
    ScreenEntry<Made(gui::ScreenSystem&, std::function<void(BreakButton button)> on_close)> game_break{
        "break menu"};
    // The level screen of the session's playing level.
    ScreenEntry<AnyMade(gui::ScreenSystem&)> level{"level"};

    // The campaign: the map the main menu's play opens and the screens it leads to.
    ScreenEntry<Made(gui::ScreenSystem&)> campaign{"campaign"};
    ScreenEntry<Made(gui::ScreenSystem&)> shop{"shop"};
    ScreenEntry<Made(gui::ScreenSystem&, const std::string& shop, Handler on_buy, Handler on_cancel)>
        shop_information{"shop information"};
    ScreenEntry<Made(gui::ScreenSystem&)> bonuses{"bonuses"};
    ScreenEntry<Made(gui::ScreenSystem&)> active_items{"active items"};
    ScreenEntry<Made(gui::ScreenSystem&, const core::ExpeditionDescriptor& expedition, Handler on_confirm,
                     Handler on_cancel)>
        confirm_expedition{"expedition confirmation"};
    ScreenEntry<Made(gui::ScreenSystem&, Handler on_finish)> expedition{"expedition"};
    // The expedition's result on a skin root ("root/expedition-complete", "root/expedition-failed").
    ScreenEntry<Made(gui::ScreenSystem&, const std::string& root,
                     const core::ExpeditionDescriptor& expedition, Handler on_ok)>
        expedition_result{"expedition result"};
};

}  // namespace ostra::varnwick::gui
