// The level screen on the GUI screen system over a headless widget manager: a sample level of the
// committed content, a small skin of the test's own, and a player that only moves and clicks the
// mouse and presses keys through the widget manager.
#include "game/desktop/game_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "base/properties/lark_property_manager.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/gui/statics.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/lark_screen_system.h"
#include "framework/screens/screen_control.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/campaign_player.h"
#include "game/core/names.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/core/tutorial_player.h"
#include "game/desktop/game_desk_controls.h"
#include "game/floor/obstacles_grid.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"
#include "game/scene/bonuses_renderer.h"
#include "game/scene/desktop_shop_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/interface.h"
#include "game/scene/item_visual.h"
#include "game/scene/movable_text_renderer.h"
#include "game/scene/selection_renderers.h"
#include "game/scene/subject_renderer.h"
#include "platform/headless.h"
#include "tests/game/desktop/fixed_places.h"
#include "tests/game/desktop/level_screen_fixture.h"
#include "tests/game/desktop/recording_host.h"
#include "tests/game/scene/scene_fixture.h"
#include "tests/support/desk_player.h"
#include "tests/support/golden_png.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The bin and the assistants inside the 640 × 480 screen; the payment buttons come from the skin.
struct ScreenPlaces : desktop_test::FixedPlaces {
    IntPoint recycle_bin_position() override { return {600, 440}; }
    IntPoint assistant_parking_position(unsigned i) override { return {560, 300 + 40 * static_cast<int>(i)}; }
    IntPoint slot_position(unsigned) override { return {}; }
};

// A screen the game pushes over the level (pause, break menu, options, message): a plain root
// control; the test "presses" its buttons through the kept functions.
class PlainScreen : public ostra::lark::BasicScreen {
public:
    explicit PlainScreen(std::string name)
        : lark::BasicScreen("", new ostra::lark::Control()), name(std::move(name)) {}
    std::string name;
};

// The game's screen system and session controller as the level screen sees them.
struct Host : desktop_test::RecordingHost<GameScreenHost> {
    ostra::lark::ScreenSystem& screens;
    core::Session& game_session;

    Host(ostra::lark::ScreenSystem& s, core::Session& session) : screens(s), game_session(session) {}
    core::Session& session() override { return game_session; }
    std::string top() const {
        const auto* plain = dynamic_cast<const PlainScreen*>(screens.top_screen().get());
        return plain ? plain->name : (screens.top_screen() ? "level" : "");
    }
    bool level_screen_on_top() override { return top() == "level"; }
    bool break_menu_on_top() override { return top() == "break"; }
    void push(const char* name) override { screens.push_modal(std::make_shared<PlainScreen>(name)); }
    void close_top() override { screens.close_top(); }
};

DesktopSettings settings() {
    DesktopSettings s;
    s.customers_start_x = 120;
    s.customers_start_y = 100;
    s.default_customer_speed = 300.0f;
    s.appearing_customer_speed_min = 300.0f;
    s.appearing_customer_speed_max = 300.0f;
    s.seller_parking_time = 0.1f;
    s.default_seller_speed = 600.0f;
    s.levels_in_levelset = 6;
    return s;
}

// Particle effects that start at once, for every result the desktop shows.
std::string particles() {
    std::string effects;
    for (const char* name :
         {"respect-increase", "respect-not-changed", "respect-decrease", "click-combination-length1",
          "click-combination-length2", "click-combination-length3"})
        effects += std::string("<") + name + "><rects delay=\"0\"/></" + name + ">";
    return "<particles>" + effects + "</particles>";
}

// The coffee animation's offset, the same for every kind of customer.
std::string coffee_offsets() {
    std::string offsets;
    for (int kind = 0; kind < 16; ++kind)
        offsets += "<" + logic::name_of(kind) + " offset=\"5;-60\"/>";
    return offsets;
}

// The bought upgrades' drawing levels, without pictures.
std::string bonus_images() {
    std::string images;
    for (int kind = 2; kind <= 11; ++kind)
        images += std::string("<") + core::bonus_kind_name(kind) + " level=\"0\"/>";
    return "<bonuses><bonus-images>" + images + "</bonus-images></bonuses>";
}

