// The level's desktop on the sample data: a session prepared by the headless level runner, a
// desktop over it with straight-walking characters, and a clicking player that uses only the
// desktop's own handlers.
#include "game/desktop/desktop_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/properties/config_registry.h"
#include "base/properties/lark_property_manager.h"
#include "game/core/campaign_player.h"
#include "game/core/session.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"
#include "tests/game/desktop/fixed_places.h"
#include "tests/game/desktop/sample_level.h"
#include "tests/support/desk_player.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

constexpr float kStep = 0.032f;

struct RecordingView : DesktopView {
    std::vector<std::string> sounds, messages, effects;
    std::vector<std::wstring> texts;
    unsigned coins = 0;
    bool last_coin_sound = false;
    std::vector<std::pair<unsigned, int>> payments;  // slot, total when shown
    std::vector<DayResult> days;

    void play_sound(const std::string& p) override { sounds.push_back(p); }
    void show_message(const std::string& p) override { messages.push_back(p); }
    void show_message_at(const std::string& p, IntPoint, IntPoint) override { messages.push_back(p); }
    void show_text(const std::wstring& t, IntPoint, IntPoint) override { texts.push_back(t); }
    void start_effect(const std::string& p) override { effects.push_back(p); }
    void add_coins(unsigned n, IntPoint, bool finish) override {
        coins += n;
        last_coin_sound = finish;
    }
    void show_payment(unsigned slot, const logic::Payment& p) override {
        payments.push_back({slot, p.total()});
    }
    void day_closed(DayResult r) override { days.push_back(r); }
    std::vector<const logic::Customer*> chosen;
    void customer_chosen(const std::shared_ptr<logic::Customer>& c) override { chosen.push_back(c.get()); }
    std::vector<const logic::Item*> not_ordered;
    void item_not_ordered(const std::shared_ptr<logic::Item>& item) override {
        not_ordered.push_back(item.get());
    }
    std::vector<const logic::Customer*> improved;
    void customer_mood_improved(const std::shared_ptr<logic::Customer>& c) override {
        improved.push_back(c.get());
        EXPECT_TRUE(sounds.empty() || sounds.back() != "root/game/sounds/customer-mood-improved")
            << "the smile comes before the sound";
    }
};

DesktopSettings test_settings() {
    DesktopSettings s;
    s.customers_start_x = 120;
    s.customers_start_y = 100;
    s.default_customer_speed = 150.0f;
    s.appearing_customer_speed_min = 150.0f;
    s.appearing_customer_speed_max = 200.0f;
    s.seller_parking_time = 0.1f;
    s.default_seller_speed = 600.0f;
    s.levels_in_levelset = 6;
    return s;
}

using desktop_test::level_properties;
using desktop_test::sample_level;

// A desktop over a prepared session; the runner's own game stays unused.
struct Level {
    tools::HeadlessLevel runner;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties = level_properties();
    desktop_test::FixedPlaces places;
    RecordingView view;
    DesktopCore desktop;
    std::vector<logic::GameAction> actions;  // every batch, as the bonus receiver sees it
    bool complete = false;

    explicit Level(
        unsigned seed, DesktopSettings settings = test_settings(),
        MoverFactory movers =
            [](const std::shared_ptr<logic::Subject>& s) { return make_straight_mover(s, 600.0f); })
        : runner(sample_level(seed)),
          desktop(runner.session(), view, places, std::move(movers), settings, properties.get()) {
        desktop.set_bonus_receiver([this](const logic::GameAction* batch, unsigned n) {
            actions.insert(actions.end(), batch, batch + n);
        });
        desktop.set_on_mission_complete([this] {
            complete = true;
            desktop.pause_game();
        });
    }
    int count(int kind) const {
        int n = 0;
        for (const auto& a : actions)
            n += a.kind == kind;
        return n;
    }
    std::shared_ptr<core::CampaignPlayer> campaign() {
        return runner.session().profile()->get_property<core::CampaignPlayer>();
    }
};

void place_items(logic::Game& game) {
    int i = 0;
    for (const auto& item : game.shop()->items())
        item->set_position({100.0f + 25.0f * static_cast<float>(i++), 420.0f});
}

TEST(DesktopCore, PlaysALevelToTheEndThroughItsOwnHandlers) {
    for (unsigned seed : {1u, 5u}) {
        SCOPED_TRACE(seed);
        Level level(seed);
        const int money_before = level.campaign()->money();

        level.desktop.prepare_level();
        EXPECT_EQ(level.desktop.game().game_time(), 0.0f);  // the first frame advances nothing
        EXPECT_FALSE(level.desktop.closed_day());
        place_items(level.desktop.game());

        test_support::DeskPlayer player(level.desktop);
        const float limit = level.desktop.game().settings().level_time + 600.0f;
        while (!level.complete && level.desktop.game().game_time() < limit) {
            player.act();
            level.desktop.calculate(kStep);
        }
        ASSERT_TRUE(level.complete);
        EXPECT_TRUE(level.desktop.mission_complete_pending());
        EXPECT_EQ(level.count(logic::kActionMissionOver), 1);
        EXPECT_GT(level.count(logic::kActionCustomerServed), 0);

        // The money the simulation asked for is the money the desktop collected.
        int asked = 0;
        for (const auto& [slot, total] : level.view.payments)
            asked += total;
        EXPECT_GT(asked, 0);
        EXPECT_EQ(static_cast<int>(level.view.payments.size()),
                  level.count(logic::kActionCustomerMakePayment));
        EXPECT_EQ(level.campaign()->money() - money_before, asked);
        EXPECT_EQ(level.view.days.size(), 1u);
        EXPECT_TRUE(level.runner.session().profile()->in_transaction<core::CampaignPlayer>());

        // The day as it was closed: the mission's counts, the result the player was shown and a
        // respect change of that result's sign; a level prepared again has closed no day yet.
        const std::optional<ClosedDay>& closed = level.desktop.closed_day();
        ASSERT_TRUE(closed);
        const auto mission = level.desktop.game().mission();
        ASSERT_TRUE(mission);
        EXPECT_EQ(static_cast<int>(closed->counts.left), mission->left_number());
        EXPECT_EQ(static_cast<int>(closed->counts.satisfied), mission->satisfied_number());
        EXPECT_EQ(static_cast<int>(closed->counts.dissatisfied), mission->dissatisfied_number());
        ASSERT_EQ(level.view.days.size(), 1u);
        EXPECT_EQ(closed->result, level.view.days.front());
        const std::pair<DayResult, bool> signs[] = {{DayResult::increase, closed->respect_delta > 0.0f},
                                                    {DayResult::not_changed, closed->respect_delta == 0.0f},
                                                    {DayResult::decrease, closed->respect_delta < 0.0f}};
        for (const auto& [result, sign_matches] : signs)
            if (closed->result == result)
                EXPECT_TRUE(sign_matches) << closed->respect_delta;
        level.desktop.reset_game();
        level.desktop.prepare_level();
        EXPECT_FALSE(level.desktop.closed_day());
    }
}

