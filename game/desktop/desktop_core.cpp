#include "game/desktop/desktop_core.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "game/core/campaign_player.h"
#include "game/core/level_descriptor.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/core/tutorial_manager.h"
#include "game/desktop/desktop_core_internal.h"
#include "game/desktop/order_generator.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::gui {

namespace {

constexpr int kDirectionLeft = 2;

// Walks straight to each queued target at its speed.
class StraightMover : public SubjectMover {
public:
    StraightMover(const std::shared_ptr<logic::Subject>& subject, float speed)
        : subject_(subject), speed_(speed) {
        reset();
    }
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
        targets_.clear();
        if (auto s = subject_.lock())
            position_ = s->position();
    }
    void update(float dt) override {
        float budget = std::max(0.0f, speed_) * dt;
        while (!targets_.empty()) {
            const logic::Point2f target = targets_.front().point;
            const float dx = target.x - position_.x, dy = target.y - position_.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance > budget) {
                position_.x += dx / distance * budget;
                position_.y += dy / distance * budget;
                break;
            }
            budget -= distance;
            position_ = target;
            std::function<void()> arrival = std::move(targets_.front().on_arrival);
            targets_.erase(targets_.begin());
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

    std::weak_ptr<logic::Subject> subject_;
    float speed_;
    int direction_ = 1;
    logic::Point2f position_{0.0f, 0.0f};
    std::vector<Target> targets_;
};

}  // namespace

std::unique_ptr<SubjectMover> make_straight_mover(const std::shared_ptr<logic::Subject>& subject,
                                                  float speed) {
    return std::make_unique<StraightMover>(subject, speed);
}

int click_combination_reward(unsigned count, const unsigned (&lengths)[3]) {
    for (int n = 3; n >= 1; --n)
        if (count >= lengths[n - 1])
            return n;
    return 0;
}

DesktopCore::Impl_::Impl_(core::Session& s, DesktopView& v, ShopPlaces& p, MoverFactory factory,
                          DesktopSettings config, properties::PropertyManager* common_properties,
                          properties::PropertyManager* language_properties)
    : session_(s),
      view(v),
      places(p),
      make_mover(std::move(factory)),
      settings(config),
      common(common_properties),
      language(language_properties) {
    if (!make_mover)
        make_mover = [](const std::shared_ptr<logic::Subject>& subject) {
            return make_straight_mover(subject, 100.0f);
        };
    session_.tutorial_manager().set_game(&game);
}

// LevelSetupHost.
core::Session& DesktopCore::Impl_::session() {
    return session_;
}

properties::PropertyManager* DesktopCore::Impl_::common_properties() {
    return common;
}

IntPoint DesktopCore::Impl_::assistant_parking_position(unsigned index) {
    return places.assistant_parking_position(index);
}

void DesktopCore::Impl_::attach_assistant(const std::shared_ptr<logic::Assistant>& assistant,
                                          IntPoint parking) {
    MoverEntry& entry = movers[assistant.get()];
    entry = {assistant, make_mover(assistant), parking};
    // A mover that comes without a speed of its own (the obstacle grids' walkers) would keep
    // the assistant standing at its first errand for the rest of the level.
    if (entry.mover && !(entry.mover->speed() > 0.0f))
        entry.mover->set_speed(settings.default_assistant_speed);
}

SceneSpriteSink* DesktopCore::Impl_::sprite_sink() {
    return view.sprite_sink();
}

void DesktopCore::Impl_::set_background(const std::string& shop_id) {
    view.set_background(shop_id);
}

SubjectMover* DesktopCore::Impl_::mover_of(const logic::Subject* subject) const {
    if (subject == nullptr)
        return nullptr;
    if (game.seller() && subject == game.seller().get())
        return seller_mover.get();
    const auto it = movers.find(subject);
    return it == movers.end() || it->second.subject.expired() ? nullptr : it->second.mover.get();
}

std::shared_ptr<core::CampaignPlayer> DesktopCore::Impl_::campaign() const {
    const auto profile = session_.profile();
    return profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
}

// The campaign counts every item handed to a customer once: the items the customer held
// before this serving (from an earlier assistant) are not counted again.
void DesktopCore::Impl_::count_sold_items(const logic::Customer& customer,
                                          const logic::ItemSystem& held_before) {
    const auto player = campaign();
    if (!player)
        return;
    for (const auto& item : customer.items())
        if (!held_before.contains(item))
            player->add_sold(item->id());
}

std::set<detail::CustomerPtr>* DesktopCore::Impl_::assigned(const AssistantPtr& assistant) {
    for (auto& [a, set] : assignments)
        if (a == assistant)
            return &set;
    return nullptr;
}