// The common skin, the language skin with what a test adds to its "game" element, the texts.
std::string common_skin() {
    return "<game><subject-frame path=\"subject.png\"/>"
           "<active-assistant path=\"mark.png\" n_rows=\"1\" play-time=\"1\"><mark-offset offset=\"0;-50\"/>"
           "</active-assistant><active-customer path=\"mark.png\" n_rows=\"1\" play-time=\"1\"/>"
           "<shop-backgrounds><shop-0 path=\"background.png\"/></shop-backgrounds>"
           "<customer-received-coffee path=\"coffee.png\" n_rows=\"2\" play_time=\"0.5\"><offsets>" +
           coffee_offsets() +
           "</offsets></customer-received-coffee>"
           "<messages inertia_k=\"0.5\" accel_k=\"0.2\" viewing_time=\"0.5\">"
           "<default color=\"255;255;255\"><font id=\"plain\"/></default>"
           "<click-combination-length1><start position=\"200;60\"/><end position=\"200;20\"/>"
           "</click-combination-length1></messages></game>"
           "<coin-renderer speed=\"800\" acceleration=\"0\" max_coins=\"3\"><finish-position "
           "position=\"620;10\"/>"
           "<coin path=\"coin.png\" n_rows=\"1\" play-time=\"0.4\"/>"
           "<stars path=\"coin.png\" num_rows=\"1\" stars_per_sec=\"0\" speed_abs=\"0\" accel=\"0\" "
           "play_time=\"0.1\"/></coin-renderer>" +
           particles() + bonus_images();
}
std::string language_skin(const std::string& game) {
    return "<game>" + game +
           "<interface><money position=\"10;10\" color=\"255;255;255\"><font id=\"plain\"/>"
           "</money></interface></game>";
}
std::string texts() {
    return "<game><messages><customer-pick-item-satisfied>Thanks</customer-pick-item-satisfied>"
           "<click-combination-length1>Well done</click-combination-length1>"
           "</messages></game>";
}

// The item pictures of the floor: squares of 24 pixels that take every point.
struct Square : RangerItemVisual {
    int depth_ = 0;
    bool highlight_ = false;
    int depth() const override { return depth_; }
    void set_depth(int depth) override { depth_ = depth; }
    bool highlighted() const override { return highlight_; }
    void set_highlight(bool on) override { highlight_ = on; }
    int image_width() const override { return 24; }
    int image_height() const override { return 24; }
    bool accepts(int, int) const override { return true; }
};

struct GameScreenTest : level_test::LevelScreenFixture {
    GameScreenTest() : LevelScreenFixture(kWidth, kHeight, 32) {}

    std::unique_ptr<ostra::lark::LarkPropertyManager> properties;
    std::unique_ptr<ostra::lark::LarkPropertyHolder> positions;
    std::map<const logic::Item*, Square> squares;
    ostra::lark::ScreenSystem screens{&manager, nullptr};
    Host host{screens, runner.session()};
    std::shared_ptr<GameScreen> screen;

    void SetUp() override {
        LevelScreenFixture::SetUp();
        images["data/subject.png"] = scene_test::solid(20, 40, 0xFF4080C0);
        images["data/coin.png"] = scene_test::solid(8, 8, 0xFFFFD700);
        load_skins(common_skin(), language_skin(""), texts());
        properties = desktop_test::level_properties();
    }
    // The screen on the stack, with the desktop's own controls unless others are given.
    void start(std::unique_ptr<DesktopControls> controls = nullptr) {
        GameDesktopSetup setup;
        setup.controls = std::move(controls);
        setup.settings = settings();
        setup.places = std::make_unique<ScreenPlaces>();
        setup.movers = [](const std::shared_ptr<logic::Subject>& s) {
            return make_straight_mover(s, 600.0f);
        };
        setup.common_properties = properties.get();
        setup.floor = {60, 390, 560, 470};
        screen = create_game_screen(host, std::move(setup));
        // What the property files give the screen in the game.
        screen->control().set_dimensions({kWidth, kHeight});
        screens.push(screen);
    }
    void TearDown() override {
        ostra::lark::ConfigRegistry::application().set_string("game/@max_slots_number", "");
        ostra::lark::ConfigRegistry::application().set_string("game/@obstacle_cell_size", "");
        screens.clear();
        screen.reset();
        LevelScreenFixture::TearDown();
    }