// A straight mover that tests give a twist by overriding one operation.
class ForwardingMover : public SubjectMover {
public:
    explicit ForwardingMover(const std::shared_ptr<logic::Subject>& s)
        : straight_(make_straight_mover(s, 600.0f)) {}
    void move_to(IntPoint target, bool force, std::function<void()> on_arrival) override {
        straight_->move_to(target, force, std::move(on_arrival));
    }
    bool targets_empty() const override { return straight_->targets_empty(); }
    float speed() const override { return straight_->speed(); }
    void set_speed(float speed) override { straight_->set_speed(speed); }
    void set_direction(int direction) override { straight_->set_direction(direction); }
    int direction() const override { return straight_->direction(); }
    void reset() override { straight_->reset(); }
    void update(float dt) override { straight_->update(dt); }

private:
    std::unique_ptr<SubjectMover> straight_;
};

// A mover that drops a walk to where the character stands unless forced, as the walks over the
// obstacles grid do when the target is the character's own cell.
class DroppingMover : public ForwardingMover {
public:
    explicit DroppingMover(const std::shared_ptr<logic::Subject>& s) : ForwardingMover(s), subject_(s) {}
    void move_to(IntPoint target, bool force, std::function<void()> on_arrival) override {
        const logic::Point2f at = subject_->position();
        if (!force && targets_empty() && static_cast<int>(at.x) == target.x &&
            static_cast<int>(at.y) == target.y)
            return;
        ForwardingMover::move_to(target, force, std::move(on_arrival));
    }

private:
    std::shared_ptr<logic::Subject> subject_;
};

