// The trade desk: building the slots up to the configured number, the per-slot button cycle under
// scripted clicks, the order balloon of a customer being served, and the lookups' errors.
#include "game/controls/trade_desk.h"

#include <gtest/gtest.h>

#include "engine/widgets/WidgetManager.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/statics.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/lark_screen_system.h"
#include "game/controls/game_buttons.h"
#include "game/controls/order_balloons.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "tests/game/controls/controls_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::TradeDesk;
using gui::TradeSlot;

std::string desk_failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

logic::CustomerOrder order_by_tag(std::initializer_list<const char*> tags) {
    logic::CustomerOrder order(logic::kOrderByTag);
    for (const char* tag : tags)
        order.add_request(logic::CustomerRequest("pack-0", 0, logic::Tags{tag}));
    return order;
}

struct TradeDeskTest : game_controls_test::ControlsFixture {
    ostra::lark::BasicStatic desktop;
    logic::Game game;
    logic::SlotsManager slots;
    std::vector<std::string> log;

    void SetUp() override {
        ControlsFixture::SetUp();
        config("game/@max_slots_number", "3");
        desktop.set_dimensions({800, 600});
        images["data/parking.png"] = scene_test::solid(20, 20, 0xFF00FF00, 2);
        images["data/order.png"] = scene_test::solid(30, 10, 0xFF0000FF);
        images["data/pay.png"] = scene_test::solid(16, 16, 0xFFFFFF00);
        images["data/pay-off.png"] = scene_test::solid(16, 16, 0xFF808080);
        add_plain_font();
        load_skins("",
                   "<game><trade-desk>"
                   "<parking><normal path=\"parking.png\" n_rows=\"2\" play-time=\"1\"/></parking>"
                   "<open-order><normal path=\"order.png\" n_rows=\"1\" play-time=\"1\"/></open-order>"
                   "<payment><normal path=\"pay.png\" n_rows=\"1\" play-time=\"1\"/>"
                   "<disabled path=\"pay-off.png\" n_rows=\"1\" play-time=\"1\"/></payment>"
                   "</trade-desk><customer-order-balloon><request-string color=\"255;255;255\">"
                   "<font id=\"plain\"/></request-string></customer-order-balloon></game>");
        // The buttons' sizes are stored properties, as the property files give them.
        for (auto [name, size] : {std::pair{"parking", ostra::lark::Size{20, 10}},
                                  std::pair{"open-order", ostra::lark::Size{30, 10}},
                                  std::pair{"payment", ostra::lark::Size{16, 16}}})
            ostra::lark::LarkPropertyHolder(std::string("root/game/trade-desk/") + name,
                                            ostra::lark::kLangPropertyManagerId)
                .add_dimensions_property("dimensions", size);
        // The shop's positions: slot n's buttons centred on (100 + 100 n, 50).
        ostra::lark::LarkPropertyHolder positions("root/game/slots/shop-0",
                                                  ostra::lark::kCommonPropertyManagerId);
        for (int n = 0; n < 3; ++n) {
            positions.add_point_property("payment-position-" + std::to_string(n), {100 + 100 * n, 50});
            positions.add_point_property("balloon-position-" + std::to_string(n), {90 + 100 * n, 80});
        }
    }

    std::unique_ptr<TradeDesk> make_desk(unsigned n) {
        slots.create_slots(n);
        auto desk = std::make_unique<TradeDesk>(&desktop, *session);
        desk->create(slots);
        // The desktop seats the chosen customer at the place: it walks there.
        desk->set_parking_handler([this](TradeSlot& s) {
            log.push_back("parking " + std::to_string(s.slot_index()));
            if (const auto c = s.logic_slot()->customer(); c && c->state() == logic::kCustomerWaiting)
                c->set_walking_to_desk();
        });
        desk->set_open_order_handler(
            [this](TradeSlot& s) { log.push_back("open " + std::to_string(s.slot_index())); });
        desk->set_slot_handler(
            [this](TradeSlot& s) { log.push_back("slot " + std::to_string(s.slot_index())); });
        desk->set_payment_handler([this](TradeSlot& s, const logic::Payment& p) {
            log.push_back("pay " + std::to_string(s.slot_index()) + " " + std::to_string(p.total()));
        });
        return desk;
    }

    std::shared_ptr<logic::Customer> customer_at(unsigned slot) {
        auto customer = std::make_shared<logic::Customer>(logic::kCustomerBoy);
        customer->attach(&game);
        customer->set_waiting_time(100.0f);
        slots.assign(slots.slot(slot), customer);
        return customer;
    }
};