    // The screen with the trade desk's buttons and the items ranger over squares of the floor:
    // slot n's buttons centred on (350, 150 + 80 n), its order balloon right of them. `language`
    // and `more_texts` join the skin's language part and its texts.
    void start_with_trade_desk(const std::string& language = "", const std::string& more_texts = "") {
        ostra::lark::ConfigRegistry::application().set_string("game/@max_slots_number", "6");
        images["data/parking.png"] = scene_test::solid(20, 20, 0xFF00FF00);
        images["data/order.png"] = scene_test::solid(20, 20, 0xFF0000FF);
        images["data/pay.png"] = scene_test::solid(20, 20, 0xFFFFFF00);
        // The buttons' skins, their sizes and the shop's positions, as the skin and the property
        // files give them.
        load_skins(
            common_skin(),
            language_skin("<trade-desk>"
                          "<parking><normal path=\"parking.png\" n_rows=\"1\" play-time=\"1\"/></parking>"
                          "<open-order><normal path=\"order.png\" n_rows=\"1\" play-time=\"1\"/></open-order>"
                          "<payment><normal path=\"pay.png\" n_rows=\"1\" play-time=\"1\"/></payment>"
                          "</trade-desk>") +
                language,
            texts() + more_texts);
        for (const char* name : {"parking", "open-order", "payment"})
            ostra::lark::LarkPropertyHolder(std::string("root/game/trade-desk/") + name,
                                            ostra::lark::kLangPropertyManagerId)
                .add_dimensions_property("dimensions", {20, 20});
        positions = std::make_unique<ostra::lark::LarkPropertyHolder>("root/game/slots/shop-0",
                                                                      ostra::lark::kCommonPropertyManagerId);
        for (int n = 0; n < 6; ++n) {
            positions->add_point_property("payment-position-" + std::to_string(n), {350, 150 + 80 * n});
            positions->add_point_property("balloon-position-" + std::to_string(n), {420, 120 + 80 * n});
        }
        // The pictures of the orders by image.
        for (const auto& item : runner.game().shop()->items()) {
            images["data/Gui/Items/" + item->id()] = scene_test::solid(16, 16, 0xFFC08040);
            for (const auto& tag : item->tags())
                images["data/Gui/Items/" + tag] = scene_test::solid(16, 16, 0xFFC08040);
        }
        start(make_trade_desk_controls(runner.session(), {60, 390, 560, 470},
                                       [this](const logic::Item& item) { return &squares[&item]; }));
    }

    GameDesktop& desktop() { return screen->desktop(); }
    DesktopCore& core() { return desktop().core(); }
    // One update step and one draw of the screen.
    void frame() {
        screens.calculate();
        draw();
    }
    void click(IntPoint p) {
        manager.MouseMove(p.x, p.y);
        manager.MouseDown(p.x, p.y, 1);
        manager.MouseUp(p.x, p.y, 1);
    }
    void key(int code) {
        manager.KeyDown(code);
        manager.KeyUp(code);
    }
    int money() { return runner.session().profile()->get_property<core::CampaignPlayer>()->money(); }
};

// Plays through mouse clicks only: the trade slots' areas and the items on the floor.
class ClickingPlayer {
public:
    explicit ClickingPlayer(GameScreenTest& t) : t_(t) {}

    // Where the items an assistant carries are handed to the customer of a slot.
    std::function<IntPoint(unsigned)> trade_slot_point;

    // One click at most per frame; true when it clicked.
    bool act() {
        ++frame_;
        DesktopCore& core = t_.core();
        logic::SlotsManager& slots = core.game().slots_manager();
        for (unsigned i = 0; i < slots.slots_number(); ++i) {
            const auto customer = slots.slot(i)->customer();
            if (const logic::Payment* payment = core.shown_payment(i)) {
                if (paying_.insert(i).second) {
                    clicked_payments += payment->total();
                    return click_slot_(i);
                }
            } else {
                paying_.erase(i);
            }
            // Asked again after a while: the button may not have been there yet.
            if (customer && customer->state() == logic::kCustomerAtDesk && customer->order().empty() &&
                frame_ >= opened_[customer.get()]) {
                opened_[customer.get()] = frame_ + 30;
                return click_slot_(i);
            }
        }
        if (const auto waiting = core.active_customer();
            waiting && waiting->state() == logic::kCustomerWaiting)
            for (unsigned i = 0; i < slots.slots_number(); ++i)
                if (!slots.slot(i)->customer() && !slots.slot(i)->payment_pending())
                    return click_slot_(i);
        return serve_(slots);
    }