// Customers whose first stop is where they come in, left alone until their patience runs out:
// each walk out ends where the customer stands, and every one of them is still gone, so the
// day ends.
TEST(DesktopCore, CustomersLeavingFromWhereTheirWalkOutEndsAreGone) {
    DesktopSettings settings = test_settings();
    settings.customers_start_x = kCustomerOffSceneX;
    Level level(1, settings, [](const std::shared_ptr<logic::Subject>& s) -> std::unique_ptr<SubjectMover> {
        if (std::dynamic_pointer_cast<logic::Customer>(s))
            return std::make_unique<DroppingMover>(s);
        return make_straight_mover(s, 600.0f);
    });
    level.desktop.prepare_level();
    const float limit = level.desktop.game().settings().level_time + 600.0f;
    while (!level.complete && level.desktop.game().game_time() < limit)
        level.desktop.calculate(kStep);
    EXPECT_TRUE(level.complete);
    EXPECT_GT(level.count(logic::kActionCustomerWantsToLeave), 0);
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

void run(Level& level, unsigned frames) {
    for (unsigned i = 0; i < frames; ++i)
        level.desktop.calculate(kStep);
}

TEST(DesktopFrame, PausedFrameChangesNothing) {
    Level level(1);
    level.desktop.prepare_level();
    run(level, 10);
    level.desktop.pause_game();
    level.desktop.pause_game();
    level.desktop.game().add_action(logic::make_mission_time_over());
    const float time = level.desktop.game().game_time();
    const unsigned queued = level.desktop.game().actions_number();
    const std::size_t seen = level.actions.size();
    run(level, 5);
    EXPECT_EQ(level.desktop.game().game_time(), time);
    EXPECT_EQ(level.desktop.game().actions_number(), queued);
    EXPECT_EQ(level.actions.size(), seen);
    level.desktop.resume_game();
    EXPECT_TRUE(level.desktop.is_game_paused());  // one pause is still held
    level.desktop.resume_game();
    run(level, 1);
    EXPECT_GT(level.desktop.game().game_time(), time);
    EXPECT_EQ(level.desktop.game().actions_number(), 0u);
}

// The player opens a customer's order while the customer still walks to the place and the
// seller gets there first: the order opens once the customer arrives; the click is not lost.
TEST(DesktopFrame, AnOrderOpenedWhileTheCustomerWalksOpensOnArrival) {
    DesktopSettings settings = test_settings();
    settings.default_customer_speed = 40.0f;  // the seller walks at 600
    Level level(1, settings);
    level.desktop.prepare_level();
    for (unsigned i = 0; i < 2000 && !(level.desktop.active_customer() &&
                                       level.desktop.active_customer()->state() == logic::kCustomerWaiting);
         ++i)
        run(level, 1);
    const auto customer = level.desktop.active_customer();
    ASSERT_NE(customer, nullptr);
    run(level, 30);  // in the shop, at the customers' speed
    level.desktop.on_parking_clicked(0);
    ASSERT_EQ(customer->state(), logic::kCustomerWalkingToDesk);
    level.desktop.on_open_order_clicked(0);
    bool seller_first = false;
    for (unsigned i = 0; i < 3000 && customer->state() == logic::kCustomerWalkingToDesk; ++i) {
        run(level, 1);
        seller_first = seller_first || level.desktop.seller_controller()->targets_empty();
    }
    ASSERT_TRUE(seller_first) << "the seller was at the place before the customer";
    ASSERT_EQ(customer->state(), logic::kCustomerAtDesk);
    EXPECT_FALSE(customer->order().empty());
    EXPECT_TRUE(level.desktop.order_shown(0));
}

// Every receiver sees the batch in posting order; a kind outside 0-17 reaches the bonus receiver
// and causes no reaction.
TEST(DesktopFrame, BatchInPostingOrder) {
    Level level(1);
    level.desktop.prepare_level();
    run(level, 1);
    level.actions.clear();
    level.view.sounds.clear();
    logic::GameAction odd = logic::make_mission_time_over();
    odd.kind = 42;
    level.desktop.game().add_action(logic::make_mission_time_over());
    level.desktop.game().add_action(odd);
    run(level, 1);
    const auto first =
        std::find_if(level.actions.begin(), level.actions.end(),
                     [](const logic::GameAction& a) { return a.kind == logic::kActionMissionTimeOver; });
    ASSERT_NE(first, level.actions.end());
    ASSERT_NE(first + 1, level.actions.end());
    EXPECT_EQ((first + 1)->kind, 42);
    EXPECT_EQ(
        std::count(level.view.sounds.begin(), level.view.sounds.end(), "root/game/sounds/mission-time-over"),
        1);
}

TEST(DesktopFrame, SellerGoesHomeOnTheFourthFrame) {
    DesktopSettings settings = test_settings();
    settings.seller_parking_time = 0.1f;
    Level level(1, settings);
    level.desktop.prepare_level();
    SubjectMover& seller = *level.desktop.mover_of(*level.desktop.game().seller());
    level.desktop.on_open_order_clicked(0);  // an empty slot: the seller walks there and back
    unsigned frame = 0, homeward = 0;
    for (unsigned i = 0; i < 200; ++i) {
        const float before = level.desktop.seller_parking_countdown();
        level.desktop.calculate(kStep);
        const float after = level.desktop.seller_parking_countdown();
        if (frame == 0 && after > 0.0f)
            frame = 1;  // the arrival set the countdown and this frame ran it down once
        else if (frame > 0 && before > 0.0f)
            ++frame;
        if (before > 0.0f && after <= 0.0f) {
            ++homeward;
            EXPECT_FALSE(seller.targets_empty());
            EXPECT_EQ(frame, 4u);
        }
    }
    EXPECT_EQ(homeward, 1u);
    EXPECT_TRUE(seller.targets_empty());
    EXPECT_FLOAT_EQ(level.desktop.game().seller()->position().x, 500.0f);
}

// Six places; a seventh customer waits unseen for a freed place, and one that leaves unseen is
// gone at once.
TEST(DesktopFrame, SeventhCustomerIsHeldUntilAPlaceFrees) {
    Level level(1);
    level.desktop.prepare_level();
    level.desktop.pause_game();  // the simulation's own customers stay away
    std::vector<std::shared_ptr<logic::Customer>> customers;
    for (int i = 0; i < 8; ++i) {
        customers.push_back(std::make_shared<logic::Customer>(i));
        customers.back()->set_waiting_time(100.0f);
        level.desktop.game().attach_object(*customers.back());
        level.desktop.game().add_action(logic::make_customer_appeared(customers.back()));
    }
    level.desktop.resume_game();
    run(level, 1);
    for (unsigned i = 0; i < kCustomerPlaces; ++i)
        EXPECT_EQ(level.desktop.customer_places()[i], customers[i]) << i;
    EXPECT_EQ(level.desktop.held_customers().size(), 2u);
    EXPECT_EQ(level.desktop.mover_of(*customers[6]), nullptr);
    EXPECT_EQ(level.desktop.active_customer(), customers[0]);
    EXPECT_FLOAT_EQ(customers[2]->position().y, 100.0f + 160.0f);

    level.desktop.game().add_action(logic::make_customer_wants_to_leave(customers[7]));
    level.desktop.game().add_action(logic::make_customer_wants_to_leave(customers[2]));
    run(level, 1);
    EXPECT_TRUE(customers[7]->is_gone());  // never seen: gone at once
    EXPECT_EQ(level.desktop.customer_places()[2], customers[6]);
    const auto& held = level.desktop.held_customers();  // the simulation's own customers may wait there
    EXPECT_EQ(std::count(held.begin(), held.end(), customers[6]), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), customers[7]), 0);
    EXPECT_NE(level.desktop.mover_of(*customers[6]), nullptr);
    EXPECT_FALSE(customers[2]->is_gone());  // still walking out
    run(level, 100);
    EXPECT_TRUE(customers[2]->is_gone());
}

TEST(DesktopFrame, ClickCombinationRewards) {
    const unsigned lengths[3] = {3, 6, 9};
    struct Case {
        unsigned count;
        int reward;
    };
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{5, 1}, Case{6, 2}, Case{9, 3}, Case{40, 3}})
        EXPECT_EQ(click_combination_reward(c.count, lengths), c.reward) << c.count;
}

