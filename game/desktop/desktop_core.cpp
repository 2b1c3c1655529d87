/*
 * Runs a level's shop floor between the simulation and the view. Clicks become walks of the
 * seller, the assistants and the customers, and the work itself (serving, collecting, seating,
 * fetching) is done by the callback handed to the mover along with the target. In a frame,
 * calculate first handles the queued game actions, then advances the simulation and then the
 * movers, whose arrivals change the game again. Impl_ holds the state these steps share, and
 * DesktopCore's methods are entry points to it. prepare_level has to run first, since it builds
 * the game, the movers and the assistants' lists that the click handlers look up.
 */
#include "game/desktop/desktop_core.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_registry.h"
#include "game/core/campaign_player.h"
#include "game/core/level_descriptor.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/core/tutorial_manager.h"
#include "game/desktop/order_generator.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_slots("Varnwick.GameDesktop_TradeSlots", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_warning("Varnwick.GameDesktop", ostra::kLogWarningFlag, 0);

using CustomerPtr = std::shared_ptr<logic::Customer>;
using AssistantPtr = std::shared_ptr<logic::Assistant>;

// Directions are plain numbers from 0 to 7, the range the developer key Right steps through; only
// the three the desktop sets itself have names here.
constexpr int kDirectionUp = 0;
constexpr int kDirectionLeft = 2;
constexpr int kDirectionRight = 3;
// One below the first seated layer, so a customer still walking to the desk does not share a
// number with those seated, who are numbered upward from 30.
constexpr int kWalkingCustomerLayer = 29;
constexpr int kSeatedCustomerLayer = 30;
// How far above a character's position a message about it starts, and how far it rises: a
// character is drawn some 64 pixels tall over its position.
constexpr int kHandsFullRise = 64;

float random_fraction() {
    // With platform::rand() between 0 and 32767 the result runs from 0 to 1, both ends included.
    // Because 1 can occur, callers that stretch the range by one clamp their result afterwards.
    return static_cast<float>(platform::rand()) / 32767.0f;
}

// The customer's mood, -1 when it has none: a customer that left the game, or one whose
// patience lies beyond the last threshold, has no mood the simulation can name.
int mood_of(const logic::Customer& customer) {
    // Tested before mood_kind is asked, so a customer without a game does not depend on the
    // exception below.
    if (customer.game() == nullptr)
        return -1;
    try {
        return customer.mood_kind();
    } catch (const std::runtime_error&) {
        // Only runtime errors mean "no mood"; an exception of another kind still reaches the
        // caller.
        return -1;
    }
}

IntPoint truncated(logic::Point2f p) {
    // The cast cuts towards zero: 12.9 becomes 12 and -0.5 becomes 0.
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

// Walks straight to each queued target at its speed.
class StraightMover : public SubjectMover {
public:
    StraightMover(const std::shared_ptr<logic::Subject>& subject, float speed)
        : subject_(subject), speed_(speed) {
        // Takes over the subject's present position; otherwise the first walk would start from (0,
        // 0).
        reset();
    }
    // The flag is ignored here because each target is queued, even one where the subject already
    // stands: its distance is 0, which is not more than the budget, so the next update reports the
    // arrival.
    void move_to(IntPoint target, bool, std::function<void()> on_arrival) override {
        // A standing character may have been put somewhere else meanwhile: it starts from there.
        if (targets_.empty())
            reset();
        targets_.push_back(
            {{static_cast<float>(target.x), static_cast<float>(target.y)}, std::move(on_arrival)});
    }
    bool targets_empty() const override { return targets_.empty(); }
    float speed() const override { return speed_; }
    void set_speed(float speed) override { speed_ = speed; }
    void set_direction(int direction) override { direction_ = direction; }
    int direction() const override { return direction_; }
    void reset() override {
        // Callbacks of the dropped targets are not called: a walk that is reset has no arrival,
        // and the errand tied to it does not happen.
        targets_.clear();
        if (auto s = subject_.lock())
            position_ = s->position();
    }
    void update(float dt) override {
        // The distance that may be covered in this step. A negative speed counts as 0, so the
        // subject stands still instead of walking away from its target.
        float budget = std::max(0.0f, speed_) * dt;
        // What is left of the budget after an arrival goes to the next target. At speed 100 and dt
        // 0.5 the budget is 50: with one target 30 away and the next 40 beyond it, the subject
        // reaches the first and walks 20 towards the second.
        while (!targets_.empty()) {
            const logic::Point2f target = targets_.front().point;
            const float dx = target.x - position_.x, dy = target.y - position_.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance > budget) {
                // The division cannot be by zero: this branch needs a distance greater than a
                // budget that is at least 0.
                position_.x += dx / distance * budget;
                position_.y += dy / distance * budget;
                break;
            }
            budget -= distance;
            position_ = target;
            // The callback is moved out and its target erased before the call, because an arrival
            // may queue a new walk, which changes targets_, or ask targets_empty(), which must no
            // longer count the target just reached.
            std::function<void()> arrival = std::move(targets_.front().on_arrival);
            targets_.erase(targets_.begin());
            // The subject has to stand at the target before the callback runs. A move_to made
            // there with an empty queue calls reset(), which reads the position back from the
            // subject and would otherwise restore the old one.
            write_position_();
            if (arrival)
                arrival();
        }
        write_position_();
    }

private:
    struct Target {
        logic::Point2f point;
        std::function<void()> on_arrival;
    };
    void write_position_() {
        if (auto s = subject_.lock())
            s->set_position(position_);
    }

    // Weak, so a mover does not keep its subject alive; once the subject is gone, positions are
    // simply no longer written.
    std::weak_ptr<logic::Subject> subject_;
    float speed_;
    int direction_ = 1;
    logic::Point2f position_{0.0f, 0.0f};
    std::vector<Target> targets_;
};

// A configuration value that the desktop cannot do without.
template <class T>
T required(const char* key) {
    // Reads a value as float, unsigned or, for other types, int. Absence is tested first, so the
    // zero defaults given to the getters do not pass for a configured value.
    auto& config = ostra::lark::ConfigRegistry::application();
    if (!config.has(key))
        OSTRA_THROW_RUNTIME(std::string("Missing configuration value: ") + key);
    try {
        if constexpr (std::is_same_v<T, float>)
            return config.get_float(key, 0.0f);
        else if constexpr (std::is_same_v<T, unsigned>)
            return config.get_uint(key, 0u);
        else
            return config.get_int(key, 0);
    } catch (const std::exception&) {
        // Whatever the getter threw is replaced by an error that names the key, so a bad value can
        // be found from the message alone.
        OSTRA_THROW_RUNTIME(std::string("Unreadable configuration value: ") + key);
    }
}

}  // namespace

// The defaults suit a mover without debug drawing or walking states; the null movement controller
// tells the caller that there is none.
SubjectMover::~SubjectMover() = default;
void SubjectMover::draw_debug(Lark::Graphics&) {}
void SubjectMover::set_state(int) {}
std::shared_ptr<SubjectAnimationControllerBase> SubjectMover::movement_controller() const {
    return nullptr;
}
ShopPlaces::~ShopPlaces() = default;

std::unique_ptr<SubjectMover> make_straight_mover(const std::shared_ptr<logic::Subject>& subject,
                                                  float speed) {
    return std::make_unique<StraightMover>(subject, speed);
}