    // Acts and runs a frame until the money has grown from money_before, 4000 frames at the
    // most; answers the growth.
    int play_until_paid(int money_before) {
        for (int i = 0; i < 4000; ++i) {
            act();
            t_.frame();
            if (const int paid = t_.money() - money_before; paid != 0)
                return paid;
        }
        return 0;
    }

    // The totals of the payments clicked.
    int clicked_payments = 0;

private:
    bool click_slot_(unsigned i) {
        t_.click(t_.desktop().navigator().slot_position(i));
        return true;
    }
    bool serve_(logic::SlotsManager& slots) {
        DesktopCore& core = t_.core();
        const auto assistant = core.active_assistant();
        SubjectMover* mover = assistant ? core.mover_of(*assistant) : nullptr;
        if (!mover || !mover->targets_empty())
            return false;
        for (unsigned i = 0; i < slots.slots_number(); ++i) {
            const logic::CustomerRequest* open =
                test_support::open_request_at_desk(slots.slot(i)->customer().get());
            if (!open)
                continue;
            if (logic::best_matching_item(assistant->items(), open->tags())) {
                if (!trade_slot_point)
                    return click_slot_(i);
                t_.click(trade_slot_point(i));
                return true;
            }
            if (const auto item = logic::best_matching_item(core.game().shop()->items(), open->tags())) {
                t_.click(
                    {static_cast<int>(item->position().x) + 12, static_cast<int>(item->position().y) + 12});
                return true;
            }
        }
        return false;
    }

    GameScreenTest& t_;
    std::map<const logic::Customer*, unsigned> opened_;
    unsigned frame_ = 0;
    std::set<unsigned> paying_;
};

TEST_F(GameScreenTest, ServesACustomerByClicksAndShowsTheScene) {
    start();
    const int money_before = money();
    frame();
    ASSERT_TRUE(desktop().is_prepared());
    EXPECT_EQ(core().game().game_time(), 0.0f);  // the first frame prepares and advances nothing
    EXPECT_EQ(host.music, 1u);
    // The seller and the floating messages are drawn by the desktop's widget tree as well, over
    // the scene and the interface (the seller's layer is 500).
    ASSERT_NE(desktop().message_renderer(), nullptr);
    EXPECT_EQ(desktop().message_renderer()->control()->parent(), &desktop());
    int sellers_attached = 0;
    for (const auto& renderer : desktop().renderers().renderers())
        if (auto subject = std::dynamic_pointer_cast<SubjectRenderer>(renderer))
            sellers_attached += subject->layer() == 500 && subject->control()->parent() == &desktop();
    EXPECT_EQ(sellers_attached, 1);

    // Until the first payment is collected: the money grows by the payment shown at the slot.
    ClickingPlayer player(*this);
    const int paid = player.play_until_paid(money_before);
    ASSERT_GT(paid, 0) << "no payment was collected by clicks";
    EXPECT_EQ(paid, player.clicked_payments);
    frame();
    EXPECT_EQ(desktop().interface().money_text(), std::to_wstring(money()));

    // A few more frames so the coins fly, then one frame of the whole screen.
    for (int i = 0; i < 5; ++i)
        frame();
    test_support::expect_golden(std::string(VARNWICK_SOURCE_DIR) + "/tests/game/desktop/golden/served.png",
                                target.GetBits(), kWidth, kHeight);
}

// The level's standing renderers join the list in one order: the shop's items, the seller, the
// chosen assistant's mark, the assistants, the chosen customer's mark, the effects, the walking
// targets, the bonuses, the floating texts and the particles. Renderers of one layer draw in list
// order, so the effects (layer 500, as the seller) come over the seller.
TEST_F(GameScreenTest, TheStandingRenderersAreMadeInTheirDrawingOrder) {
    start();
    frame();
    ASSERT_TRUE(desktop().is_prepared());
    std::vector<std::string> order;
    for (const auto& renderer : desktop().renderers().renderers()) {
        const BasicRenderer* r = renderer.get();
        if (dynamic_cast<const DesktopShopRenderer*>(r))
            order.push_back("shop");
        else if (auto subject = dynamic_cast<const SubjectRenderer*>(r))
            order.push_back(subject->layer() == 500   ? "seller"
                            : subject->layer() == 505 ? "assistant"
                                                      : "other");
        else if (dynamic_cast<const ActiveAssistantRenderer*>(r))
            order.push_back("active assistant");
        else if (dynamic_cast<const ActiveCustomerRenderer*>(r))
            order.push_back("active customer");
        else if (dynamic_cast<const EffectRenderer*>(r))
            order.push_back("effects");
        else if (dynamic_cast<const SubjectTargetsRenderer*>(r))
            order.push_back("targets");
        else if (dynamic_cast<const BonusesRenderer*>(r))
            order.push_back("bonuses");
        else if (dynamic_cast<const MovableTextRenderer*>(r))
            order.push_back("texts");
        else if (dynamic_cast<const ParticlesRenderer*>(r))
            order.push_back("particles");
    }
    std::vector<std::string> expected{"shop", "seller", "active assistant"};
    for (unsigned i = 0; i < core().game().assistants_number(); ++i)
        expected.push_back("assistant");
    for (const char* name : {"active customer", "effects", "targets", "bonuses", "texts", "particles"})
        expected.push_back(name);
    EXPECT_EQ(order, expected);
}