TEST(DesktopFrame, AdrenalinSpeedsUpAndBackAndIgnoresBadFactors) {
    Level level(1);
    level.desktop.prepare_level();
    SubjectMover& seller = *level.desktop.mover_of(*level.desktop.game().seller());
    seller.set_speed(100.0f);
    struct Case {
        float factor;
        float during;
    };
    for (const Case c : {Case{1.5f, 150.0f}, Case{0.0f, 100.0f}, Case{-2.0f, 100.0f}}) {
        auto device = std::make_shared<logic::AdrenalinDeviceBonus>(10.0f, c.factor);
        level.desktop.game().add_action(logic::make_bonus_appeared(device));
        run(level, 1);
        EXPECT_FLOAT_EQ(seller.speed(), c.during) << c.factor;
        level.desktop.game().add_action(logic::make_bonus_disappeared(device));
        run(level, 1);
        EXPECT_FLOAT_EQ(seller.speed(), 100.0f) << c.factor;
    }
}

// A payment becomes money once, however often it is clicked; coins are min(total, max_coins).
TEST(DesktopFrame, PaymentsAreCollectedOnce) {
    struct Case {
        int amount, tips;
        unsigned coins;
        bool finish_sound;
    };
    for (const Case c : {Case{7, 0, 7, true}, Case{12, 3, 10, false}}) {
        Level level(1);
        level.desktop.prepare_level();
        run(level, 1);
        auto customer = std::make_shared<logic::Customer>(0);
        level.desktop.game().slots_manager().assign(level.desktop.game().slots_manager().slot(0), customer);
        customer->payment().add_items_amount(c.amount);
        customer->payment().add_extra_amount(c.tips);
        const int money = level.campaign()->money();
        level.desktop.game().add_action(logic::make_customer_make_payment(customer));
        run(level, 1);
        ASSERT_NE(level.desktop.shown_payment(0), nullptr);
        EXPECT_TRUE(level.desktop.game().slots_manager().slot(0)->payment_pending());
        level.desktop.on_payment_clicked(0);
        level.desktop.on_payment_clicked(0);
        run(level, 60);
        EXPECT_EQ(level.campaign()->money() - money, c.amount + c.tips);
        EXPECT_EQ(level.desktop.shown_payment(0), nullptr);
        EXPECT_FALSE(level.desktop.game().slots_manager().slot(0)->payment_pending());
        EXPECT_EQ(level.view.coins, c.coins);
        EXPECT_EQ(level.view.last_coin_sound, c.finish_sound);
        // The items' amount, and beside it the tips: together the money taken.
        EXPECT_NE(std::find(level.view.texts.begin(), level.view.texts.end(), std::to_wstring(c.amount)),
                  level.view.texts.end());
        const bool tips_shown = std::find(level.view.texts.begin(), level.view.texts.end(),
                                          L"+" + std::to_wstring(c.tips)) != level.view.texts.end();
        EXPECT_EQ(tips_shown, c.tips > 0);
        if (c.tips > 0)
            EXPECT_EQ(std::find(level.view.texts.begin(), level.view.texts.end(),
                                std::to_wstring(c.amount + c.tips)),
                      level.view.texts.end())
                << "the total beside the tips counts them twice";
    }
}

// A customer whose mood improves gets a "+" smile over them, then the sound.
TEST(DesktopFrame, AnImprovedMoodShowsASmileThenPlaysItsSound) {
    Level level(1);
    level.desktop.prepare_level();
    run(level, 1);
    auto customer = std::make_shared<logic::Customer>(0);
    level.view.sounds.clear();
    level.desktop.game().add_action(logic::make_customer_mood_improved(customer));
    run(level, 1);
    ASSERT_EQ(level.view.improved.size(), 1u);
    EXPECT_EQ(level.view.improved[0], customer.get());
    ASSERT_FALSE(level.view.sounds.empty());
    EXPECT_EQ(level.view.sounds[0], "root/game/sounds/customer-mood-improved");
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

// Characters are drawn as 40 x 80 rectangles with their position at the top-left corner.
struct RectView : RecordingView {
    std::optional<IntRect> subject_rect(const logic::Subject& s) override {
        const auto p = s.position();
        return IntRect{static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.x) + 40,
                       static_cast<int>(p.y) + 80};
    }
};

struct InputLevel {
    tools::HeadlessLevel runner;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties = level_properties();
    desktop_test::FixedPlaces places;
    RectView view;
    DesktopCore desktop;
    unsigned breaks = 0, pauses = 0;

    explicit InputLevel(DesktopSettings settings)
        : runner(sample_level(1)), desktop(runner.session(), view, places, {}, settings, properties.get()) {}
};

TEST(DesktopInput, KeysAndClicks) {
    InputLevel level(test_settings());
    DesktopCore& d = level.desktop;
    EXPECT_FALSE(d.on_key_press(27));  // not prepared: nothing
    d.prepare_level();
    EXPECT_FALSE(d.on_key_press(27));  // no break handler
    d.set_on_break([&] { ++level.breaks; });
    d.set_on_pause([&] { ++level.pauses; });
    EXPECT_TRUE(d.on_key_press(27));
    EXPECT_FALSE(d.on_key_press(32));  // the pause handler runs; the key stays not handled
    EXPECT_EQ(level.breaks, 1u);
    EXPECT_EQ(level.pauses, 1u);
    EXPECT_FALSE(d.on_key_press(65));  // developer keys off
    EXPECT_FALSE(d.draw_assistant_path());

    logic::Game& game = d.game();
    ASSERT_GE(game.assistants_number(), 1u);
    const auto assistant = game.assistant(0);
    assistant->set_position({100.0f, 100.0f});
    EXPECT_TRUE(d.on_select_press({110, 110}));
    EXPECT_EQ(d.active_assistant(), assistant);
    EXPECT_FALSE(d.on_select_press({5, 5}));
    d.pause_game();
    EXPECT_FALSE(d.on_select_press({110, 110}));  // paused: clicks are ignored
    d.resume_game();

    // A right click stops the assistants where they are; their arrivals never come.
    SubjectMover& mover = *d.mover_of(*assistant);
    bool arrived = false;
    mover.move_to({700, 100}, false, [&] { arrived = true; });
    d.calculate(kStep);
    const float x = assistant->position().x;
    EXPECT_FALSE(d.on_context_press());
    for (int i = 0; i < 50; ++i)
        d.calculate(kStep);
    EXPECT_FALSE(arrived);
    EXPECT_FLOAT_EQ(assistant->position().x, x);
}

