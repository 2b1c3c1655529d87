// The level's desktop on the sample data: a session prepared by the headless level runner, a
// desktop over it with straight-walking characters, and a clicking player that uses only the
// desktop's own handlers.
#include "Gui/desktop/desktop_core.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Core/campaign_player.h"
#include "Core/session.h"
#include "logic/customer.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/items.h"
#include "logic/order.h"
#include "logic/subject.h"
#include "logic/waves.h"
#include "ostra/properties/lark_property_manager.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

// The loop gives the player one act per step of this fixed size, so a run does not depend on the
// machine's clock.
constexpr float kStep = 0.032f;

// Fixed coordinates stand in for a real scene. The three points of a slot share one height, 150 +
// 80 * n: slot 2 has its left, middle and right points at x 300, 350 and 400, all at y 310.
struct Places : ShopPlaces {
    ScenePoint right_slot_position(unsigned n) override { return {400, 150 + 80 * static_cast<int>(n)}; }
    ScenePoint left_slot_position(unsigned n) override { return {300, 150 + 80 * static_cast<int>(n)}; }
    ScenePoint recycle_bin_position() override { return {600, 500}; }
    ScenePoint seller_parking_position() override { return {500, 200}; }
    ScenePoint assistant_parking_position(unsigned i) override {
        return {550, 450 + 30 * static_cast<int>(i)};
    }
    ScenePoint slot_position(unsigned n) override { return {350, 150 + 80 * static_cast<int>(n)}; }
};

// Keeps what the desktop asks to be shown, so the test can check it afterwards. Both kinds of
// message go into one list and their points are dropped; coins are summed over the calls.
struct RecordingView : DesktopView {
    std::vector<std::string> sounds, messages, effects;
    std::vector<std::wstring> texts;
    unsigned coins = 0;
    bool last_coin_sound = false;
    std::vector<std::pair<unsigned, int>> payments;  // slot, total when shown
    std::vector<DayResult> days;

    void play_sound(const std::string& p) override { sounds.push_back(p); }
    void show_message(const std::string& p) override { messages.push_back(p); }
    void show_message_at(const std::string& p, ScenePoint, ScenePoint) override { messages.push_back(p); }
    void show_text(const std::wstring& t, ScenePoint, ScenePoint) override { texts.push_back(t); }
    void start_effect(const std::string& p) override { effects.push_back(p); }
    void add_coins(unsigned n, ScenePoint, bool finish) override {
        coins += n;
        last_coin_sound = finish;
    }
    // The total is stored as a number at the moment of the call, so the record does not depend on
    // the payment object afterwards.
    void show_payment(unsigned slot, const logic::Payment& p) override {
        payments.push_back({slot, p.total()});
    }
    void day_closed(DayResult r) override { days.push_back(r); }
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

// The data path starts at the source folder, so the test does not depend on the directory it is
// run from.
tools::HeadlessLevelOptions sample(unsigned seed) {
    tools::HeadlessLevelOptions o;
    o.data = std::string(VARNWICK_SOURCE_DIR) + "/content/data";
    o.seed = seed;
    return o;
}

// The customers' waiting times and moods of the level tool's property file.
std::unique_ptr<ostra::lark::LarkPropertyManager> level_properties() {
    auto manager = std::make_unique<ostra::lark::LarkPropertyManager>();
    manager->set_read_only();
    manager->load(std::string(VARNWICK_SOURCE_DIR) + "/tools/varnwick-level/properties.xml");
    return manager;
}

// A desktop over a prepared session; the runner's own game stays unused.
struct Level {
    tools::HeadlessLevel runner;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties = level_properties();
    Places places;
    RecordingView view;
    // Declared after runner, properties, places and view because members are constructed in
    // declaration order and the desktop's constructor is handed all four. They are also destroyed
    // in reverse, so the desktop goes before the objects it was given.
    DesktopCore desktop;
    std::vector<logic::GameAction> actions;  // every batch, as the bonus receiver sees it
    bool complete = false;