// With the shop's obstacle maps the characters walk over grids, the seller's among them: the
// level screen's first frame must build that one too, or the seller never walks to an order.
TEST_F(GameScreenTest, ServesByClicksOverTheObstacleMaps) {
    ostra::lark::ConfigRegistry::application().set_string("game/@obstacle_cell_size", "10");
    images["data/floor.png"] = scene_test::solid(800, 600, 0xFFFFFFFF);
    std::string common = common_skin();
    common.insert(
        common.find("<game>") + 6,
        "<customer-obstacles-map path=\"floor.png\"/><assistant-obstacles-map path=\"floor.png\"/>");
    load_skins(common, language_skin("<seller-obstacles-map path=\"floor.png\"/>"), texts());
    GameDesktopSetup setup;
    setup.settings = settings();
    setup.places = std::make_unique<ScreenPlaces>();
    setup.obstacle_maps = true;
    setup.common_properties = properties.get();
    setup.floor = {60, 390, 560, 470};
    screen = create_game_screen(host, std::move(setup));
    screen->control().set_dimensions({kWidth, kHeight});
    screens.push(screen);
    frame();
    ASSERT_TRUE(desktop().is_prepared());
    EXPECT_EQ(desktop().seller_grid().columns(), 80);

    const int money_before = money();
    ClickingPlayer player(*this);
    const int paid = player.play_until_paid(money_before);
    ASSERT_GT(paid, 0) << "no payment was collected by clicks";
    EXPECT_EQ(paid, player.clicked_payments);
}

// Every good the player clicks is a walk of the chosen assistant, queued behind the walks before
// it and shown by its number on the floor: goods clicked one after another, however many, each
// get the next number while the assistant is still on his way to the first.
TEST_F(GameScreenTest, EachGoodClickedIsQueuedAndNumberedOnTheFloor) {
    ostra::lark::ConfigRegistry::application().set_string("game/@obstacle_cell_size", "10");
    images["data/floor.png"] = scene_test::solid(800, 600, 0xFFFFFFFF);
    std::string common = common_skin();
    common.insert(
        common.find("<game>") + 6,
        "<customer-obstacles-map path=\"floor.png\"/><assistant-obstacles-map path=\"floor.png\"/>");
    load_skins(common, language_skin("<seller-obstacles-map path=\"floor.png\"/>"), texts());
    GameDesktopSetup setup;
    setup.settings = settings();
    setup.places = std::make_unique<ScreenPlaces>();
    setup.obstacle_maps = true;
    setup.common_properties = properties.get();
    setup.floor = {60, 390, 560, 470};
    screen = create_game_screen(host, std::move(setup));
    screen->control().set_dimensions({kWidth, kHeight});
    screens.push(screen);
    frame();
    ASSERT_TRUE(desktop().is_prepared());
    const SubjectTargetsRenderer* targets = nullptr;
    for (const auto& renderer : desktop().renderers().renderers())
        if (auto found = std::dynamic_pointer_cast<SubjectTargetsRenderer>(renderer))
            targets = found.get();
    ASSERT_NE(targets, nullptr);
    std::vector<std::shared_ptr<logic::Item>> goods(core().game().shop()->items().begin(),
                                                    core().game().shop()->items().end());
    ASSERT_GE(goods.size(), 3u);
    for (unsigned clicks = 1; clicks <= 3; ++clicks) {
        SCOPED_TRACE(clicks);
        core().on_item_selected(goods[clicks - 1]);
        frame();
        const auto labels = targets->labels();
        ASSERT_EQ(labels.size(), clicks) << "every click is a walk, and every walk has its number";
        for (unsigned i = 0; i < clicks; ++i)
            EXPECT_EQ(labels[i].text, std::to_wstring(i + 1));
    }
}