// The defaults below let a view ignore any event it has no picture or sound for. Those that return
// a value matter more, because the core acts on the answer.
DesktopView::~DesktopView() = default;
void DesktopView::play_sound(const std::string&) {}
void DesktopView::show_message(const std::string&) {}
void DesktopView::show_message_at(const std::string&, IntPoint, IntPoint) {}
void DesktopView::show_text(const std::wstring&, IntPoint, IntPoint) {}
void DesktopView::start_effect(const std::string&) {}
// With false, the end of a mission is not held back for messages.
bool DesktopView::messages_moving() const {
    return false;
}
// Upper limit of coins for one payment: a payment of 25 is shown with 10 coins, one of 7 with 7.
int DesktopView::max_coins() {
    return 10;
}
void DesktopView::add_coins(unsigned, IntPoint, bool) {}
void DesktopView::start_operate(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::finish_operate(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::show_payment(unsigned, const logic::Payment&) {}
void DesktopView::payment_collected(unsigned) {}
void DesktopView::set_selected_customer(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::customer_chosen(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::set_active_assistant(const std::shared_ptr<logic::Assistant>&) {}
void DesktopView::set_recycle_bin_enabled(bool) {}
void DesktopView::customer_placed(const std::shared_ptr<logic::Customer>&, unsigned) {}
void DesktopView::customer_seated(const std::shared_ptr<logic::Customer>&, int) {}
void DesktopView::customer_took_coffee(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::customer_mood_improved(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::item_hovered(const std::shared_ptr<logic::Item>&, bool) {}
void DesktopView::item_not_ordered(const std::shared_ptr<logic::Item>&) {}
void DesktopView::day_closed(DayResult) {}
// A subject without a rectangle cannot be hit by a press, so a view that wants characters to be
// clickable must override this.
std::optional<IntRect> DesktopView::subject_rect(const logic::Subject&) {
    return std::nullopt;
}
SceneSpriteSink* DesktopView::sprite_sink() {
    return nullptr;
}
void DesktopView::set_background(const std::string&) {}
void DesktopView::level_preparing() {}
void DesktopView::level_prepared() {}
void DesktopView::clear_selection() {}
void DesktopView::update(float) {}
// False makes the core generate the customer's order itself; a view that returns true has taken
// that over.
bool DesktopView::show_order(unsigned) {
    return false;
}

// Tries the longest combination first and returns the number of the first one reached, 0 for none.
// With lengths 3, 5 and 7 a count of 6 fails 7, passes 5 and gives 2. The lengths are expected in
// ascending order, since a shorter one is only looked at after the longer ones fail.
int click_combination_reward(unsigned count, const unsigned (&lengths)[3]) {
    for (int n = 3; n >= 1; --n)
        if (count >= lengths[n - 1])
            return n;
    return 0;
}

// Stops with an exception at the first required value that is missing or unreadable, so a level
// does not start with half its settings. The developer keys and the assistants' default speed are
// optional.
DesktopSettings DesktopSettings::from_configuration() {
    DesktopSettings s;
    s.customers_start_x = required<int>("game/@customers_start_x");
    s.customers_start_y = required<int>("game/@customers_start_y");
    s.default_customer_speed = required<float>("game/@default_customer_speed");
    s.appearing_customer_speed_min = required<float>("game/@appearing_customer_speed_min");
    s.appearing_customer_speed_max = required<float>("game/@appearing_customer_speed_max");
    s.click_combination_length[0] = required<unsigned>("game/@click_combination_length1");
    s.click_combination_length[1] = required<unsigned>("game/@click_combination_length2");
    s.click_combination_length[2] = required<unsigned>("game/@click_combination_length3");
    s.seller_parking_time = required<float>("game/@seller_parking_time");
    s.default_seller_speed = required<float>("game/@default_seller_speed");
    s.levels_in_levelset = required<int>("game/@levels_in_levelset");
    s.max_slots_number = required<unsigned>("game/@max_slots_number");
    // It counts the customers a click is tested against; 0 would make every customer unclickable.
    if (s.max_slots_number == 0)
        OSTRA_THROW_RUNTIME("Configuration value must be positive: game/@max_slots_number");
    auto& config = ostra::lark::ConfigRegistry::application();
    // Off unless the key exists and says otherwise.
    s.debug_keys = config.has("debug/@debug_keys") && config.get_bool("debug/@debug_keys", false);
    // Without the key the value that DesktopSettings starts with remains; a key that exists but
    // cannot be read still throws.
    if (config.has("game/@default_assistant_speed"))
        s.default_assistant_speed = required<float>("game/@default_assistant_speed");
    return s;
}

// All state of the desktop for one level, and at the same time the host that the game creator
// calls back while it sets a level up. The callbacks given to movers capture this object's
// address, which stays the same because DesktopCore holds it by unique_ptr.
struct DesktopCore::Impl_ : LevelSetupHost {
    // One walking character other than the seller. The map's key is a bare address that says
    // nothing about lifetime, so the weak pointer tells whether the subject still exists. The
    // parking place is filled in for assistants only.
    struct MoverEntry {
        std::weak_ptr<logic::Subject> subject;
        std::unique_ptr<SubjectMover> mover;
        IntPoint parking;
    };

    core::Session& session_;
    DesktopView& view;
    ShopPlaces& places;
    MoverFactory make_mover;
    DesktopSettings settings;
    properties::PropertyManager* common;
    properties::PropertyManager* language;

    // Declared before game and therefore destroyed after it: the game holds the function this
    // generator handed out.
    std::unique_ptr<OrderGenerator> orders;
    logic::Game game;
    bool prepared = false;
    std::function<void()> on_mission_complete;
    std::function<void(const logic::GameAction*, unsigned)> bonus_receiver;
    std::function<void(float)> bonus_update;
    std::unique_ptr<SubjectMover> seller_mover;
    std::map<const logic::Subject*, MoverEntry> movers;
    AssistantPtr active_assistant;
    CustomerPtr active_customer;
    // In the assistants' index order, so the choices below do not depend on addresses.
    std::vector<std::pair<AssistantPtr, std::set<CustomerPtr>>> assignments;
    bool mission_complete_pending = false;
    // Errands completed since the last combination ended. Arrivals count, not the clicks
    // themselves; on_click_combination turns the number into a reward and sets it back to 0.
    unsigned click_count = 0;
    // The waiting places of the queue on the shop floor; a null entry is a free place. A customer
    // gives its place up when it is sent to the desk or leaves.
    std::array<CustomerPtr, kCustomerPlaces> customer_places;
    // Customers that appeared while the places were full, in order of arrival. They have no mover
    // yet, which is how other code recognises that they cannot be seen or chosen.
    std::vector<CustomerPtr> held;
    // Time until an idle seller walks back to its parking place; it runs only while above 0.
    float seller_parking_countdown = 0.0f;
    // Payments lying on the desk, by slot index. An entry exists from the customer's paying until
    // the seller collects it, and its presence is what makes a click on a payment count.
    std::map<unsigned, logic::Payment> shown_payments;
    std::set<unsigned> shown_orders;
    // Orders the player opened while their customer still walked to the place: opened when the
    // customer arrives (by place, with the customer it was meant for).
    std::map<unsigned, std::weak_ptr<logic::Customer>> awaited_orders;
    std::function<void()> on_break;
    std::function<void()> on_pause;
    bool draw_seller_path = false;
    bool draw_assistant_path = false;

    Impl_(core::Session& s, DesktopView& v, ShopPlaces& p, MoverFactory factory, DesktopSettings config,
          properties::PropertyManager* common_properties, properties::PropertyManager* language_properties)
        : session_(s),
          view(v),
          places(p),
          make_mover(std::move(factory)),
          settings(config),
          common(common_properties),
          language(language_properties) {
        // A caller that passes no factory gets straight walkers with a speed of 100.
        if (!make_mover)
            make_mover = [](const std::shared_ptr<logic::Subject>& subject) {
                return make_straight_mover(subject, 100.0f);
            };
        // The tutorial manager belongs to the session and keeps this pointer, so the destructor of
        // DesktopCore has to take it back.
        session_.tutorial_manager().set_game(&game);
    }

    // LevelSetupHost.
    core::Session& session() override { return session_; }
    properties::PropertyManager* common_properties() override { return common; }
    IntPoint assistant_parking_position(unsigned index) override {
        return places.assistant_parking_position(index);
    }
    void attach_assistant(const std::shared_ptr<logic::Assistant>& assistant, IntPoint parking) override {
        // An entry already stored under this address is overwritten, so the subject, mover and
        // parking place belong together afterwards.
        MoverEntry& entry = movers[assistant.get()];
        entry = {assistant, make_mover(assistant), parking};
        // A mover that comes without a speed of its own (the obstacle grids' walkers) would keep
        // the assistant standing at its first errand for the rest of the level.
        if (entry.mover && !(entry.mover->speed() > 0.0f))
            entry.mover->set_speed(settings.default_assistant_speed);
    }
    SceneSpriteSink* sprite_sink() override { return view.sprite_sink(); }
    void set_background(const std::string& shop_id) override { view.set_background(shop_id); }

    // Returns the mover of a living subject or null, which callers take to mean "cannot walk". The
    // seller is looked up separately because its mover is not in the map. The pointer is borrowed:
    // update_movers deletes the entries of customers that are gone.
    SubjectMover* mover_of(const logic::Subject* subject) const {
        if (subject == nullptr)
            return nullptr;
        if (game.seller() && subject == game.seller().get())
            return seller_mover.get();
        const auto it = movers.find(subject);
        return it == movers.end() || it->second.subject.expired() ? nullptr : it->second.mover.get();
    }

    // Null when there is no profile or the profile has no campaign player; the callers then leave
    // out sales, money and the day's result.
    std::shared_ptr<core::CampaignPlayer> campaign() const {
        const auto profile = session_.profile();
        return profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    }

    // The campaign counts every item handed to a customer once: the items the customer held
    // before this serving (from an earlier assistant) are not counted again.
    void count_sold_items(const logic::Customer& customer, const logic::ItemSystem& held_before) {
        // Counts by comparison with the copy taken before serving: if the customer held A and now
        // holds A and B, only B is added.
        const auto player = campaign();
        if (!player)
            return;
        for (const auto& item : customer.items())
            if (!held_before.contains(item))
                player->add_sold(item->id());
    }

    // The pointer leads into assignments, which is refilled only by prepare_level, so it holds
    // within a level. An assistant not in the list, null included, gives null.
    std::set<CustomerPtr>* assigned(const AssistantPtr& assistant) {
        for (auto& [a, set] : assignments)
            if (a == assistant)
                return &set;
        return nullptr;
    }

    // ---- Frame ------------------------------------------------------------------------------

    void prepare_level() {
        view.level_preparing();
        // Characters, payments and chosen people of the previous level are dropped before the new
        // game starts, because the creator attaches new assistants to the same containers while it
        // runs.
        assignments.clear();
        movers.clear();
        seller_mover.reset();
        customer_places = {};
        held.clear();
        shown_payments.clear();
        shown_orders.clear();
        awaited_orders.clear();
        active_assistant.reset();
        active_customer.reset();

        const core::LevelDescriptor& level = session_.level_descriptor(session_.playing_level());
        // The generator is replaced and its function handed to the game straight away, before the
        // start, so the game does not begin with a function that came from the previous generator.
        orders = std::make_unique<OrderGenerator>(
            std::make_unique<SessionOrderSource>(game, session_, level.settings().max_tags_per_request()));
        game.set_order_generator(orders->function());
        // This object serves as the creator's host: through it the creator gets parking places and
        // registers assistants with their movers, which is why the movers must be cleared before
        // this and not after.
        SimpleGameCreator creator(*this);
        game.start(creator);

        const auto seller = game.seller();
        // The position is set before the mover is made, since a straight mover reads its starting
        // point from the subject when it is constructed.
        if (seller) {
            const IntPoint parking = places.seller_parking_position();
            seller->set_position({static_cast<float>(parking.x), static_cast<float>(parking.y)});
            seller_mover = make_mover(seller);
            seller_mover->set_speed(settings.default_seller_speed);
        }
        // Fills the list by index, with no customers yet. It must come before an assistant is made
        // active by a choice that compares the lists.
        for (unsigned i = 0; i < game.assistants_number(); ++i)
            assignments.push_back({game.assistant(i), {}});
        if (game.assistants_number() > 0)
            set_active_assistant(game.assistant(0));
        prepared = true;

        // A transaction that is already open is kept; a second one is not opened on top of it.
        if (const auto profile = session_.profile();
            profile && !profile->in_transaction<core::CampaignPlayer>())
            profile->open_transaction<core::CampaignPlayer>();
        view.level_prepared();
        view.set_recycle_bin_enabled(false);
        view.play_sound("root/game/sounds/game-prepared");
    }

    // One frame. While the game is paused nothing below runs: no walks, no countdown and no report
    // of a finished mission.
    void calculate(float dt) {
        if (game.is_paused())
            return;
        // Queued actions are handled before the simulation and the walkers move on. Actions raised
        // later in this frame, by the update or by an arrival, are therefore seen by the desktop
        // in the next unpaused frame.
        process_game_actions();
        game.update(dt);
        update_movers(dt);
        view.update(dt);
        if (bonus_update)
            bonus_update(dt);

        // Counts down once and then rests: with 2.0 to go and frames of 0.5, the fourth frame
        // reaches 0 and sends the seller home. seller_done starts it again after the next errand.
        if (seller_parking_countdown > 0.0f) {
            seller_parking_countdown -= dt;
            if (seller_parking_countdown <= 0.0f && seller_mover) {
                // The bare pointer is enough because the callback is stored in the very mover it
                // points to and goes away with it.
                SubjectMover* mover = seller_mover.get();
                seller_mover->move_to(places.seller_parking_position(), false,
                                      [mover] { mover->set_direction(kDirectionLeft); });
            }
        }
        // The report waits until the view's messages have stopped moving, so that the day's result
        // can be read first.
        if (mission_complete_pending && !view.messages_moving() && on_mission_complete)
            on_mission_complete();
    }

    // Works in two passes: the first removes the movers of subjects that died or customers that
    // are gone and collects the rest, the second moves them. The map is ordered by address, so
    // nothing may depend on which character moves first.
    void update_movers(float dt) {
        if (seller_mover)
            seller_mover->update(dt);
        std::vector<SubjectMover*> active;
        for (auto it = movers.begin(); it != movers.end();) {
            const auto subject = it->second.subject.lock();
            // Null for an assistant, whose entry therefore stays until the assistant itself is
            // destroyed.
            const auto* customer = dynamic_cast<const logic::Customer*>(subject.get());
            if (!subject || (customer && customer->is_gone())) {
                it = movers.erase(it);
                continue;
            }
            active.push_back(it->second.mover.get());
            ++it;
        }
        // Arrivals may queue further walks but never remove movers: that waits for the next pass.
        for (SubjectMover* mover : active)
            mover->update(dt);
    }

    void process_game_actions() {
        const unsigned n = game.actions_number();
        if (n == 0)
            return;
        // The buffer is sized by the announced number and then cut to what was really taken, so
        // the loops below do not meet empty actions at the end.
        std::vector<logic::GameAction> batch(n);
        const unsigned taken = game.take_actions(batch.data(), n);
        batch.resize(taken);
        // (a) the simulation; (b) the tutorial; (c) the desktop; (d) the bonus controller. The
        // desktop reads payments after the simulation's bonus controllers changed them in (a).
        game.apply_actions(batch.data(), taken);
        // The tutorial gets a summary instead of the actions. Mood and state are read after
        // apply_actions, so they describe the customer as the simulation left it; an action
        // without a customer keeps the defaults.
        std::vector<core::TutorialGameAction> tutorial(taken);
        for (unsigned i = 0; i < taken; ++i) {
            tutorial[i].kind = batch[i].kind;
            if (const auto customer = logic::action_customer(batch[i])) {
                tutorial[i].customer_mood = mood_of(*customer);
                tutorial[i].customer_state = customer->state();
            }
        }
        session_.on_game_actions(tutorial.data(), taken);
        for (const logic::GameAction& action : batch)
            on_game_action(action);
        if (bonus_receiver)
            bonus_receiver(batch.data(), taken);
    }

    // Translates one simulation action into what the player sees and hears. An action without data
    // is dropped first, since some cases below dereference the data and cast it to the type that
    // belongs to the kind.
    void on_game_action(const logic::GameAction& action) {
        if (!action.data)
            return;
        const CustomerPtr customer = logic::action_customer(action);
        switch (action.kind) {
            case logic::kActionCustomerAppeared:
                if (customer)
                    on_customer_appeared(customer);
                break;
            case logic::kActionCustomerStartOperate:
                view.start_operate(customer);
                break;
            case logic::kActionCustomerFinishOperate:
                view.finish_operate(customer);
                break;
            case logic::kActionCustomerWantsToLeave:
                if (customer)
                    on_customer_wants_leave(customer);
                break;
            case logic::kActionCustomerMakePayment:
                if (customer)
                    on_customer_make_payment(customer);
                break;
            case logic::kActionMissionOver:
                on_mission_over(static_cast<const logic::GameActionMissionOver&>(*action.data).result);
                break;
            case logic::kActionCustomerServed:
                if (customer)
                    on_customer_served(customer);
                break;
            case logic::kActionBonusAppeared:
                on_bonus_appeared(logic::action_bonus(action));
                break;
            case logic::kActionBonusDisappeared:
                on_bonus_disappeared(logic::action_bonus(action));
                break;
            case logic::kActionMissionTimeOver:
                view.play_sound("root/game/sounds/mission-time-over");
                break;
            // Only bonus kind 2 has a picture of its own; other kinds pass without a sign here.
            case logic::kActionCustomerTookBonus:
                if (customer &&
                    static_cast<const logic::GameActionCustomerTookBonus&>(*action.data).bonus_kind == 2)
                    view.customer_took_coffee(customer);
                break;
            case logic::kActionCustomerMoodImproved:
                if (customer)
                    view.customer_mood_improved(customer);
                view.play_sound("root/game/sounds/customer-mood-improved");
                break;
            // A customer who goes unserved ends the running combination: what was reached so far
            // is rewarded and the count starts over.
            case logic::kActionCustomerNotServed:
                on_click_combination();
                break;
            case logic::kActionCustomerMoodWorsened:
                view.play_sound("root/game/sounds/customer-mood-worsened");
                break;
            default:
                break;
        }
    }

    // ---- Customers --------------------------------------------------------------------------

    void on_customer_appeared(const CustomerPtr& customer) {
        // The lowest free place is taken, so the queue fills from place 0.
        for (unsigned i = 0; i < kCustomerPlaces; ++i) {
            if (!customer_places[i]) {
                place_customer(customer, i);
                return;
            }
        }
        // Every place is taken: the customer waits unseen for the first place that frees.
        held.push_back(customer);
    }

    // Puts the customer outside the scene at the height of its place, gives it a mover and lets it
    // walk in. Used both for new arrivals and for held customers whose turn has come.
    void place_customer(const CustomerPtr& customer, unsigned place) {
        customer_places[place] = customer;
        // Places lie 80 pixels apart: with customers_start_y 200, place 2 is at 360.
        const int y = settings.customers_start_y + 80 * static_cast<int>(place);
        customer->set_position({static_cast<float>(kCustomerOffSceneX), static_cast<float>(y)});
        MoverEntry& entry = movers[customer.get()];
        entry = {customer, make_mover(customer), {}};
        // Lets the mover start from the position just set outside the scene, whatever the factory
        // gave it.
        entry.mover->reset();
        const float min = settings.appearing_customer_speed_min, max = settings.appearing_customer_speed_max;
        // Spreads the speeds over the configured range. With 60 and 80, a fraction of 0.5 gives 60
        // + 0.5 * 21 = 70.5; a fraction of 1 gives 81 and is cut to 80 below.
        float speed = min + random_fraction() * (max - min + 1.0f);
        if (speed > max)
            speed = max;
        entry.mover->set_speed(speed);
        const std::weak_ptr<logic::Customer> weak = customer;
        entry.mover->move_to({settings.customers_start_x, y}, false,
                             [this, weak] { on_customer_arrived(weak); });
        view.customer_placed(customer, place);
        // A newcomer becomes the chosen customer only when there is none, so the player's own
        // choice is not taken away.
        if (!active_customer)
            set_active_customer(customer);
    }

    void on_customer_arrived(const std::weak_ptr<logic::Customer>& weak) {
        const auto customer = weak.lock();
        // The appearing speed is meant for the walk in only; from here on the customer walks at
        // the common speed.
        if (SubjectMover* mover = customer ? mover_of(customer.get()) : nullptr)
            mover->set_speed(settings.default_customer_speed);
        session_.tutorial_manager().customer_appeared();
    }

    // Empties the customer's place and hands it to the first held customer who is still waiting.
    // Those passed over are dropped from the list for good: with A no longer waiting and B
    // waiting, A is removed and B placed. A customer without a place changes nothing.
    void free_customer_place(const CustomerPtr& customer) {
        for (unsigned i = 0; i < kCustomerPlaces; ++i) {
            if (customer_places[i] != customer)
                continue;
            customer_places[i].reset();
            while (!held.empty()) {
                // Copied before the erase, which destroys the list's own element.
                const CustomerPtr next = held.front();
                held.erase(held.begin());
                if (next->state() == logic::kCustomerWaiting) {
                    place_customer(next, i);
                    break;
                }
            }
        }
    }

    void on_customer_wants_leave(const CustomerPtr& customer) {
        // Taken off the held list before a place is freed, so the one who wants to leave is not
        // considered for it.
        const auto was_held = std::find(held.begin(), held.end(), customer);
        if (was_held != held.end())
            held.erase(was_held);
        free_customer_place(customer);
        // The customer walks out sideways at its present height and is marked as gone only on
        // arrival. Its mover is removed by update_movers afterwards, not here, because this may
        // not be the last step that needs it.
        if (SubjectMover* mover = mover_of(customer.get())) {
            const std::weak_ptr<logic::Customer> weak = customer;
            // Forced: a walk that ends where the customer stands must still see it gone.
            mover->move_to({kCustomerOffSceneX, static_cast<int>(customer->position().y)}, true, [weak] {
                if (const auto c = weak.lock())
                    c->set_gone();
            });
        } else {
            // Never seen: nothing walks it out, so it goes at once.
            customer->set_gone();
        }
        if (active_customer == customer)
            set_active_customer(next_waiting_customer(customer));
    }

    // True when some customer at the counter has an open order that still wants something and
    // the item fits none of those wants; false without such an order (the player may fetch
    // goods ahead of the orders).
    bool fits_no_open_order(const logic::Item& item) {
        bool open = false;
        for (const CustomerPtr& customer : game.waves_manager().present_customers()) {
            if (!customer || customer->state() != logic::kCustomerAtDesk)
                continue;
            const logic::CustomerOrder order = customer->order();
            for (auto r = order.requests_begin(); r != order.requests_end(); ++r) {
                // Wants already met do not count: an item that fits only a satisfied request is
                // still reported as not ordered while another request is open.
                if (r->satisfied())
                    continue;
                open = true;
                if (item.matches(r->tags()))
                    return false;
            }
        }
        return open;
    }

    // The first waiting customer with a view from the given one to the end of the arrival
    // order, else from the start; empty when none waits.
    CustomerPtr next_waiting_customer(const CustomerPtr& from) {
        // Searches in a circle. With A, B, C, D present and C given, the order is C, D and then A,
        // B. The given customer is itself a candidate, so callers that want a different one must
        // change its state first. Held customers are skipped, as they have no mover.
        const auto& present = game.waves_manager().present_customers();
        auto start = std::find(present.begin(), present.end(), from);
        if (start == present.end())
            start = present.begin();
        auto eligible = [this](const CustomerPtr& c) {
            return c && c->state() == logic::kCustomerWaiting && mover_of(c.get()) != nullptr;
        };
        auto found = std::find_if(start, present.end(), eligible);
        if (found == present.end())
            found = std::find_if(present.begin(), present.end(), eligible);
        return found == present.end() ? nullptr : *found;
    }

    void on_customer_make_payment(const CustomerPtr& customer) {
        const auto slot = customer->slot();
        if (!slot)
            return;
        const unsigned n = static_cast<unsigned>(slot->index());
        // The desk keeps its own payment under the slot's index, so collecting it later does not
        // need the customer.
        shown_payments[n] = customer->payment();
        // Keeps the slot closed to the next customer until the seller has collected;
        // on_parking_clicked tests this mark.
        slot->set_payment_pending();
        view.show_payment(n, shown_payments[n]);
        view.play_sound("root/game/sounds/customer-make-payment");
    }

    void on_customer_served(const CustomerPtr& customer) {
        view.play_sound("root/game/sounds/customer-served");
        const auto slot = customer->slot();
        const int mood = mood_of(*customer);
        // Moods 0 and 1 earn the message. The lower bound keeps out -1, which stands for no mood.
        if (slot && mood >= 0 && mood <= 1) {
            const IntPoint p = places.slot_position(static_cast<unsigned>(slot->index()));
            view.show_message_at("root/game/messages/customer-pick-item-satisfied", p, {p.x, p.y - 120});
        }
    }

    // Only result 1 closes the day; other results leave the level running as far as the desktop is
    // concerned. Without a campaign the day has no result, but the mission is still reported as
    // complete.
    void on_mission_over(int state) {
        if (state != 1)
            return;
        if (const auto c = campaign()) {
            const auto mission = game.mission();
            DayCounts counts;
            if (mission) {
                // Cut at 0 before the conversion, since a negative int would turn into a huge
                // unsigned count.
                counts.left = static_cast<unsigned>(std::max(0, mission->left_number()));
                counts.satisfied = static_cast<unsigned>(std::max(0, mission->satisfied_number()));
                counts.dissatisfied = static_cast<unsigned>(std::max(0, mission->dissatisfied_number()));
            }
            const float limit = session_.shop_descriptor(session_.current_shop()).respect_limit();
            const DayResult result = close_working_day(*c, counts, respect_thresholds(language),
                                                       settings.levels_in_levelset, limit);
            if (result != DayResult::none) {
                view.show_message(day_result_message_path(result));
                view.start_effect(day_result_particles_path(result));
                view.day_closed(result);
            }
        }
        mission_complete_pending = true;
    }

    // Ends a combination: the reward's number, 1 to 3, selects both message and particles. The
    // count returns to 0 whether or not a reward was reached. An unserved customer, an assistant
    // back at its parking place and a visit to the recycle bin all lead here.
    void on_click_combination() {
        if (const int n = click_combination_reward(click_count, settings.click_combination_length)) {
            view.show_message("root/game/messages/click-combination-length" + std::to_string(n));
            view.start_effect("root/particles/click-combination-length" + std::to_string(n));
        }
        click_count = 0;
    }

    // ---- Bonuses ----------------------------------------------------------------------------

    void on_bonus_appeared(const std::shared_ptr<logic::BonusBase>& bonus) {
        if (!bonus)
            return;
        if (const auto same = std::dynamic_pointer_cast<logic::SameCustomersServedBonus>(bonus)) {
            show_bonus_text(same->slot_index(), L"+" + std::to_wstring(same->amount()));
        } else if (const auto several =
                       std::dynamic_pointer_cast<logic::SeveralAssistantsServedCustomerBonus>(bonus)) {
            // The customer may be gone or have left its slot by now; without a slot there is no
            // place for the text.
            const auto customer = several->customer();
            if (const auto slot = customer ? customer->slot() : nullptr)
                show_bonus_text(slot->index(), L"x" + std::to_wstring(several->servers()));
        } else if (const auto adrenalin = std::dynamic_pointer_cast<logic::AdrenalinDeviceBonus>(bonus)) {
            scale_speeds(adrenalin->factor(), false);
        }
    }

    void on_bonus_disappeared(const std::shared_ptr<logic::BonusBase>& bonus) {
        // Of the bonuses handled above only this one changed something that lasts, so only its end
        // needs work.
        if (const auto adrenalin = std::dynamic_pointer_cast<logic::AdrenalinDeviceBonus>(bonus))
            scale_speeds(adrenalin->factor(), true);
    }

    void show_bonus_text(int slot, const std::wstring& text) {
        // Start height above the slot, 20 to 30 pixels, so that texts at one slot do not all lie
        // on each other. A fraction of 0.5 gives 25.5, cut to 25: for a slot at (100, 300) the
        // text rises from (100, 275) to (100, 155).
        float v = random_fraction() * 11.0f + 20.0f;
        if (v > 30.0f)
            v = 30.0f;
        const IntPoint p = places.slot_position(static_cast<unsigned>(std::max(0, slot)));
        const IntPoint start{p.x, p.y - static_cast<int>(v)};
        view.show_text(text, start, {start.x, start.y - 120});
    }

    // The seller and every assistant walk k times faster while the device lasts. A factor that
    // is not positive would stop them, turn them round or divide by zero: it is left out.
    void scale_speeds(float k, bool undo) {
        if (!(k > 0.0f) || !std::isfinite(k)) {
            log_warning.write(("Adrenalin speed factor ignored: " + std::to_string(k)).c_str());
            return;
        }
        // Multiplies or divides the current speed instead of storing the old one, so overlapping
        // devices can end in either order. A speed of 100 with factor 2 becomes 200 and then 100
        // again; the same factor must come with both calls.
        auto apply = [&](SubjectMover* mover) {
            if (mover)
                mover->set_speed(undo ? mover->speed() / k : mover->speed() * k);
        };
        apply(seller_mover.get());
        for (unsigned i = 0; i < game.assistants_number(); ++i)
            apply(mover_of(game.assistant(i).get()));
    }

    // ---- Choosing ---------------------------------------------------------------------------

    void set_active_assistant(const AssistantPtr& assistant) {
        active_assistant = assistant;
        view.set_active_assistant(assistant);
        update_recycle_bin();
    }

    void update_recycle_bin() {
        // The bin is usable only while the active assistant carries something. Nothing watches the
        // items, so this has to be called after a change of assistant or of what one carries.
        view.set_recycle_bin_enabled(active_assistant && !active_assistant->items().empty());
    }

    void set_active_customer(const CustomerPtr& customer) {
        active_customer = customer;
        view.set_selected_customer(customer);
    }

    // Makes the assistant with the fewest assigned customers active, or, with loaded_only, the
    // least busy of those carrying something. The active one stays when it is equally busy: with
    // lists of 2, 1 and 1 the first assistant hands over to the second, but the third keeps its
    // turn.
    void select_least_busy(bool loaded_only) {
        const std::pair<AssistantPtr, std::set<CustomerPtr>>* best = nullptr;
        for (const auto& entry : assignments) {
            if (loaded_only && entry.first->items().empty())
                continue;
            if (!best || entry.second.size() < best->second.size())
                best = &entry;
        }
        // With loaded_only it can happen that nobody carries anything; the choice then stays as it
        // is.
        if (!best)
            return;
        const auto* current = assigned(active_assistant);
        if (!current || best->second.size() != current->size())
            set_active_assistant(best->first);
    }

    // Sends an assistant home only when its mover has no further target, so queued errands come
    // first. Called from an arrival this works because the target just reached no longer counts.
    // Coming home turns the assistant up and ends the click combination.
    void send_assistant_to_parking(const AssistantPtr& assistant) {
        SubjectMover* mover = mover_of(assistant.get());
        if (!mover || !mover->targets_empty())
            return;
        const std::weak_ptr<logic::Assistant> weak = assistant;
        mover->move_to(movers[assistant.get()].parking, false, [this, weak] {
            const auto a = weak.lock();
            if (SubjectMover* m = a ? mover_of(a.get()) : nullptr)
                m->set_direction(kDirectionUp);
            on_click_combination();
        });
    }

    // ---- Errands ----------------------------------------------------------------------------

    CustomerPtr slot_customer(unsigned n) {
        // A slot number out of range gives null, the same as an empty slot.
        if (n >= game.slots_manager().slots_number())
            return nullptr;
        return game.slots_manager().slot(n)->customer();
    }

    void seller_done() {
        // The way home is timed from the last errand: with further targets queued the countdown is
        // not started, and a new errand's end starts it from the full time.
        if (seller_mover && seller_mover->targets_empty())
            seller_parking_countdown = settings.seller_parking_time;
    }

    void on_seller_reached_open_order(unsigned n) {
        log_slots.write(("Seller reached open order. Slot: " + std::to_string(n)).c_str());
        // A customer still on the way gives the order on arrival: the click is not lost.
        const CustomerPtr customer = slot_customer(n);
        // Remembered by slot together with the customer, so that on_customer_reached_slot opens
        // the order for this customer and not for another who gets the slot later.
        if (customer && customer->state() == logic::kCustomerWalkingToDesk && customer->order().empty())
            awaited_orders[n] = customer;
        else
            open_order(n);
        session_.tutorial_manager().order_activated();
        seller_done();
        ++click_count;
    }

    // The trade desk shows the order: the customer is attended to and asks for something.
    void open_order(unsigned n) {
        // The empty order is a condition so that a second click does not generate a new order over
        // the first.
        const CustomerPtr customer = slot_customer(n);
        if (customer && customer->state() == logic::kCustomerAtDesk && customer->order().empty()) {
            // When the view has not opened the order itself, the simulation's part is done here:
            // the customer's waiting time is scaled and the order generated.
            if (!view.show_order(n)) {
                game.slots_manager().slot(n)->scale_customer_waiting_time();
                customer->generate_order();
            }
            shown_orders.insert(n);
        }
    }

    // Serves whoever is at the slot now, who need not be the customer the assistant was sent to.
    // If nobody sits there, the assistant keeps its items and still goes home.
    void on_assistant_reached_order(const std::weak_ptr<logic::Assistant>& weak, unsigned n,
                                    const std::weak_ptr<logic::Customer>& sent_to) {
        log_slots.write(("Assistant reached order. Slot: " + std::to_string(n)).c_str());
        const AssistantPtr assistant = weak.lock();
        if (!assistant)
            return;
        const CustomerPtr customer = slot_customer(n);
        if (customer && customer->state() == logic::kCustomerAtDesk) {
            // A copy taken before serving, because serve_customer changes what the customer holds
            // and the sales are counted from the difference.
            const logic::ItemSystem held_before = customer->items();
            game.serve_customer(assistant, customer);
            count_sold_items(*customer, held_before);
        }
        send_assistant_to_parking(assistant);
        update_recycle_bin();
        // Both the customer found at the slot and the one the assistant was sent to are done
        // with; otherwise a customer served elsewhere would count against the assistant for the
        // rest of the level.
        if (auto* set = assigned(assistant)) {
            // The customer may be null when the slot is empty; erasing it then removes nothing, as
            // null is not put into these sets.
            set->erase(customer);
            if (const auto target = sent_to.lock())
                set->erase(target);
            for (auto it = set->begin(); it != set->end();)
                it = (*it)->state() == logic::kCustomerGone ? set->erase(it) : std::next(it);
        }
        ++click_count;
    }

    void on_customer_reached_slot(const std::weak_ptr<logic::Customer>& weak) {
        const CustomerPtr customer = weak.lock();
        // A customer whose state changed on the way, for instance because it is leaving, must not
        // be set back to being at the desk.
        if (!customer || customer->state() != logic::kCustomerWalkingToDesk)
            return;
        customer->set_state(logic::kCustomerAtDesk);
        if (SubjectMover* mover = mover_of(customer.get()))
            mover->set_direction(kDirectionRight);
        // Layers are dealt out anew in slot order over the occupied slots: with slots 0 and 2
        // taken, their customers get 30 and 31.
        int layer = kSeatedCustomerLayer;
        for (unsigned i = 0; i < game.slots_manager().slots_number(); ++i)
            if (const CustomerPtr seated = slot_customer(i))
                view.customer_seated(seated, layer++);
        // The order the player opened on the way.
        for (auto it = awaited_orders.begin(); it != awaited_orders.end(); ++it)
            if (it->second.lock() == customer) {
                // The slot number is read before the erase, which invalidates the iterator; for
                // the same reason the loop ends here and does not step on.
                const unsigned n = it->first;
                awaited_orders.erase(it);
                open_order(n);
                break;
            }
    }

    void on_seller_reached_payment(unsigned n) {
        log_slots.write(("Seller reached payment. Slot: " + std::to_string(n)).c_str());
        // A payment is collected once, however often its button was clicked.
        const auto shown = shown_payments.find(n);
        // Several clicks can queue several walks to the same payment. The first arrival removes
        // the entry, and the later ones end here without money, sound or click.
        if (shown == shown_payments.end())
            return;
        const logic::Payment payment = shown->second;
        shown_payments.erase(shown);
        // From here on the slot can be given to another customer.
        if (n < game.slots_manager().slots_number())
            game.slots_manager().slot(n)->clear_payment_pending();
        view.payment_collected(n);
        // Money is credited only in a campaign; texts, sound and coins appear either way.
        if (campaign())
            session_.change_money(payment.total());
        const IntPoint p = places.slot_position(n);
        // What the items fetched, and beside it the tips: the two add up to the money taken (the
        // total beside "+tips" would count the tips twice).
        view.show_text(std::to_wstring(payment.items_amount()), p, {p.x, p.y - 145});
        if (payment.extra_amount() > 0) {
            session_.tutorial_manager().tips_money_appeared();
            view.show_text(L"+" + std::to_wstring(payment.extra_amount()), {p.x, p.y + 25}, {p.x, p.y - 120});
        }
        session_.tutorial_manager().seller_reached_payment();
        view.play_sound("root/game/sounds/seller-reached-payment");
        seller_done();
        const int total = std::max(0, payment.total());
        // One coin per unit of money up to the view's limit. The last argument tells the view
        // whether the coins are the whole sum: true for 7 of 7, false for 10 of 25.
        const int coins = std::min(total, std::max(0, view.max_coins()));
        if (coins > 0)
            view.add_coins(static_cast<unsigned>(coins), p, total == coins);
        ++click_count;
    }

    // The item can have left the shop while the assistant walked, for example in another
    // assistant's hands. It is looked up again on arrival, and if it is missing the errand ends
    // without a click being counted.
    void on_assistant_reached_item(const std::weak_ptr<logic::Assistant>& weak,
                                   const std::weak_ptr<logic::Item>& weak_item) {
        log_slots.write("Assistant reached item");
        const AssistantPtr assistant = weak.lock();
        const auto item = weak_item.lock();
        if (!assistant || !item || !game.shop() || !game.shop()->items().contains(item))
            return;
        if (assistant->items().full()) {
            session_.tutorial_manager().assistant_cannot_take_item();
            // The good taken first goes back for this one: said over the assistant, or the player
            // who clicked two goods for an order takes both for carried.
            const IntPoint head = truncated(assistant->position());
            view.show_message_at("root/game/messages/hands-full", {head.x, head.y - kHandsFullRise},
                                 {head.x, head.y - 2 * kHandsFullRise});
        }
        // Also called with full hands: the simulation decides what is put back, and the message
        // above only tells the player.
        game.give_item(item, assistant);
        session_.tutorial_manager().assistant_reached_item();
        update_recycle_bin();
        view.play_sound("root/game/sounds/assistant-reached-item");
        ++click_count;
    }
};

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyA = 65;
constexpr int kKeyS = 83;
// The developer key Left's walking state: one for the whole program, so that it carries over
// from one level to the next.
bool forced_walking = false;
ostra::LogChannel log_general(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);

}  // namespace

void DesktopCore::set_on_break(std::function<void()> handler) {
    impl_->on_break = std::move(handler);
}
void DesktopCore::set_on_pause(std::function<void()> handler) {
    impl_->on_pause = std::move(handler);
}
bool DesktopCore::draw_seller_path() const {
    return impl_->draw_seller_path;
}
bool DesktopCore::draw_assistant_path() const {
    return impl_->draw_assistant_path;
}

// Returns true when the key was used up. Developer keys are looked at first and only if the
// settings allow them; Escape counts as used only with a handler, and Space reports false even
// when it pauses.
bool DesktopCore::on_key_press(int key) {
    Impl_& d = *impl_;
    if (!d.prepared)
        return false;
    if (d.settings.debug_keys) {
        SubjectMover* seller = d.seller_mover.get();
        // The developer keys steer the seller, the first waiting customer and the active assistant
        // together. Any of the three can be null, so the loops test each one.
        std::vector<SubjectMover*> steered{seller};
        std::shared_ptr<logic::Customer> first_waiting;
        for (const auto& c : d.game.waves_manager().present_customers())
            if (c && c->state() == logic::kCustomerWaiting) {
                first_waiting = c;
                break;
            }
        steered.push_back(first_waiting ? d.mover_of(first_waiting.get()) : nullptr);
        steered.push_back(d.active_assistant ? d.mover_of(d.active_assistant.get()) : nullptr);
        switch (key) {
            case kKeyA:
                d.draw_assistant_path = !d.draw_assistant_path;
                return true;
            case kKeyS:
                d.draw_seller_path = !d.draw_seller_path;
                return true;
            case kKeyRight: {
                // Steps through the eight directions, 7 being followed by 0. The seller's
                // direction leads and the others are turned to match it; without a seller it is 0.
                const int direction = seller ? (seller->direction() < 7 ? seller->direction() + 1 : 0) : 0;
                for (SubjectMover* m : steered)
                    if (m)
                        m->set_direction(direction);
                return true;
            }
            case kKeyLeft:
                forced_walking = !forced_walking;
                for (SubjectMover* m : steered)
                    if (m)
                        m->set_state(forced_walking ? 1 : 0);
                return true;
            case kKeyUp:
            case kKeyDown:
                if (seller) {
                    // Changes the seller's speed alone, by 1 per press.
                    seller->set_speed(seller->speed() + (key == kKeyUp ? 1.0f : -1.0f));
                    log_general.write(("Speed: " + std::to_string(seller->speed())).c_str());
                }
                return true;
            default:
                break;
        }
    }
    if (key == kKeyEscape && d.on_break) {
        d.on_break();
        return true;
    }
    if (key == kKeySpace && d.on_pause)
        d.on_pause();
    return false;
}

// Answers a press by who is under the point: assistants first, then waiting customers, then those
// at the desk. True means the press was taken here; a hit on a customer at the desk sends the
// assistant but still returns false, so the press goes on to others.
bool DesktopCore::on_select_press(IntPoint point) {
    Impl_& d = *impl_;
    if (!d.prepared || d.game.is_paused())
        return false;
    auto hit = [&](const logic::Subject& subject) {
        const std::optional<IntRect> rect = d.view.subject_rect(subject);
        return rect && contains(*rect, point);
    };
    // Counts down without the unsigned index passing 0: for three assistants it runs 2, 1, 0, so
    // the one with the highest index wins where figures overlap.
    for (unsigned i = d.game.assistants_number(); i-- > 0;) {
        const auto assistant = d.game.assistant(i);
        if (hit(*assistant)) {
            d.set_active_assistant(assistant);
            return true;
        }
    }
    // Collects customers of one state in the waves' order and stops at the limit, so later ones
    // cannot be hit.
    auto customers_in = [&](int state, unsigned limit) {
        std::vector<std::shared_ptr<logic::Customer>> found;
        for (const auto& c : d.game.waves_manager().present_customers())
            if (c && c->state() == state && found.size() < limit)
                found.push_back(c);
        return found;
    };
    // Waiting customers stand 80 pixels apart, and a taller figure reaches over the one in front
    // of it: where two overlap, the one who has waited longest (the first in the waves' order)
    // takes the click, so that the customer nearest to leaving can always be chosen.
    for (const auto& customer : customers_in(logic::kCustomerWaiting, d.settings.max_slots_number)) {
        if (hit(*customer)) {
            // Chosen already or not, the click is answered where the player looks and heard.
            d.set_active_customer(customer);
            d.view.customer_chosen(customer);
            d.view.play_sound("root/game/sounds/customer-selected");
            return true;
        }
    }
    const auto served = customers_in(logic::kCustomerAtDesk, d.settings.max_slots_number);
    // Searched from the back, the opposite of the waiting customers: where two figures at the desk
    // overlap, the later one takes the click.
    for (auto it = served.rbegin(); it != served.rend(); ++it) {
        if (hit(**it)) {
            send_assistant_to_customer(*it);
            break;
        }
    }
    return false;
}

bool DesktopCore::on_context_press() {
    Impl_& d = *impl_;
    if (!d.prepared)
        return false;
    // Stops the assistants where they are and discards their queued errands with the callbacks.
    // The seller and the customers walk on.
    for (unsigned i = 0; i < d.game.assistants_number(); ++i)
        if (SubjectMover* mover = d.mover_of(d.game.assistant(i).get()))
            mover->reset();
    d.view.clear_selection();
    return false;
}

DesktopCore::DesktopCore(core::Session& session, DesktopView& view, ShopPlaces& places, MoverFactory movers,
                         DesktopSettings settings, properties::PropertyManager* common_properties,
                         properties::PropertyManager* language_properties)
    : impl_(std::make_unique<Impl_>(session, view, places, std::move(movers), settings, common_properties,
                                    language_properties)) {}

DesktopCore::~DesktopCore() {
    // The game is reset before the tutorial manager loses its pointer; the manager lives in the
    // session, beyond this object, and must not be left pointing at a game that is destroyed.
    impl_->game.reset();
    impl_->session_.tutorial_manager().set_game(nullptr);
}

void DesktopCore::prepare_level() {
    impl_->prepare_level();
}
bool DesktopCore::is_prepared() const {
    return impl_->prepared;
}
void DesktopCore::calculate(float dt) {
    impl_->calculate(dt);
}
void DesktopCore::pause_game() {
    impl_->game.pause();
}
void DesktopCore::resume_game() {
    // A resume without its pause would leave the counter below 0, and the next pause would then
    // not stop the game.
    if (impl_->game.is_paused())
        impl_->game.resume();
}
bool DesktopCore::is_game_paused() const {
    return impl_->game.is_paused();
}
// Clearing prepared shuts out keys and presses until prepare_level has run again.
void DesktopCore::reset_game() {
    impl_->game.reset();
    impl_->prepared = false;
}
void DesktopCore::set_on_mission_complete(std::function<void()> handler) {
    impl_->on_mission_complete = std::move(handler);
}
void DesktopCore::set_bonus_receiver(std::function<void(const logic::GameAction*, unsigned)> receiver) {
    impl_->bonus_receiver = std::move(receiver);
}
void DesktopCore::set_bonus_update(std::function<void(float)> update) {
    impl_->bonus_update = std::move(update);
}

// Queues the seller's walk; the order is opened on arrival. The walk is forced, so a seller
// already standing at the slot still gets its arrival and the click has an effect.
void DesktopCore::on_open_order_clicked(unsigned slot) {
    Impl_& d = *impl_;
    if (d.seller_mover)
        d.seller_mover->move_to(d.places.right_slot_position(slot), true,
                                [&d, slot] { d.on_seller_reached_open_order(slot); });
}

void DesktopCore::on_trade_slot_clicked(unsigned slot) {
    if (const auto customer = impl_->slot_customer(slot))
        send_assistant_to_customer(customer);
}

// Gives the active assistant a delivery to the customer's slot. It needs a customer at a slot with
// something still wanted; what the assistant carries is not compared with the order here.
void DesktopCore::send_assistant_to_customer(const std::shared_ptr<logic::Customer>& customer) {
    Impl_& d = *impl_;
    const AssistantPtr assistant = d.active_assistant;
    if (!assistant || !customer || customer->order().unsatisfied_number() == 0 || !customer->slot())
        return;
    SubjectMover* mover = d.mover_of(assistant.get());
    // Empty hands are refused only when no walk is queued: an assistant on its way to fetch an
    // item may already be given the delivery that follows.
    if (!mover || (assistant->items().empty() && mover->targets_empty()))
        return;
    const unsigned n = static_cast<unsigned>(customer->slot()->index());
    const std::weak_ptr<logic::Assistant> weak = assistant;
    const std::weak_ptr<logic::Customer> target = customer;
    mover->move_to(d.places.right_slot_position(n), false,
                   [&d, weak, n, target] { d.on_assistant_reached_order(weak, n, target); });
    // The list is a set, so several clicks on one customer weigh once when the least busy
    // assistant is chosen.
    if (auto* set = d.assigned(assistant))
        set->insert(customer);
    // Moves the choice on to a less busy assistant who also carries something, so that the next
    // click does not pile onto the one just sent.
    d.select_least_busy(true);
}

// Sends the chosen waiting customer to the clicked slot. A click with nobody chosen, with a
// customer no longer waiting or on a slot that does not exist does nothing.
void DesktopCore::on_parking_clicked(unsigned slot) {
    Impl_& d = *impl_;
    const CustomerPtr customer = d.active_customer;
    SubjectMover* mover = customer ? d.mover_of(customer.get()) : nullptr;
    if (!mover || customer->state() != logic::kCustomerWaiting ||
        slot >= d.game.slots_manager().slots_number())
        return;
    const auto logic_slot = d.game.slots_manager().slot(slot);
    // A slot still taken by a customer or a payment is not given to another customer; one who
    // walks out (served and paid, or out of patience) no longer takes it, though the slot knows
    // it until it is gone.
    const CustomerPtr holder = logic_slot->customer();
    // The comparison relies on the order of the states: those before kCustomerLeaving hold the
    // slot, that one and the later ones do not.
    if (logic_slot->payment_pending() || (holder && holder->state() < logic::kCustomerLeaving))
        return;
    // The place in the queue is released at once, not on arrival, so a held customer can walk in
    // while this one walks to the desk.
    d.free_customer_place(customer);
    d.game.slots_manager().assign(logic_slot, customer);
    const std::weak_ptr<logic::Customer> weak = customer;
    mover->move_to(d.places.left_slot_position(slot), false,
                   [&d, weak] { d.on_customer_reached_slot(weak); });
    d.view.customer_seated(customer, kWalkingCustomerLayer);
    // Must come before the next choice: while still in the waiting state this customer would be
    // the first candidate and be chosen again.
    customer->set_walking_to_desk();
    d.set_active_customer(d.next_waiting_customer(customer));
}

void DesktopCore::on_payment_clicked(unsigned slot) {
    Impl_& d = *impl_;
    // A slot without a payment on display does not move the seller.
    if (!d.seller_mover || !d.shown_payments.count(slot))
        return;
    d.seller_mover->move_to(d.places.right_slot_position(slot), true,
                            [&d, slot] { d.on_seller_reached_payment(slot); });
}

void DesktopCore::on_recycle_bin_clicked() {
    Impl_& d = *impl_;
    const AssistantPtr assistant = d.active_assistant;
    SubjectMover* mover = assistant ? d.mover_of(assistant.get()) : nullptr;
    if (!mover)
        return;
    const std::weak_ptr<logic::Assistant> weak = assistant;
    // The bin is emptied into by the assistant active at the moment of the click, even if another
    // is active on arrival. All carried items go at once, and the click combination ends.
    mover->move_to(d.places.recycle_bin_position(), false, [&d, weak] {
        log_slots.write("Assistant reached recycle bin");
        const AssistantPtr a = weak.lock();
        if (!a)
            return;
        a->clear_items();
        d.send_assistant_to_parking(a);
        d.update_recycle_bin();
        d.view.play_sound("root/game/sounds/assistant-reached-recycle-bin");
        d.on_click_combination();
    });
}

void DesktopCore::on_item_selected(const std::shared_ptr<logic::Item>& item) {
    Impl_& d = *impl_;
    if (!d.active_assistant || !item)
        return;
    // The least busy assistant is chosen first and active_assistant read again afterwards, as this
    // call may have replaced it. Carrying nothing is no obstacle here, so the argument is false.
    d.select_least_busy(false);
    const AssistantPtr assistant = d.active_assistant;
    SubjectMover* mover = d.mover_of(assistant.get());
    if (!mover)
        return;
    const std::weak_ptr<logic::Assistant> weak = assistant;
    const std::weak_ptr<logic::Item> weak_item = item;
    // The walk goes to where the item lies now, in whole pixels. It is forced so that an assistant
    // already standing there still gets the arrival that picks the item up.
    mover->move_to(truncated(item->position()), true,
                   [&d, weak, weak_item] { d.on_assistant_reached_item(weak, weak_item); });
    d.view.play_sound("root/game/sounds/item-selected");
    // Goods no open order asks for are still fetched (for an order still to come), but the
    // player hears and reads that the customers at the counter did not ask for them.
    if (d.fits_no_open_order(*item)) {
        d.view.item_not_ordered(item);
        d.view.play_sound("root/game/sounds/goods-not-ordered");
    }
}

void DesktopCore::on_item_hover(const std::shared_ptr<logic::Item>& item, bool entered) {
    if (item)
        impl_->view.item_hovered(item, entered);
}

void DesktopCore::set_active_assistant(const std::shared_ptr<logic::Assistant>& assistant) {
    impl_->set_active_assistant(assistant);
}
void DesktopCore::set_active_customer(const std::shared_ptr<logic::Customer>& customer) {
    impl_->set_active_customer(customer);
}

logic::Game& DesktopCore::game() {
    return impl_->game;
}
core::Session& DesktopCore::session() {
    return impl_->session_;
}
std::shared_ptr<logic::Assistant> DesktopCore::active_assistant() const {
    return impl_->active_assistant;
}
std::shared_ptr<logic::Customer> DesktopCore::active_customer() const {
    return impl_->active_customer;
}
// A reference to the live array: entries turn null and are refilled as customers leave their
// places.
const std::array<std::shared_ptr<logic::Customer>, kCustomerPlaces>& DesktopCore::customer_places() const {
    return impl_->customer_places;
}
const std::vector<std::shared_ptr<logic::Customer>>& DesktopCore::held_customers() const {
    return impl_->held;
}
unsigned DesktopCore::click_count() const {
    return impl_->click_count;
}
float DesktopCore::seller_parking_countdown() const {
    return impl_->seller_parking_countdown;
}
bool DesktopCore::mission_complete_pending() const {
    return impl_->mission_complete_pending;
}
// Null when no payment lies at the slot. The pointer leads into the map and ends with the entry,
// at the latest when the seller collects it.
const logic::Payment* DesktopCore::shown_payment(unsigned slot) const {
    const auto it = impl_->shown_payments.find(slot);
    return it == impl_->shown_payments.end() ? nullptr : &it->second;
}
bool DesktopCore::order_shown(unsigned slot) const {
    return impl_->shown_orders.count(slot) != 0;
}
// An assistant that is not in the list gives 0, the same as one without customers.
unsigned DesktopCore::assignments_of(const std::shared_ptr<logic::Assistant>& assistant) const {
    const auto* set = impl_->assigned(assistant);
    return set ? static_cast<unsigned>(set->size()) : 0;
}
SubjectMover* DesktopCore::mover_of(const logic::Subject& subject) const {
    return impl_->mover_of(&subject);
}

// Null until prepare_level has run, and also afterwards in a game without a seller.
SubjectMover* DesktopCore::seller_controller() const {
    return impl_->seller_mover.get();
}

ShopPlaces& DesktopCore::places() {
    return impl_->places;
}

}  // namespace ostra::varnwick::gui