TEST_F(TradeDeskTest, BuildsUpToTheConfiguredNumberOfSlots) {
    struct Case {
        unsigned slots;
        const char* failure;
    };
    for (const Case& c :
         {Case{3, "no failure"}, Case{4, "Attempt to create slots more than available one"}}) {
        SCOPED_TRACE(c.slots);
        slots.create_slots(c.slots);
        TradeDesk desk(&desktop, *session);
        EXPECT_EQ(desk_failure_of([&] { desk.create(slots); }), c.failure);
        if (c.slots <= 3) {
            ASSERT_EQ(desk.slots_number(), c.slots);
            for (unsigned i = 0; i < c.slots; ++i) {
                ASSERT_NE(desk.parking_button(i), nullptr);
                EXPECT_TRUE(desk.parking_button(i)->is_visible());
                // Centred on the payment position: the 20 x 10 frame at (90 + 100 i, 45).
                EXPECT_EQ(desk.parking_button(i)->get_position(),
                          (ostra::lark::Point{90 + 100 * static_cast<int>(i), 45}));
                EXPECT_EQ(desk.trade_slot(i)->get_position(),
                          (ostra::lark::Point{90 + 100 * static_cast<int>(i), 80}));
                EXPECT_FALSE(desk.trade_slot(i)->balloon().is_visible());
            }
        } else {
            EXPECT_EQ(desk.slots_number(), 0u) << "nothing is built";
        }
    }
}

TEST_F(TradeDeskTest, LookupsBeyondTheSlotsFailNamingWhatIsMissing) {
    auto desk = make_desk(2);
    EXPECT_EQ(desk->slot_position(2), (ostra::lark::Point{300, 50})) << "within max_slots_number";
    EXPECT_EQ(desk_failure_of([&] { desk->slot_position(3); }), "Attempt to take non-existent slot position");
    EXPECT_EQ(desk_failure_of([&] { desk->trade_slot(2); }), "Attempt to take non-existent trade slot");
    EXPECT_EQ(desk->parking_button(5), nullptr);
}

TEST_F(TradeDeskTest, EachSlotCyclesThroughItsButtonsUnderClicks) {
    auto desk = make_desk(2);
    auto customer = customer_at(1);
    ostra::lark::Control* parking = desk->parking_button(1);

    // Parking without a selected customer: the button stays enabled, and a click does nothing.
    EXPECT_TRUE(parking->is_enabled());
    click(*parking);
    EXPECT_TRUE(parking->is_visible());
    EXPECT_TRUE(log.empty());
    desk->set_selected_customer(customer);
    EXPECT_TRUE(parking->is_enabled());
    desk->set_selected_customer(nullptr);
    EXPECT_TRUE(parking->is_enabled()) << "a selection given up leaves the button enabled";
    desk->set_selected_customer(customer);
    click(*parking);
    EXPECT_FALSE(parking->is_visible());

    // The customer arrived: the open-order button.
    desk->start_operate(customer);
    ASSERT_NE(desk->open_order_button(1), nullptr);
    EXPECT_EQ(desk->open_order_button(1)->get_position(), (ostra::lark::Point{185, 45}));
    click(*desk->open_order_button(1));
    EXPECT_FALSE(desk->open_order_button(1)->is_visible());

    // The seller took the order: only a customer being served gets the balloon.
    game.set_order_generator([](logic::CustomerOrder* orders, unsigned) {
        orders[0] = order_by_tag({"ta", "tb"});
        return 1u;
    });
    desk->show_order(1);
    EXPECT_FALSE(desk->trade_slot(1)->balloon().is_visible());
    EXPECT_EQ(desk->trade_slot(1)->order_content(), nullptr);
    customer->set_state(logic::kCustomerAtDesk);
    const float waiting = customer->remaining_waiting_time();
    desk->show_order(1);
    TradeSlot& slot = *desk->trade_slot(1);
    EXPECT_TRUE(slot.balloon().is_visible());
    ASSERT_NE(slot.order_content(), nullptr);
    EXPECT_EQ(slot.order_content()->spots_count(), 2u);
    EXPECT_EQ(slot.get_dimensions(), slot.balloon().get_dimensions());
    EXPECT_LE(customer->remaining_waiting_time(), waiting);
    click(slot);

    // Served and paid: the payment button; a second click before the collection does nothing.
    customer->payment().add_items_amount(25);
    desk->finish_operate(customer);
    EXPECT_FALSE(slot.is_visible());
    EXPECT_FALSE(parking->is_visible()) << "a payment is owed";
    desk->add_payment(customer, customer->payment());
    EXPECT_TRUE(slots.slot(1)->payment_pending());
    ostra::lark::Control* payment = desk->payment_button(1);
    click(*payment);
    EXPECT_FALSE(payment->is_enabled());
    EXPECT_TRUE(desk->payment_clicked(1));
    click(*payment);
    desk->clear_selection();
    EXPECT_FALSE(desk->payment_clicked(1));
    EXPECT_FALSE(payment->is_enabled()) << "the flag is cleared, the button stays disabled";

    desk->payment_collected(1);
    EXPECT_FALSE(payment->is_visible());
    EXPECT_FALSE(slots.slot(1)->payment_pending());
    EXPECT_TRUE(parking->is_visible());
    EXPECT_EQ(log, (std::vector<std::string>{"parking 1", "open 1", "slot 1", "pay 1 25"}));
}