TEST_F(GameScreenTest, ServesThroughTheTradeDeskAndTheItemsRanger) {
    start_with_trade_desk();
    const int money_before = money();
    ClickingPlayer player(*this);
    player.trade_slot_point = [](unsigned n) { return IntPoint{430, 130 + 80 * static_cast<int>(n)}; };
    const int paid = player.play_until_paid(money_before);
    ASSERT_GT(paid, 0) << "no payment was collected by clicks";
    EXPECT_EQ(paid, player.clicked_payments);
}

// The day's hints over the level, as the program shows them: the tutorial screen of the session's
// view with a hint on the customer's payment whose input area is the whole level. A quick click on
// the coins (press and release between two frames) while the hint shows reaches the payment button
// below; it closes the hint only once the hint has shown for a second, and the click that closes
// it collects the payment as well.
TEST_F(GameScreenTest, AClickOnTheCoinsUnderThePaymentHintCollectsAndClosesItAfterItsFirstSecond) {
    struct Case {
        double shown;  // seconds the hint has shown at the click
        bool closes;
    };
    for (const Case c : {Case{0.2, false}, Case{1.2, true}}) {
        SCOPED_TRACE(testing::Message() << c.shown << " s");
        start_with_trade_desk(
            "<tutorial><balloon tail_offset=\"10\"/><balloon-content><next/><close/></balloon-content>"
            "<actions><customer-make-payment><balloon position=\"300;300\"><content dimensions=\"150;60\"/>"
            "</balloon><description position=\"0;0\"><font id=\"plain\"/></description>"
            "<input-box position=\"0;0\" "
            "dimensions=\"640;480\"/></customer-make-payment></actions></tutorial>",
            "<tutorial><actions><customer-make-payment label=\"Paid: click the "
            "coins\"/></actions></tutorial>");
        core::Session& session = runner.session();
        // A player who has seen no hint yet.
        session.profile()->set_property(std::make_shared<core::TutorialPlayer>());
        TutorialHost tutorial;
        tutorial.screens = &screens;
        tutorial.modal_push = [this](const std::shared_ptr<ostra::screens::Screen>& s) {
            screens.push_modal(s);
        };
        tutorial.session = &session;
        tutorial.step_time_ms = [] { return std::uint64_t{32}; };
        tutorial.play_sound = [](const std::string&) {};
        auto view = std::make_shared<TutorialViewerController>(tutorial);
        view->screen()->root().control().set_dimensions({kWidth, kHeight});
        session.set_tutorial_view(view);
        // A frame of the program: the screens, then the session hands new hints to its view.
        const auto program_frame = [&] {
            frame();
            session.update(32);
        };
        const auto hint_up = [&] { return screens.top_screen() == view->screen(); };
        const auto paid_slot = [&]() -> std::optional<unsigned> {
            for (unsigned i = 0; i < core().game().slots_manager().slots_number(); ++i)
                if (core().shown_payment(i))
                    return i;
            return std::nullopt;
        };

        // Served by clicks until the first payment comes with its hint.
        ClickingPlayer player(*this);
        player.trade_slot_point = [](unsigned n) { return IntPoint{430, 130 + 80 * static_cast<int>(n)}; };
        for (int i = 0; i < 4000 && !hint_up(); ++i) {
            if (!paid_slot())
                player.act();
            program_frame();
        }
        ASSERT_TRUE(hint_up());
        const std::optional<unsigned> slot = paid_slot();
        ASSERT_TRUE(slot);
        EXPECT_EQ(view->screen()->balloon_content()->text(), L"Paid: click the coins");
        EXPECT_TRUE(desktop().is_game_paused()) << "the day stands still under a hint";
        const int money_before = money();

        // The hint came up in the frame before: 32 ms each.
        for (double t = 0.032; t + 0.016 < c.shown; t += 0.032)
            program_frame();
        click(desktop().navigator().slot_position(*slot));
        program_frame();
        EXPECT_FALSE(desktop().shown_part(DeskPart::payment, *slot)) << "the coins' button took the click";
        EXPECT_EQ(hint_up(), !c.closes);
        if (!c.closes) {
            // Read, the hint is closed by a click of its own.
            for (int i = 0; i < 40; ++i)
                program_frame();
            click({20, 300});
            program_frame();
            EXPECT_FALSE(hint_up());
        }
        // The seller collects the payment without another click.
        for (int i = 0; i < 300 && money() == money_before; ++i)
            program_frame();
        EXPECT_GT(money(), money_before) << "the payment was collected";

        session.reset_tutorial_view();
        screens.clear();
        screen.reset();
    }
}

