// The campaign's dialogs over the screen stack without skins: the shop information's buy
// button against the money, the expedition confirmation's buttons by the can-start table, the
// result dialog's text choice, and Escape acting as cancel or OK.
#include <gtest/gtest.h>

#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/message_box_screen.h"
#include "game/app/session_controller.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/expedition_descriptor.h"
#include "game/expedition/expedition_game_over_screen.h"
#include "game/scene/scene_spots.h"
#include "game/screens/confirm_expedition_screen.h"
#include "game/screens/program_screen_table.h"
#include "game/screens/shop_information_screen.h"
#include "tests/game/screens/flow_fixture.h"

namespace gui = ostra::varnwick::gui;
namespace core = ostra::varnwick::core;

// The two balances sit on either side of the price: exactly 300 is enough to buy, one coin less is
// not. Each case makes its own dialog after the balance is set, so buy_enabled() is checked on a
// dialog that was created with that money.
TEST(CampaignDialogs, ShopInformationBuysOnlyWithMoneyAndEscapeCancels) {
    screens_test::Flow f;
    screens_test::Campaign& c = f.campaign;
    gui::GameScreensContext& context = f.context;
    struct Case {
        int money;
        bool enabled;
    };
    for (const Case& k : {Case{300, true}, Case{299, false}}) {
        // change_money() takes a difference, not a new balance, so the current money is subtracted
        // first. The second case therefore applies 299 - 300 = -1, and the cases don't depend on
        // the fixture's starting money.
        c.player().change_money(k.money - c.player().money());
        auto dialog = gui::create_shop_information_screen(context, "shop-1");
        EXPECT_EQ(dialog->buy_enabled(), k.enabled) << k.money;
        int bought = 0, cancelled = 0;
        // No functions installed: nothing happens.
        dialog->click_buy();
        dialog->on_escape();
        // The handlers hold references to counters declared after the dialog, which are gone
        // before the dialog is destroyed. They must only run from the calls below.
        dialog->set_on_buy([&] { ++bought; });
        dialog->set_on_cancel([&] { ++cancelled; });
        dialog->click_buy();
        dialog->click_cancel();
        dialog->on_escape();
        // click_buy() on a disabled button must not reach the handler, so the 299 case stays at 0.
        // With 300 the count is 1, because the first click came before a handler was installed.
        EXPECT_EQ(bought, k.enabled ? 1 : 0);
        EXPECT_EQ(cancelled, 2);
    }
    // An id that the shop data doesn't know must throw instead of giving an empty dialog; the type
    // of the exception is left open.
    EXPECT_ANY_THROW(gui::create_shop_information_screen(context, "shop-9"));
}

// One campaign serves all the rows, so each row sets money and respect again, while a started
// expedition stays started. For rows not yet paid the money must reach 100 and the respect 1; for
// paid rows only the respect counts, which is why they run with 0 coins.
TEST(CampaignDialogs, ExpeditionConfirmationFollowsTheCanStartTable) {
    screens_test::Flow f;
    screens_test::Campaign& c = f.campaign;
    gui::GameScreensContext& context = f.context;
    const core::ExpeditionDescriptor& exp1 = c.session->expedition_descriptor("exp-1");  // 100, respect 1
    struct Case {
        bool paid;
        int money;
        float respect;
        bool can_start;
        const char* text;
    };
    // The paid rows have to stay last: add_started_expedition() is not undone between rows, so an
    // unpaid row after them would see exp-1 as already bought.
    const Case cases[] = {
        {false, 100, 1.0f, true, "/not-bought/can-start/text/@label"},
        {false, 99, 1.0f, false, "/not-bought/short-of-coins/text/@label"},
        {false, 100, 0.5f, false, "/not-bought/cannot-start/text/@label"},
        {true, 0, 1.0f, true, "/bought/can-start/text/@label"},
        {true, 0, 0.5f, false, "/bought/cannot-start/text/@label"},
    };
    for (const Case& k : cases) {
        if (k.paid)
            c.player().add_started_expedition("exp-1");
        c.player().change_money(k.money - c.player().money());
        // add_respect() also takes a difference: going from 1.0 to 0.5 adds -0.5.
        c.player().add_respect(k.respect - c.player().respect());
        auto dialog = gui::create_confirm_expedition_screen(context, exp1);
        EXPECT_EQ(dialog->can_start(), k.can_start) << k.money << " " << k.respect;
        EXPECT_EQ(dialog->text_path(), k.text);
        EXPECT_EQ(dialog->yes_visible(), k.can_start);
        EXPECT_EQ(dialog->ok_visible(), !k.can_start);
        // The stars show what the expedition asks, not what the player has, and only when it
        // cannot start.
        EXPECT_FLOAT_EQ(dialog->respect_spot().respect(), 1.0f);
        EXPECT_EQ(dialog->respect_spot().is_visible(), !k.can_start);
        int confirmed = 0, cancelled = 0;
        dialog->on_escape();  // no handler: nothing
        dialog->set_on_confirm([&] { ++confirmed; });
        dialog->set_on_cancel([&] { ++cancelled; });
        dialog->click_yes();
        dialog->click_no();
        dialog->click_ok();
        dialog->on_escape();
        // The handler runs on click_yes() even in the rows where the yes button is hidden, so the
        // count is 1 in each row. Visibility alone tells the player that the trip can't start.
        EXPECT_EQ(confirmed, 1);
        // No, OK and Escape each cancel once; the Escape before the handlers were set is not
        // counted.
        EXPECT_EQ(cancelled, 3);
    }
}