TEST(DesktopInput, DeveloperKeys) {
    DesktopSettings settings = test_settings();
    settings.debug_keys = true;
    InputLevel level(settings);
    DesktopCore& d = level.desktop;
    d.prepare_level();
    SubjectMover& seller = *d.mover_of(*d.game().seller());
    const int direction = seller.direction();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(d.on_key_press(39));
    EXPECT_EQ(seller.direction(), direction);
    const float speed = seller.speed();
    EXPECT_TRUE(d.on_key_press(38));
    EXPECT_FLOAT_EQ(seller.speed(), speed + 1.0f);
    EXPECT_TRUE(d.on_key_press(40));
    EXPECT_TRUE(d.on_key_press(65));
    EXPECT_TRUE(d.draw_assistant_path());
    EXPECT_TRUE(d.on_key_press(83));
    EXPECT_TRUE(d.draw_seller_path());
    EXPECT_FALSE(d.on_key_press(66));
}

// Waiting customers stand 80 pixels apart and a taller figure reaches over its neighbour: where
// figures overlap, the customer who has waited longest takes the click; each stays reachable where
// it stands alone, and only the first max_slots_number waiting customers count.
TEST(DesktopInput, WhereWaitingCustomersOverlapTheOneWhoWaitedLongestTakesTheClick) {
    struct Case {
        unsigned max_slots;
        IntPoint at;
        int chosen;  // 0 the first customer in, 1 the second; -1 none
    };
    const Case cases[] = {
        {2, {310, 110}, 0},   // the first alone
        {2, {310, 150}, 0},   // where the two overlap
        {2, {310, 190}, 1},   // the second alone
        {1, {310, 150}, 0},   // only the first counts
        {1, {310, 190}, -1},  // the second is beyond the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max_slots << " counted, " << c.at.x << "," << c.at.y);
        DesktopSettings settings = test_settings();
        settings.max_slots_number = c.max_slots;
        InputLevel level(settings);
        DesktopCore& d = level.desktop;
        d.prepare_level();
        // Two customers in, in the order they came; nobody is served.
        std::vector<std::shared_ptr<logic::Customer>> waiting;
        for (int i = 0; i < 5000 && waiting.size() < 2; ++i) {
            d.calculate(kStep);
            waiting.clear();
            for (const auto& customer : d.game().waves_manager().present_customers())
                if (customer->state() == logic::kCustomerWaiting)
                    waiting.push_back(customer);
        }
        ASSERT_EQ(waiting.size(), 2u);
        // Figures 80 high, 40 apart: the first one's lower half is the second one's upper half.
        waiting[0]->set_position({300.0f, 100.0f});
        waiting[1]->set_position({300.0f, 140.0f});
        d.set_active_customer(nullptr);
        EXPECT_EQ(d.on_select_press(c.at), c.chosen >= 0);
        EXPECT_EQ(d.active_customer().get(),
                  c.chosen >= 0 ? waiting[static_cast<std::size_t>(c.chosen)].get() : nullptr);
    }
}