// During the day an item pointed at on the floor gets the shop screen's framed tooltip beside it:
// its description and what the numbers shown for it are (the interface's price, and what a
// customer pays). The interface keeps its line of the item as well.
TEST_F(GameScreenTest, AnItemPointedAtOnTheFloorHasItsTooltipBesideIt) {
    std::string texts = "<item-descriptions>";
    for (const auto& item : runner.game().shop()->items())
        texts += "<" + item->id() + " text=\"About " + item->id() + ".\"/>";
    texts +=
        "</item-descriptions><item-tooltip><price>Price: %price%</price>"
        "<value>A customer pays %value%</value></item-tooltip>";
    start_with_trade_desk("<tooltip><font id=\"plain\"/></tooltip>", texts);
    for (int i = 0; i < 3; ++i)
        frame();
    // The floor's pictures, as the game gives them: 24 pixels square.
    for (const auto& item : core().game().shop()->items())
        item->set_property(std::make_shared<ItemVisualProperty>(scene_test::solid(24, 24, 0xFFC08040)));
    const ostra::lark::TextTooltip& tooltip = desktop().item_tooltip();
    EXPECT_FALSE(tooltip.is_visible());
    const auto item = *core().game().shop()->items().begin();
    const IntPoint corner{static_cast<int>(item->position().x), static_cast<int>(item->position().y)};
    manager.MouseMove(corner.x + 12, corner.y + 12);
    frame();
    ASSERT_TRUE(tooltip.is_visible());
    const std::wstring id(item->id().begin(), item->id().end());
    EXPECT_EQ(tooltip.text(), L"About " + id + L".\nPrice: " + desktop().interface().item_price_text() +
                                  L"\nA customer pays " + std::to_wstring(item->sale_price()));
    EXPECT_EQ(desktop().interface().item_info_text(), L"About " + id + L".");
    // Beside the item's picture: right of it (or left where the screen ends), level with its
    // middle as far as the screen allows.
    const ostra::lark::Point at = tooltip.get_position();
    const ostra::lark::Size size = tooltip.get_dimensions();
    EXPECT_TRUE(at.x == corner.x + 24 + 6 || at.x + size.width == corner.x - 6) << at.x;
    EXPECT_EQ(at.y, std::min(corner.y + 12 - size.height / 2, kHeight - size.height));
    manager.MouseMove(20, 20);
    frame();
    EXPECT_FALSE(tooltip.is_visible()) << "the pointer left the item";
    EXPECT_EQ(desktop().interface().item_info_text(), L"");
}

