/*
 * Builds the program's screen table by adding the campaign's entries to the application's own.
 * Each entry is a function that asks for the context of the calling screen system, makes its
 * screen on it and installs the handlers it was given. The contexts sit in one map that the
 * entries share, keyed by screen system and session, so screens of the same pair work on the same
 * context.
 */
#include "game/screens/program_screen_table.h"

#include <map>
#include <memory>
#include <utility>

#include "game/app/application_screens.h"
#include "game/app/game_screen_system.h"
#include "game/app/session_control.h"
#include "game/core/session.h"
#include "game/expedition/expedition_game_over_screen.h"
#include "game/expedition/expedition_screen.h"
#include "game/screens/active_items_screen.h"
#include "game/screens/bonuses_screen.h"
#include "game/screens/campaign_screen.h"
#include "game/screens/confirm_expedition_screen.h"
#include "game/screens/shop_information_screen.h"
#include "game/screens/shop_screen.h"

namespace ostra::varnwick::gui {

// The session is read at this moment. The host pointer is not owned, so the screen system must
// outlive the context.
GameScreensContext make_game_screens_context(gui::ScreenSystem& screens) {
    GameScreensContext context;
    context.session =
        screens.get_session_controller() ? screens.get_session_controller()->session() : nullptr;
    context.host = &screens;
    return context;
}

namespace {

using Made = ScreenTable::Made;
using Handler = ScreenTable::Handler;

// The campaign map and the screens of its shops.
void add_shop_screens(ScreenTable& table, const CampaignContextOf& context_of) {
    // The provider is captured by value, since the reference parameter may be gone by the time the
    // table is used. It is asked on each call rather than here, so filling the table makes no
    // context.
    table.campaign = [context_of](gui::ScreenSystem& screens) -> Made {
        return create_campaign_screen(context_of(screens));
    };
    table.shop = [context_of](gui::ScreenSystem& screens) -> Made {
        return create_shop_screen(context_of(screens));
    };
    table.shop_information = [context_of](gui::ScreenSystem& screens, const std::string& shop, Handler on_buy,
                                          Handler on_cancel) -> Made {
        // Both handlers are in place before the dialog is handed back, so it cannot be shown
        // without them.
        auto dialog = create_shop_information_screen(context_of(screens), shop);
        dialog->set_on_buy(std::move(on_buy));
        dialog->set_on_cancel(std::move(on_cancel));
        return dialog;
    };
    table.bonuses = [context_of](gui::ScreenSystem& screens) -> Made {
        return create_bonuses_screen(context_of(screens));
    };
}

// The way to an expedition and the expedition itself.
void add_expedition_screens(ScreenTable& table, const CampaignContextOf& context_of) {
    table.active_items = [context_of](gui::ScreenSystem& screens) -> Made {
        return create_active_items_screen(context_of(screens));
    };
    table.confirm_expedition = [context_of](gui::ScreenSystem& screens,
                                            const core::ExpeditionDescriptor& expedition, Handler on_confirm,
                                            Handler on_cancel) -> Made {
        auto dialog = create_confirm_expedition_screen(context_of(screens), expedition);
        dialog->set_on_confirm(std::move(on_confirm));
        dialog->set_on_cancel(std::move(on_cancel));
        return dialog;
    };
    table.expedition = [context_of](gui::ScreenSystem& screens, Handler on_finish) -> Made {
        auto expedition = create_expedition_screen(context_of(screens));
        expedition->set_on_finish(std::move(on_finish));
        return expedition;
    };
    // The root comes from the caller, so this one entry can serve more than one skin section.
    table.expedition_result = [context_of](gui::ScreenSystem& screens, const std::string& root,
                                           const core::ExpeditionDescriptor& expedition,
                                           Handler on_ok) -> Made {
        auto dialog = create_expedition_game_over_screen(context_of(screens), root, expedition);
        dialog->set_on_ok(std::move(on_ok));
        return dialog;
    };
}

}  // namespace

void add_campaign_screens(ScreenTable& table, CampaignContextOf context_of) {
    add_shop_screens(table, context_of);
    add_expedition_screens(table, context_of);
}

ScreenTable program_screen_table() {
    // The application's entries come first and the campaign's are then assigned over the same
    // table, so a campaign entry wins if both set one.
    ScreenTable table = application_screen_table();
    // One context for each screen system and session the campaign runs on, made when it first
    // asks and never changed: the campaign's screens hold it by reference, so a screen made for
    // one screen system or session keeps its own even when another asks. The table's copies
    // share the contexts and keep them as long as the last of them lives.
    using Key = std::pair<const gui::ScreenSystem*, const core::Session*>;
    // Shared, because std::function copies its callable and a map of unique_ptr cannot be copied.
    // The entries' copies of the provider thus all reach one map.
    auto contexts = std::make_shared<std::map<Key, std::unique_ptr<GameScreensContext>>>();
    add_campaign_screens(table, [contexts](gui::ScreenSystem& screens) -> GameScreensContext& {
        const auto& controller = screens.get_session_controller();
        // Having no controller gives a null session, which is a key like any other. If a system
        // asks with session A, then B, then A again, the map holds two contexts and the third
        // request gets the first one back.
        const Key key{&screens, controller ? controller->session() : nullptr};
        // The subscript inserts an empty pointer for a new key, and the reference lets the new
        // context be stored straight into that slot.
        std::unique_ptr<GameScreensContext>& context = (*contexts)[key];
        if (!context)
            context = std::make_unique<GameScreensContext>(make_game_screens_context(screens));
        return *context;
    });
    return table;
}

}  // namespace ostra::varnwick::gui