// A click on a waiting customer is answered (the indicator and a sound) whether or not she was
// the chosen one already: the first customer in is chosen without a click, and a player who
// clicks her as told must see the click taken. A click beside her answers nothing.
TEST(DesktopInput, ChoosingAWaitingCustomerIsAnsweredAlsoWhenSheIsChosenAlready) {
    struct Case {
        const char* what;
        bool chosen_before;
        IntPoint at;
        bool answered;
    };
    const Case cases[] = {
        {"chosen already", true, {310, 110}, true},
        {"not chosen yet", false, {310, 110}, true},
        {"beside her", true, {500, 110}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputLevel level(test_settings());
        DesktopCore& d = level.desktop;
        d.prepare_level();
        std::shared_ptr<logic::Customer> waiting;
        for (int i = 0; i < 5000 && !waiting; ++i) {
            d.calculate(kStep);
            for (const auto& customer : d.game().waves_manager().present_customers())
                if (customer->state() == logic::kCustomerWaiting)
                    waiting = customer;
        }
        ASSERT_TRUE(waiting);
        waiting->set_position({300.0f, 100.0f});
        d.set_active_customer(c.chosen_before ? waiting : nullptr);
        level.view.sounds.clear();
        EXPECT_EQ(d.on_select_press(c.at), c.answered);
        EXPECT_EQ(level.view.chosen, c.answered ? std::vector<const logic::Customer*>{waiting.get()}
                                                : std::vector<const logic::Customer*>{});
        EXPECT_EQ(level.view.sounds, c.answered
                                         ? std::vector<std::string>{"root/game/sounds/customer-selected"}
                                         : std::vector<std::string>{});
    }
}

// A customer walking out (out of patience, or served and paid) no longer holds its place at the
// counter, though the slot knows it until it is gone: the next customer may be seated there at
// once; a customer still at the place, and a payment not collected, keep it.
TEST(DesktopCore, APlaceIsFreeOnceItsCustomerWalksOut) {
    struct Case {
        const char* what;
        int holder_state;
        bool payment;
        bool seated;
    };
    const Case cases[] = {
        {"walking out", logic::kCustomerLeaving, false, true},
        {"walking out, payment owed", logic::kCustomerLeaving, true, false},
        {"still at the desk", logic::kCustomerAtDesk, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level(1);
        DesktopCore& d = level.desktop;
        d.prepare_level();
        std::vector<std::shared_ptr<logic::Customer>> waiting;
        for (int i = 0; i < 20000 && waiting.size() < 2; ++i) {
            d.calculate(kStep);
            waiting.clear();
            for (const auto& customer : d.game().waves_manager().present_customers())
                if (customer->state() == logic::kCustomerWaiting && d.mover_of(*customer))
                    waiting.push_back(customer);
        }
        ASSERT_EQ(waiting.size(), 2u);
        const auto slot = d.game().slots_manager().slot(0);
        d.game().slots_manager().assign(slot, waiting[0]);
        waiting[0]->set_state(c.holder_state);
        if (c.payment)
            slot->set_payment_pending();
        d.set_active_customer(waiting[1]);
        d.on_parking_clicked(0);
        EXPECT_EQ(slot->customer() == waiting[1], c.seated);
        EXPECT_EQ(waiting[1]->state() == logic::kCustomerWalkingToDesk, c.seated);
    }
}

// Goods that no open order at the counter asks for are still fetched, with a word over them and a
// sound; goods an open order asks for, and any goods while no order is open (fetched for the
// orders to come), go without one.
TEST(DesktopCore, GoodsNoOpenOrderAsksForAreAnswered) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Level level(seed);
        DesktopCore& d = level.desktop;
        d.prepare_level();
        place_items(d.game());
        const auto& items = d.game().shop()->items();
        ASSERT_FALSE(items.empty());
        // Before any order is open.
        d.on_item_selected(*items.begin());
        EXPECT_TRUE(level.view.not_ordered.empty());
        // Played until a customer at the counter has an open request.
        test_support::DeskPlayer player(d);
        const logic::CustomerRequest* open = nullptr;
        for (int i = 0; i < 20000 && !open; ++i) {
            player.act();
            d.calculate(kStep);
            for (const auto& customer : d.game().waves_manager().present_customers())
                if (const logic::CustomerRequest* r = test_support::open_request_at_desk(customer.get()))
                    open = r;
        }
        ASSERT_TRUE(open);
        std::shared_ptr<logic::Item> fitting, other;
        for (const auto& item : items) {
            bool fits = false;
            for (const auto& customer : d.game().waves_manager().present_customers())
                if (customer->state() == logic::kCustomerAtDesk)
                    for (auto r = customer->order().requests_begin(); r != customer->order().requests_end();
                         ++r)
                        fits = fits || (!r->satisfied() && item->matches(r->tags()));
            (fits ? fitting : other) = item;
        }
        ASSERT_TRUE(fitting && other);
        level.view.sounds.clear();
        d.on_item_selected(fitting);
        EXPECT_TRUE(level.view.not_ordered.empty());
        EXPECT_EQ(std::count(level.view.sounds.begin(), level.view.sounds.end(),
                             "root/game/sounds/goods-not-ordered"),
                  0);
        d.on_item_selected(other);
        EXPECT_EQ(level.view.not_ordered, std::vector<const logic::Item*>{other.get()});
        EXPECT_EQ(std::count(level.view.sounds.begin(), level.view.sounds.end(),
                             "root/game/sounds/goods-not-ordered"),
                  1);
    }
}

// A straight mover that records the walking states forced on it.
class StateRecordingMover : public ForwardingMover {
public:
    StateRecordingMover(const std::shared_ptr<logic::Subject>& s, std::vector<int>* states)
        : ForwardingMover(s), states_(states) {}
    void set_state(int state) override { states_->push_back(state); }

private:
    std::vector<int>* states_;
};

// Left forces the walking state on the seller, the first waiting customer and the active
// assistant, and a second Left makes them stand again; nobody else is touched.
TEST(DesktopInput, DeveloperKeyLeftForcesTheWalkingState) {
    DesktopSettings settings = test_settings();
    settings.debug_keys = true;
    std::map<const logic::Subject*, std::vector<int>> states;
    Level level(1, settings,
                [&states](const std::shared_ptr<logic::Subject>& s) -> std::unique_ptr<SubjectMover> {
                    return std::make_unique<StateRecordingMover>(s, &states[s.get()]);
                });
    DesktopCore& d = level.desktop;
    d.prepare_level();
    logic::Game& game = d.game();
    auto first_waiting = [&]() -> std::shared_ptr<logic::Customer> {
        for (const auto& c : game.waves_manager().present_customers())
            if (c && c->state() == logic::kCustomerWaiting)
                return c;
        return nullptr;
    };
    for (int i = 0; i < 2000 && (!first_waiting() || !d.mover_of(*first_waiting())); ++i)
        d.calculate(kStep);
    const auto customer = first_waiting();
    ASSERT_TRUE(customer);
    ASSERT_GE(game.assistants_number(), 1u);
    const auto assistant = game.assistant(game.assistants_number() - 1);
    d.set_active_assistant(assistant);
    d.pause_game();  // nobody walks on between the two presses
    EXPECT_TRUE(d.on_key_press(37));
    EXPECT_TRUE(d.on_key_press(37));
    const std::vector<int> toggled{1, 0};
    EXPECT_EQ(states[game.seller().get()], toggled);
    EXPECT_EQ(states[customer.get()], toggled);
    EXPECT_EQ(states[assistant.get()], toggled);
    for (const auto& [subject, recorded] : states)
        if (subject != game.seller().get() && subject != customer.get() && subject != assistant.get())
            EXPECT_TRUE(recorded.empty());
}