// A click gives the item's tooltip away: it covers the neighbours the player looks for next, and
// the message a click may bring. It comes back when the pointer comes onto an item again.
TEST_F(GameScreenTest, AnItemsTooltipGivesWayToAClick) {
    std::string texts = "<item-descriptions>";
    for (const auto& item : runner.game().shop()->items())
        texts += "<" + item->id() + " text=\"About " + item->id() + ".\"/>";
    start_with_trade_desk("<tooltip><font id=\"plain\"/></tooltip>", texts + "</item-descriptions>");
    for (int i = 0; i < 3; ++i)
        frame();
    for (const auto& item : core().game().shop()->items())
        item->set_property(std::make_shared<ItemVisualProperty>(scene_test::solid(24, 24, 0xFFC08040)));
    const ostra::lark::TextTooltip& tooltip = desktop().item_tooltip();
    const auto item = *core().game().shop()->items().begin();
    const IntPoint on{static_cast<int>(item->position().x) + 12, static_cast<int>(item->position().y) + 12};
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    const Step steps[] = {
        {"pointed at", [&] { manager.MouseMove(on.x, on.y); }, true},
        {"clicked", [&] { manager.MouseDown(on.x, on.y, 1), manager.MouseUp(on.x, on.y, 1); }, false},
        {"the pointer still on it", [&] { manager.MouseMove(on.x + 2, on.y + 1); }, false},
        {"the pointer gone", [&] { manager.MouseMove(20, 20); }, false},
        {"pointed at again", [&] { manager.MouseMove(on.x, on.y); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        frame();
        EXPECT_EQ(tooltip.is_visible(), step.shown);
    }
}

TEST_F(GameScreenTest, CoffeeAnimationOverTheCustomer) {
    start();
    for (int i = 0; i < 400 && !core().customer_places()[0]; ++i)
        frame();
    const auto customer = core().customer_places()[0];
    ASSERT_TRUE(customer);
    const auto coffee_spots = [this] {
        std::vector<std::shared_ptr<AnimationSpotRenderer>> found;
        for (const auto& renderer : desktop().renderers().renderers())
            if (auto spot = std::dynamic_pointer_cast<AnimationSpotRenderer>(renderer);
                spot && spot->layer() == 300)
                found.push_back(spot);
        return found;
    };

    // Without its picture the animation is an error of the frame, naming the file as it would lie
    // on disk: in the data folder the fixture spells "Data".
    core().game().add_action(logic::make_customer_took_bonus(customer, 2));
    try {
        frame();
        ADD_FAILURE() << "no error";
    } catch (const ostra::DataFileError& e) {
        EXPECT_EQ(e.file(), "Data/coffee.png") << e.what();
    }
    EXPECT_TRUE(coffee_spots().empty());

    // Two cels of 10 x 8: the animation is centred on the customer moved by its kind's offset; a
    // journal table (kind 3) shows nothing.
    images["data/coffee.png"] = scene_test::solid(10, 16, 0xFF804020, 2);
    ostra::lark::Skin::common_skin()->clear_image_cache();
    core().game().add_action(logic::make_customer_took_bonus(customer, 3));
    frame();
    EXPECT_TRUE(coffee_spots().empty());
    const int x = static_cast<int>(customer->position().x), y = static_cast<int>(customer->position().y);
    core().game().add_action(logic::make_customer_took_bonus(customer, 2));
    screens.calculate();
    ASSERT_EQ(coffee_spots().size(), 1u);
    const FloatPoint at = coffee_spots()[0]->position();
    EXPECT_EQ(at.x, static_cast<float>(x - 5 + 5));
    EXPECT_EQ(at.y, static_cast<float>(y - 60 - 4));
    // It is gone once its half second has played.
    for (int i = 0; i < 25; ++i)
        frame();
    EXPECT_TRUE(coffee_spots().empty());
}

TEST_F(GameScreenTest, KeysOpenOneBreakMenuAndTheMissionCompleteClosesTheScreen) {
    start();
    frame();
    frame();
    const float time = core().game().game_time();
    EXPECT_GT(time, 0.0f);

    // Two Escapes: one break menu, which covers the level and pauses it.
    // Without the developer switch the developer keys do nothing.
    key(65);
    EXPECT_FALSE(core().draw_assistant_path());
    key(27);
    frame();
    key(27);
    frame();
    EXPECT_EQ(host.top(), "break");
    EXPECT_EQ(screens.stack().size(), 2u);
    EXPECT_TRUE(desktop().is_game_paused());
    frame();
    EXPECT_EQ(core().game().game_time(), time);
    host.break_result(kBreakContinue);
    frame();
    EXPECT_EQ(host.top(), "level");
    EXPECT_FALSE(desktop().is_game_paused());

    // Space: the pause screen; its resume and the activation leave the counter at 0.
    key(32);
    frame();
    EXPECT_EQ(host.top(), "pause");
    screens.close_top();
    host.resume();
    frame();
    EXPECT_EQ(host.top(), "level");
    EXPECT_FALSE(desktop().is_game_paused());

    // The mission is over: the day closes, the message follows, and closing it closes the level.
    const int money_before = money();
    runner.session().change_money(500);
    core().game().add_action(logic::make_mission_over(1));
    for (int i = 0; i < 200 && host.top() != "mission-complete"; ++i)
        frame();
    ASSERT_EQ(host.top(), "mission-complete");
    EXPECT_FALSE(runner.session().profile()->in_transaction<core::CampaignPlayer>());
    host.message_closed();
    frame();
    EXPECT_TRUE(screens.stack_empty());
    EXPECT_EQ(money(), money_before + 500);
}

}  // namespace
}  // namespace ostra::varnwick::gui