    explicit Level(unsigned seed, DesktopSettings settings = test_settings())
        : runner(sample(seed)),
          desktop(
              runner.session(), view, places,
              [](const std::shared_ptr<logic::Subject>& s) { return make_straight_mover(s, 600.0f); },
              settings, properties.get()) {
        // Both callbacks capture this, so a Level has to stay at the address where it was
        // constructed. The batch arrives as a pointer and a count, and its actions are copied out
        // to be counted after the run.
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

// Plays as a player would, through the desktop's click handlers only.
class ClickingPlayer {
public:
    explicit ClickingPlayer(DesktopCore& desktop) : d_(desktop) {}

    // One turn of the player: a pass over the slots for payments and orders, then at most one
    // parking click, then at most one errand for the assistant.
    void act() {
        logic::Game& game = d_.game();
        logic::SlotsManager& slots = game.slots_manager();
        const unsigned n = slots.slots_number();
        for (unsigned i = 0; i < n; ++i) {
            const auto customer = slots.slot(i)->customer();
            // A payment can stay shown over several turns; the set limits it to one click for each
            // showing.
            if (d_.shown_payment(i) && !payment_asked_.count(i)) {
                d_.on_payment_clicked(i);
                payment_asked_.insert(i);
            }
            // Slot numbers are reused, so the mark is dropped once no payment is shown. Otherwise
            // the next payment at the same slot would never be clicked.
            if (!d_.shown_payment(i))
                payment_asked_.erase(i);
            // The order may still be empty on the turns after the click, so customers already
            // asked are remembered. The key is the customer, not the slot, because another
            // customer can take the slot later.
            if (customer && customer->state() == logic::kCustomerAtDesk && customer->order().empty() &&
                !order_asked_.count(customer.get())) {
                d_.on_open_order_clicked(i);
                order_asked_.insert(customer.get());
            }
        }
        // The waiting customer is sent to the first slot with neither a customer nor a pending
        // payment; a slot whose customer has left still counts as taken until the payment is
        // settled.
        if (const auto waiting = d_.active_customer();
            waiting && waiting->state() == logic::kCustomerWaiting) {
            for (unsigned i = 0; i < n; ++i) {
                if (!slots.slot(i)->customer() && !slots.slot(i)->payment_pending()) {
                    d_.on_parking_clicked(i);
                    break;
                }
            }
        }
        serve(slots);
    }

private:
    // Makes at most one click, and only while the assistant's mover has no targets left, so a new
    // errand never interrupts a running one. For the first open request it tries to deliver, then
    // to empty full hands, then to fetch an item; if none applies, the next slot gets its turn.
    void serve(logic::SlotsManager& slots) {
        const auto assistant = d_.active_assistant();
        SubjectMover* mover = assistant ? d_.mover_of(*assistant) : nullptr;
        if (!mover || !mover->targets_empty())
            return;
        // The first customer at the desk with an open request, and a shop item for it.
        for (unsigned i = 0; i < slots.slots_number(); ++i) {
            const auto customer = slots.slot(i)->customer();
            if (!customer || customer->state() != logic::kCustomerAtDesk ||
                customer->order().unsatisfied_number() == 0)
                continue;
            const logic::CustomerRequest* open = nullptr;
            for (auto it = customer->order().requests_begin(); it != customer->order().requests_end(); ++it)
                if (!it->satisfied()) {
                    open = &*it;
                    break;
                }
            const bool carries_answer =
                logic::best_matching_item(assistant->items(), open->tags()) != nullptr;
            if (carries_answer) {
                d_.on_trade_slot_clicked(i);
                return;
            }
            // Reached only when nothing carried answers the request. With full hands there is no
            // room for the right item, so the bin comes first and the fetching waits for a later
            // turn.
            if (!assistant->items().empty() && assistant->items().full()) {
                d_.on_recycle_bin_clicked();
                return;
            }
            if (const auto item = logic::best_matching_item(d_.game().shop()->items(), open->tags())) {
                d_.on_item_selected(item);
                return;
            }
        }
    }

    DesktopCore& d_;
    std::set<unsigned> payment_asked_;
    std::set<const logic::Customer*> order_asked_;
};

// Lays the shop's items out in a row 25 apart at height 420: the first at x 100, the fourth at x
// 175.
void place_items(logic::Game& game) {
    int i = 0;
    for (const auto& item : game.shop()->items())
        item->set_position({100.0f + 25.0f * static_cast<float>(i++), 420.0f});
}

TEST(DesktopCore, PlaysALevelToTheEndThroughItsOwnHandlers) {
    for (unsigned seed : {1u, 5u}) {
        SCOPED_TRACE(seed);
        Level level(seed);
        // Read before the level starts, because the final check compares the gain and not the
        // balance.
        const int money_before = level.campaign()->money();

        level.desktop.prepare_level();
        EXPECT_EQ(level.desktop.game().game_time(), 0.0f);  // the first frame advances nothing
        place_items(level.desktop.game());

        ClickingPlayer player(level.desktop);
        // An upper bound on game time: a level that never completes leaves the loop here and fails
        // the assertion below.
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
        // Without this check, a run with no payments would pass the money comparison as 0 == 0.
        EXPECT_GT(asked, 0);
        EXPECT_EQ(static_cast<int>(level.view.payments.size()),
                  level.count(logic::kActionCustomerMakePayment));
        // Payments of 30 and 45, for example, must raise the campaign's money by exactly 75.
        EXPECT_EQ(level.campaign()->money() - money_before, asked);
        EXPECT_EQ(level.view.days.size(), 1u);
        EXPECT_TRUE(level.runner.session().profile()->in_transaction<core::CampaignPlayer>());
    }
}

}  // namespace
}  // namespace ostra::varnwick::gui