// The walking state Left forces belongs to the program, not the level: after one Left in a
// level, the first Left of the next level makes the steered subjects stand.
TEST(DesktopInput, DeveloperKeyLeftKeepsItsStateFromLevelToLevel) {
    DesktopSettings settings = test_settings();
    settings.debug_keys = true;
    std::vector<int> seller_states;
    auto play_level = [&](int presses) {
        std::map<const logic::Subject*, std::vector<int>> states;
        Level level(1, settings,
                    [&states](const std::shared_ptr<logic::Subject>& s) -> std::unique_ptr<SubjectMover> {
                        return std::make_unique<StateRecordingMover>(s, &states[s.get()]);
                    });
        level.desktop.prepare_level();
        level.desktop.pause_game();
        for (int i = 0; i < presses; ++i)
            EXPECT_TRUE(level.desktop.on_key_press(37));
        seller_states = states[level.desktop.game().seller().get()];
    };
    play_level(1);
    EXPECT_EQ(seller_states, std::vector<int>{1});
    play_level(2);  // back to standing, so that the state is as the program starts it
    EXPECT_EQ(seller_states, (std::vector<int>{0, 1}));
    play_level(1);
    EXPECT_EQ(seller_states, std::vector<int>{0});
}

// The customer an assistant was sent to leaves the assistant's list on arrival, also when
// another customer has taken the slot meanwhile.
TEST(DesktopErrands, ServedCustomerLeavesTheAssistantsList) {
    InputLevel level(test_settings());
    DesktopCore& d = level.desktop;
    d.prepare_level();
    logic::Game& game = d.game();
    const auto assistant = game.assistant(0);
    const auto item = *game.shop()->items().begin();
    game.give_item(item, assistant);
    auto sent_to = std::make_shared<logic::Customer>(0);
    auto newcomer = std::make_shared<logic::Customer>(1);
    for (const auto& c : {sent_to, newcomer}) {
        c->set_waiting_time(100.0f);
        game.attach_object(*c);
        c->order().add_request(logic::CustomerRequest("pack-0", 0, logic::Tags{"nothing-answers"}));
    }
    const auto slot = game.slots_manager().slot(0);
    game.slots_manager().assign(slot, sent_to);

    // An idle assistant with empty hands is not sent.
    assistant->clear_items();
    d.send_assistant_to_customer(sent_to);
    EXPECT_EQ(d.assignments_of(assistant), 0u);

    game.give_item(item, assistant);
    d.send_assistant_to_customer(sent_to);
    EXPECT_EQ(d.assignments_of(assistant), 1u);
    game.slots_manager().assign(slot, newcomer);
    for (int i = 0; i < 400 && d.assignments_of(assistant) != 0; ++i)
        d.calculate(kStep);
    EXPECT_EQ(d.assignments_of(assistant), 0u);
}

// Every item an assistant hands over counts once as sold in the campaign, also when the
// customer's order is served over two visits.
TEST(DesktopErrands, HandedItemsCountAsSoldOnce) {
    InputLevel level(test_settings());
    DesktopCore& d = level.desktop;
    d.prepare_level();
    logic::Game& game = d.game();
    const auto assistant = game.assistant(0);
    std::vector<logic::ItemPtr> stock(game.shop()->items().begin(), game.shop()->items().end());
    ASSERT_GE(stock.size(), 2u);
    const logic::ItemPtr first = stock[0];
    const auto second_it = std::find_if(stock.begin(), stock.end(), [&](const logic::ItemPtr& i) {
        return i->id() != first->id() && i->tags() != first->tags();
    });
    ASSERT_NE(second_it, stock.end());
    const logic::ItemPtr second = *second_it;

    auto customer = std::make_shared<logic::Customer>(0);
    customer->set_waiting_time(1000.0f);
    game.attach_object(*customer);
    for (const auto& item : {first, second})
        customer->order().add_request(logic::CustomerRequest("pack-0", 0, item->tags()));
    game.slots_manager().assign(game.slots_manager().slot(0), customer);
    customer->set_state(logic::kCustomerAtDesk);

    core::CampaignPlayer& campaign = *level.runner.session().profile()->get_property<core::CampaignPlayer>();
    const std::int32_t first_before = campaign.sold_count(first->id());
    const std::int32_t second_before = campaign.sold_count(second->id());
    struct Visit {
        logic::ItemPtr carried;
        std::int32_t first_sold, second_sold;  // counted since the start
    } visits[] = {{first, 1, 0}, {second, 1, 1}};
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.carried->id());
        assistant->clear_items();
        game.give_item(v.carried, assistant);
        d.send_assistant_to_customer(customer);
        ASSERT_EQ(d.assignments_of(assistant), 1u);
        for (int i = 0; i < 400 && d.assignments_of(assistant) != 0; ++i)
            d.calculate(kStep);
        EXPECT_EQ(campaign.sold_count(first->id()) - first_before, v.first_sold);
        EXPECT_EQ(campaign.sold_count(second->id()) - second_before, v.second_sold);
    }
    EXPECT_EQ(customer->items().size(), 2u);
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