// The customer's mood, -1 when it has none: a customer that left the game, or one whose
// patience lies beyond the last threshold, has no mood the simulation can name.
int DesktopCore::Impl_::mood_of(const logic::Customer& customer) {
    if (customer.game() == nullptr)
        return -1;
    try {
        return customer.mood_kind();
    } catch (const std::runtime_error&) {
        return -1;
    }
}

// ---- Frame --------------------------------------------------------------------------------------

void DesktopCore::Impl_::prepare_level() {
    view.level_preparing();
    assignments.clear();
    movers.clear();
    seller_mover.reset();
    customer_places = {};
    held.clear();
    shown_payments.clear();
    shown_orders.clear();
    awaited_orders.clear();
    closed_day.reset();
    active_assistant.reset();
    active_customer.reset();

    const core::LevelDescriptor& level = session_.level_descriptor(session_.playing_level());
    orders = std::make_unique<OrderGenerator>(
        std::make_unique<SessionOrderSource>(game, session_, level.settings().max_tags_per_request()));
    game.set_order_generator(orders->function());
    SimpleGameCreator creator(*this);
    game.start(creator);

    const auto seller = game.seller();
    if (seller) {
        const IntPoint parking = places.seller_parking_position();
        seller->set_position({static_cast<float>(parking.x), static_cast<float>(parking.y)});
        seller_mover = make_mover(seller);
        seller_mover->set_speed(settings.default_seller_speed);
    }
    for (unsigned i = 0; i < game.assistants_number(); ++i)
        assignments.push_back({game.assistant(i), {}});
    if (game.assistants_number() > 0)
        set_active_assistant(game.assistant(0));
    prepared = true;

    if (const auto profile = session_.profile(); profile && !profile->in_transaction<core::CampaignPlayer>())
        profile->open_transaction<core::CampaignPlayer>();
    view.level_prepared();
    view.set_recycle_bin_enabled(false);
    view.play_sound("root/game/sounds/game-prepared");
}

void DesktopCore::Impl_::calculate(float dt) {
    if (game.is_paused())
        return;
    process_game_actions();
    game.update(dt);
    update_movers(dt);
    view.update(dt);
    if (bonus_update)
        bonus_update(dt);

    if (seller_parking_countdown > 0.0f) {
        seller_parking_countdown -= dt;
        if (seller_parking_countdown <= 0.0f && seller_mover) {
            SubjectMover* mover = seller_mover.get();
            seller_mover->move_to(places.seller_parking_position(), false,
                                  [mover] { mover->set_direction(kDirectionLeft); });
        }
    }
    if (mission_complete_pending && !view.messages_moving() && on_mission_complete)
        on_mission_complete();
}

void DesktopCore::Impl_::update_movers(float dt) {
    if (seller_mover)
        seller_mover->update(dt);
    std::vector<SubjectMover*> active;
    for (auto it = movers.begin(); it != movers.end();) {
        const auto subject = it->second.subject.lock();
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

void DesktopCore::Impl_::process_game_actions() {
    const unsigned n = game.actions_number();
    if (n == 0)
        return;
    std::vector<logic::GameAction> batch(n);
    const unsigned taken = game.take_actions(batch.data(), n);
    batch.resize(taken);
    // (a) the simulation; (b) the tutorial; (c) the desktop; (d) the bonus controller. The
    // desktop reads payments after the simulation's bonus controllers changed them in (a).
    game.apply_actions(batch.data(), taken);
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

void DesktopCore::Impl_::on_game_action(const logic::GameAction& action) {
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

DesktopCore::DesktopCore(core::Session& session, DesktopView& view, ShopPlaces& places, MoverFactory movers,
                         DesktopSettings settings, properties::PropertyManager* common_properties,
                         properties::PropertyManager* language_properties)
    : impl_(std::make_unique<Impl_>(session, view, places, std::move(movers), settings, common_properties,
                                    language_properties)) {}

DesktopCore::~DesktopCore() {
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
const std::optional<ClosedDay>& DesktopCore::closed_day() const {
    return impl_->closed_day;
}
const logic::Payment* DesktopCore::shown_payment(unsigned slot) const {
    const auto it = impl_->shown_payments.find(slot);
    return it == impl_->shown_payments.end() ? nullptr : &it->second;
}
bool DesktopCore::order_shown(unsigned slot) const {
    return impl_->shown_orders.count(slot) != 0;
}
unsigned DesktopCore::assignments_of(const std::shared_ptr<logic::Assistant>& assistant) const {
    const auto* set = impl_->assigned(assistant);
    return set ? static_cast<unsigned>(set->size()) : 0;
}
SubjectMover* DesktopCore::mover_of(const logic::Subject& subject) const {
    return impl_->mover_of(&subject);
}

SubjectMover* DesktopCore::seller_controller() const {
    return impl_->seller_mover.get();
}

ShopPlaces& DesktopCore::places() {
    return impl_->places;
}

}  // namespace ostra::varnwick::gui