// The words of a trip not paid for that cannot start are true in each case: the coins short, the
// respect short, or both; language texts with only the one text of those cases give it in each.
TEST(CampaignDialogs, ExpeditionConfirmationSaysWhatIsShort) {
    // Has a separate text for each reason, so each row must pick its own. %price% is replaced by
    // the expedition's price: "%price%, coins" is shown as "100, coins".
    const std::string every =
        "<confirm-expedition><not-bought>"
        "<cannot-start><text label=\"%price% and respect\"/></cannot-start>"
        "<short-of-coins><text label=\"%price%, coins\"/></short-of-coins>"
        "<short-of-coins-and-respect><text label=\"%price%, coins and "
        "respect\"/></short-of-coins-and-respect>"
        "</not-bought></confirm-expedition>";
    // Has only the cannot-start text, which the dialog must fall back to when the more exact node
    // is absent.
    const std::string one =
        "<confirm-expedition><not-bought>"
        "<cannot-start><text label=\"%price%: coins or respect\"/></cannot-start>"
        "</not-bought></confirm-expedition>";
    const struct {
        const char* name;
        // A reference, so the two strings above must outlive the table.
        const std::string& texts;
        int money;
        float respect;
        const wchar_t* shown;
    } cases[] = {
        {"coins short", every, 99, 1.0f, L"100, coins"},
        {"respect short", every, 100, 0.5f, L"100 and respect"},
        {"both short", every, 99, 0.5f, L"100, coins and respect"},
        {"coins short, one text", one, 99, 1.0f, L"100: coins or respect"},
        {"both short, one text", one, 99, 0.5f, L"100: coins or respect"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new campaign and new texts for each row, set up before the dialog is created, so
        // nothing carries over from the row before.
        screens_test::Flow f;
        screens_test::Skins skins("", "", k.texts);
        screens_test::Campaign& c = f.campaign;
        const core::ExpeditionDescriptor& exp1 = c.session->expedition_descriptor("exp-1");  // 100, respect 1
        c.player().change_money(k.money - c.player().money());
        c.player().add_respect(k.respect - c.player().respect());
        auto dialog = gui::create_confirm_expedition_screen(f.context, exp1);
        EXPECT_FALSE(dialog->can_start());
        EXPECT_EQ(dialog->text(), k.shown);
    }
}

// Escape and the OK button share one handler: the Escape before it is set does nothing, and the
// later Escape and click add up to 2.
TEST(CampaignDialogs, ExpeditionOverEscapeActsAsOk) {
    screens_test::Flow f;
    screens_test::Campaign& c = f.campaign;
    gui::GameScreensContext& context = f.context;
    auto dialog = gui::create_expedition_game_over_screen(context, "root/expedition-complete",
                                                          c.session->expedition_descriptor("exp-0"));
    dialog->on_escape();  // nothing installed
    int ok = 0;
    dialog->set_on_ok([&] { ++ok; });
    dialog->on_escape();
    dialog->click_ok();
    EXPECT_EQ(ok, 2);
}

// The label may stand on the result's own node, as for expedition-complete, or on a child named
// after the expedition's id, as exp-0 under expedition-failed. Which one wins when both are
// present is not covered here.
TEST(CampaignDialogs, ExpeditionOverTextIsTheRootsOrTheExpeditions) {
    screens_test::Flow f;
    screens_test::Skins skins("", "",
                              "<expedition-complete label=\"Found!\"/>"
                              "<expedition-failed><exp-0 label=\"Lost in the first\"/></expedition-failed>");
    const core::ExpeditionDescriptor& exp0 = f.campaign.session->expedition_descriptor("exp-0");
    EXPECT_EQ(gui::create_expedition_game_over_screen(f.context, "root/expedition-complete", exp0)->text(),
              L"Found!");
    EXPECT_EQ(gui::create_expedition_game_over_screen(f.context, "root/expedition-failed", exp0)->text(),
              L"Lost in the first");
}

// The program's table makes the program's own screens with the handlers its callers give, and
// the campaign's on the context of the screen system that asks, which hands the session the
// game's tutorial viewer.
TEST(CampaignDialogs, TheProgramsTableMakesItsOwnScreensOnItsOwnContext) {
    screens_test::Flow f;
    f.skins.reset();  // the program's screens without a look
    gui::ScreenSystem program{&f.manager, nullptr, nullptr, gui::program_screen_table()};
    // The controllers are built on the program's screen system, so it has to exist first; they use
    // the campaign's store from the fixture.
    program.install_session_controllers(gui::make_single_session_controllers(program, *f.campaign.store));
    const gui::ScreenTable& table = program.screen_table();
    // Starts at a value that neither check expects, so a handler that never ran can't pass for an
    // answer of 1.
    int answered = -1;
    auto box = table.message_box(program, "root/no-money-to-buy-item", 1, L"",
                                 [&](int answer) { answered = answer; });
    auto* message_box = dynamic_cast<gui::MessageBoxScreen*>(box.get());
    // An assertion that stops the test, since the next line uses the pointer.
    ASSERT_TRUE(message_box);
    message_box->on_enter();  // Enter acts as OK
    EXPECT_EQ(answered, 1);
    int button = -1;
    auto menu = table.game_break(program, [&](int pressed) { button = pressed; });
    ASSERT_TRUE(dynamic_cast<gui::GameBreakScreen*>(menu.get()));
    menu->on_escape();  // Escape continues
    EXPECT_EQ(button, 1);
    EXPECT_TRUE(dynamic_cast<gui::GamePauseScreen*>(table.pause(program, [] {}).get()));
    // These entries are only checked for having a maker; their screens are not opened here.
    for (const auto* entry : {&table.campaign, &table.shop, &table.bonuses, &table.active_items})
        EXPECT_TRUE(entry->filled()) << entry->name();

    const gui::GameScreensContext context = gui::make_game_screens_context(program);
    ASSERT_EQ(context.host, &program);
    // The host must hand back this very screen system for both roles, so addresses are compared,
    // not contents.
    EXPECT_EQ(&context.host->game_screens(), &program);
    EXPECT_EQ(&context.host->screen_stack(), &program);
    ASSERT_TRUE(context.session);
    EXPECT_EQ(context.session, program.get_session_controller()->session());
    // The campaign map hands the session the game's tutorial viewer.
    context.host->install_tutorial_viewer(*context.session);
    // The cast gives null both for a viewer of another type and for none at all, so either one
    // fails here.
    EXPECT_TRUE(dynamic_cast<gui::TutorialViewerController*>(context.session->tutorial_view().get()));
    // The viewer came through the program's host, so the session lets go of it before the
    // program's screens are cleared.
    context.session->reset_tutorial_view();
    program.clear();
}