// The desktop's keys come from the application configuration; a missing key, and a
// max_slots_number of 0, are refused naming the key.
TEST(DesktopSettingsTest, ReadFromTheConfiguration) {
    auto& config = ostra::lark::ConfigRegistry::application();
    const char* keys[] = {"game/@customers_start_x",
                          "game/@customers_start_y",
                          "game/@default_customer_speed",
                          "game/@appearing_customer_speed_min",
                          "game/@appearing_customer_speed_max",
                          "game/@click_combination_length1",
                          "game/@click_combination_length2",
                          "game/@click_combination_length3",
                          "game/@seller_parking_time",
                          "game/@default_seller_speed"};
    auto refused_naming = [](const std::string& key) {
        try {
            DesktopSettings::from_configuration();
        } catch (const std::runtime_error& e) {
            return std::string(e.what()).find(key) != std::string::npos;
        }
        return false;
    };
    for (const char* key : keys)
        config.set_string(key, "3");
    if (!config.has("game/@levels_in_levelset"))
        EXPECT_TRUE(refused_naming("game/@levels_in_levelset"));
    config.set_string("game/@levels_in_levelset", "6");
    config.set_string("game/@max_slots_number", "0");
    EXPECT_TRUE(refused_naming("game/@max_slots_number"));
    config.set_string("game/@max_slots_number", "5");
    const DesktopSettings s = DesktopSettings::from_configuration();
    EXPECT_EQ(s.max_slots_number, 5u);
    EXPECT_EQ(s.levels_in_levelset, 6);
    EXPECT_FLOAT_EQ(s.seller_parking_time, 3.0f);
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

TEST(DesktopErrands, ItemClicks) {
    InputLevel level(test_settings());
    DesktopCore& d = level.desktop;
    d.prepare_level();
    logic::Game& game = d.game();
    const auto item = *game.shop()->items().begin();
    const auto assistant = game.assistant(0);

    d.set_active_assistant(nullptr);
    d.on_item_selected(item);
    EXPECT_TRUE(level.view.sounds.empty() ||
                level.view.sounds.back() !=
                    "root/game/sounds/item-selected");  // nobody chosen: not even the sound

    // An assistant standing on the item still walks (forced) and picks it up on the next update.
    assistant->set_position(item->position());
    d.set_active_assistant(assistant);
    d.on_item_selected(item);
    EXPECT_EQ(level.view.sounds.back(), "root/game/sounds/item-selected");
    EXPECT_FALSE(d.mover_of(*assistant)->targets_empty());
    const unsigned clicks = d.click_count();
    d.calculate(kStep);
    EXPECT_EQ(assistant->items().size(), 1u);
    EXPECT_TRUE(game.shop()->items().contains(item));  // the shop keeps its own
    EXPECT_EQ(d.click_count(), clicks + 1);
    EXPECT_EQ(level.view.sounds.back(), "root/game/sounds/assistant-reached-item");
}

// An order of a book and a green book: the blue book clicked, then the green one, then the order.
// Both clicks send the assistant (each an errand). An assistant with hands for one good takes the
// green book in place of the blue one, and says so over his head; the customer is handed the one
// book he carries. One with hands for two takes both, and the order is served whole.
TEST(DesktopErrands, TwoGoodsForOneHandSwapAndSaySo) {
    const struct {
        unsigned hands;
        int said;             // how many times the swap is told
        unsigned handed;      // goods the customer holds once served
        unsigned still_owed;  // requests left open
    } cases[] = {{1, 1, 1, 1}, {2, 0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hands);
        InputLevel level(test_settings());
        DesktopCore& d = level.desktop;
        d.prepare_level();
        logic::Game& game = d.game();
        const auto assistant = game.assistant(0);
        assistant->set_capacity(c.hands);
        assistant->set_position({300.0f, 450.0f});
        d.set_active_assistant(assistant);
        const auto blue =
            std::make_shared<logic::Item>("tide_atlas", 14, 24, logic::Tags{"book", "blue", "old"});
        const auto green =
            std::make_shared<logic::Item>("herbal_primer", 18, 30, logic::Tags{"book", "green", "gift"});
        blue->set_position({330.0f, 480.0f});
        green->set_position({380.0f, 480.0f});
        game.shop()->items().add(blue);
        game.shop()->items().add(green);
        auto customer = std::make_shared<logic::Customer>(0);
        customer->set_waiting_time(1000.0f);
        game.attach_object(*customer);
        customer->order().add_request(logic::CustomerRequest("pack-0", 0, logic::Tags{"book"}));
        customer->order().add_request(logic::CustomerRequest("pack-0", 1, logic::Tags{"book", "green"}));
        game.slots_manager().assign(game.slots_manager().slot(0), customer);
        customer->set_state(logic::kCustomerAtDesk);

        const unsigned clicks = d.click_count();
        d.on_item_selected(blue);
        d.calculate(kStep);
        d.on_item_selected(green);
        d.send_assistant_to_customer(customer);
        for (int i = 0; i < 400 && d.assignments_of(assistant) != 0; ++i)
            d.calculate(kStep);
        EXPECT_GE(d.click_count() - clicks, 2u) << "both goods were fetched";
        EXPECT_EQ(std::count(level.view.messages.begin(), level.view.messages.end(),
                             "root/game/messages/hands-full"),
                  c.said);
        EXPECT_EQ(customer->payment().items_amount() > 0, true);
        EXPECT_EQ(customer->order().unsatisfied_number(), c.still_owed);
        EXPECT_EQ(customer->order().satisfied_number(), c.handed);
    }
}

}  // namespace
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui {
namespace {

TEST(DesktopFrame, BonusTextsOverTheSlots) {
    Level level(1);
    level.desktop.prepare_level();
    logic::Game& game = level.desktop.game();
    auto customer = std::make_shared<logic::Customer>(0);
    game.slots_manager().assign(game.slots_manager().slot(1), customer);
    game.add_action(logic::make_bonus_appeared(
        std::make_shared<logic::SameCustomersServedBonus>(std::weak_ptr<logic::Subject>(), 2, 0, 25)));
    game.add_action(logic::make_bonus_appeared(
        std::make_shared<logic::SeveralAssistantsServedCustomerBonus>(customer, 3)));
    level.view.texts.clear();
    level.desktop.calculate(kStep);
    EXPECT_EQ(level.view.texts, (std::vector<std::wstring>{L"+25", L"x3"}));
}

}  // namespace
}  // namespace ostra::varnwick::gui