// A place whose click seated nobody (the desktop refused it: the place still taken) keeps its
// button, so that it can be given once it is free; one whose click seated the chosen customer
// loses it.
TEST_F(TradeDeskTest, APlaceThatSeatedNobodyKeepsItsButton) {
    struct Case {
        const char* what;
        bool seats;
    };
    for (const Case c : {Case{"refused", false}, Case{"seated", true}}) {
        SCOPED_TRACE(c.what);
        auto desk = make_desk(1);
        auto customer = customer_at(0);
        desk->set_selected_customer(customer);
        desk->set_parking_handler([&](TradeSlot&) {
            if (c.seats)
                customer->set_walking_to_desk();
        });
        click(*desk->parking_button(0));
        EXPECT_EQ(desk->parking_button(0)->is_visible(), !c.seats);
    }
}

// A customer seated at a place walks there first: the place's order can be asked for on the
// way, and the arrival brings no second open-order button.
TEST_F(TradeDeskTest, TheOrderOfACustomerOnTheWayCanBeAskedForOnce) {
    auto desk = make_desk(1);
    auto customer = customer_at(0);
    desk->set_selected_customer(customer);
    desk->set_parking_handler([&](TradeSlot&) { customer->set_walking_to_desk(); });
    click(*desk->parking_button(0));
    ostra::lark::Control* open = desk->open_order_button(0);
    ASSERT_NE(open, nullptr) << "a button while the customer walks";
    EXPECT_TRUE(open->is_visible());
    click(*open);
    EXPECT_FALSE(open->is_visible());
    customer->set_state(logic::kCustomerAtDesk);
    desk->start_operate(customer);
    EXPECT_EQ(desk->open_order_button(0), open);
    EXPECT_FALSE(open->is_visible()) << "the order was asked for already";
    EXPECT_EQ(log, std::vector<std::string>{"open 0"});
}

// The desk on a screen, clicked through the widget manager as the player clicks: a place's order
// balloon takes the clicks where it reaches over the next place, and a place whose order does not
// show takes none.
TEST_F(TradeDeskTest, AnOrderBalloonTakesTheClicksWhereItReachesOverTheNextPlace) {
    Lark::WidgetManager manager;
    manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
    ostra::lark::ScreenSystem screens(&manager, nullptr);
    auto screen = std::make_shared<ostra::lark::BasicScreen>("", new ostra::lark::Control());
    screen->control().set_dimensions({800, 600});
    screens.push(screen);
    screens.calculate();
    // The places' slots are 50 x 50, 100 pixels apart from (90, 80).
    for (int n = 0; n < 3; ++n)
        ostra::lark::LarkPropertyHolder("root/game/trade-desk/slot-" + std::to_string(n),
                                        ostra::lark::kLangPropertyManagerId)
            .add_dimensions_property("dimensions", {50, 50});
    slots.create_slots(3);
    TradeDesk desk(&screen->control(), *session);
    desk.create(slots);
    desk.set_slot_handler([this](TradeSlot& s) { log.push_back("slot " + std::to_string(s.slot_index())); });
    // The first place's customer asks for something long: its balloon reaches over the second
    // place.
    auto customer = customer_at(0);
    customer->set_state(logic::kCustomerAtDesk);
    game.set_order_generator([](logic::CustomerOrder* orders, unsigned) {
        orders[0] = order_by_tag({"a long and winding request"});
        return 1u;
    });
    desk.show_order(0);
    const ostra::lark::Point at = desk.trade_slot(0)->get_absolute_position();
    const ostra::lark::Size size = desk.trade_slot(0)->get_dimensions();
    ASSERT_GT(at.x + size.width, 200) << "the balloon reaches over the second place";
    screens.calculate();
    struct Case {
        ostra::lark::Point p;
        const char* clicked;  // "" for none
    };
    const Case cases[] = {
        {{at.x + 10, at.y + 10}, "slot 0"},                           // the balloon over its own place
        {{at.x + size.width - 3, at.y + size.height / 2}, "slot 0"},  // its right edge, over the next place
        {{225, at.y + size.height + 5}, ""},                          // the second place, below the balloon
        {{315, 100}, ""},                                             // the third place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        log.clear();
        manager.MouseMove(c.p.x, c.p.y);
        manager.MouseDown(c.p.x, c.p.y, 1);
        manager.MouseUp(c.p.x, c.p.y, 1);
        screens.calculate();
        EXPECT_EQ(log, *c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{});
    }
    screens.clear();
}

TEST_F(TradeDeskTest, NothingOwedBringsParkingBackAndAnEmptyOrderShowsNoBalloon) {
    auto desk = make_desk(1);
    auto customer = customer_at(0);
    desk->start_operate(customer);
    customer->set_state(logic::kCustomerAtDesk);
    game.set_order_generator([](logic::CustomerOrder* orders, unsigned) {
        orders[0] = logic::CustomerOrder(logic::kOrderByTag);
        return 1u;
    });
    desk->show_order(0);
    EXPECT_FALSE(desk->open_order_button(0)->is_visible());
    EXPECT_FALSE(desk->trade_slot(0)->balloon().is_visible());
    desk->parking_button(0)->hide();
    desk->finish_operate(customer);
    EXPECT_TRUE(desk->parking_button(0)->is_visible());
}

}  // namespace
