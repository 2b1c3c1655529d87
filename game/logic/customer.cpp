/*
 * Runs a customer's visit: a waiting time that drains each frame, the patience and mood derived
 * from it, and a state whose changes are announced to the game as actions. update spends the time,
 * sends the customer away when none is left and compares the moods before and after. Announcements
 * go through post_, which stays silent outside a game. A customer owns his slot while the slot
 * only watches him, so the pair forms no ownership cycle.
 */
#include "game/logic/customer.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "game/core/names.h"
#include "game/logic/game_action.h"
#include "game/logic/game_creation.h"
#include "game/logic/game_host.h"
#include "game/logic/items.h"

namespace ostra::varnwick::logic {

// The name tables are the game data's: the data files spell the kinds the same way.
static_assert(kCustomerKindsNumber == core::kCustomerKindsNumber);
static_assert(kMoodKindsNumber == core::kCustomerMoodsNumber);
std::string name_of(int kind) {
    return core::customer_kind_name(kind);
}
int type_of(const std::string& name) {
    return core::customer_kind_of(name);
}
std::string customer_mood_kind_name_of(int mood) {
    return core::customer_mood_name(mood);
}

// Reads the customer as he is now, so amounts added after the action was queued are included.
const Payment& GameActionCustomerMakePayment::payment() const {
    return customer->payment();
}

namespace {
// The patience level of a customer whose waiting time is used up.
constexpr float kPatienceSpent = 1.0f;
}  // namespace

struct Customer::Impl {
    int kind;
    CustomerOrder order;
    std::shared_ptr<Slot> slot;
    int state = kCustomerWaiting;
    float remaining = 0.0f;
    // This is the divisor in update, so set_waiting_time has to be called before the first one.
    float total = 0.0f;
    float patience = 0.0f;
    Payment payment;
};

Customer::Customer(int kind) : impl_(std::make_unique<Impl>()) {
    impl_->kind = kind;
}
Customer::~Customer() = default;

void Customer::set_waiting_time(float t) {
    if (t == 0.0f)
        OSTRA_THROW_RUNTIME("Attempt to set zero waiting time");
    impl_->remaining = impl_->total = t;
}

void Customer::add_waiting_time(float x) {
    // With 6 of 20 left, adding 20 gives min(26, 20) = 20, and adding -9 gives max(-3, 0) = 0.
    impl_->remaining = std::max(std::min(impl_->remaining + x, impl_->total), 0.0f);
}

float Customer::total_waiting_time() const noexcept {
    return impl_->total;
}
float Customer::remaining_waiting_time() const noexcept {
    return impl_->remaining;
}
float Customer::patience_level() const noexcept {
    return impl_->patience;
}

void Customer::scale_waiting_time() {
    const float factor = host() ? host()->settings().desk_waiting_factor : 1.0f;
    // With 8 of 10 left, a factor of 1.5 gives 12, cut to 10. The patience level follows on the
    // next update.
    impl_->remaining = std::min(impl_->remaining * factor, impl_->total);
}

int Customer::mood_kind() const {
    if (GameHost* g = host()) {
        // The level never exceeds 1, and it reaches 1 while the customer is still there: the
        // frames' lengths can leave him a sliver of waiting time too small to tell from none.
        const auto& thresholds = g->settings().mood_thresholds;
        // The first match wins, so the thresholds need to ascend. With 0.2, 0.4, 0.6, 0.8 and 1, a
        // level of 0.4 is not below 0.4 and gets mood 2, while a level of 1 gets the last, mood 4.
        for (std::size_t i = 0; i < thresholds.size(); ++i)
            if (thresholds[i] > impl_->patience || thresholds[i] >= kPatienceSpent)
                return static_cast<int>(i);
    }
    OSTRA_THROW_RUNTIME("Cannot evaluate customer's mood kind");
}

void Customer::update(float dt) {
    const int before = mood_kind();
    if (impl_->state == kCustomerWaiting || impl_->state == kCustomerAtDesk) {
        // The level is taken before this frame's time is spent: with 4 of 10 left and a dt of 1 it
        // becomes 0.6, and 3 remain. Time added between frames shows up here as a lower level.
        impl_->patience = std::clamp(1.0f - impl_->remaining / impl_->total, 0.0f, 1.0f);
        impl_->remaining -= dt;
        if (impl_->remaining <= 0.0f)
            set_state(kCustomerLeaving);
    }
    const int after = mood_kind();
    // A smaller mood number is a happier mood.
    if (after < before)
        post_(kActionCustomerMoodImproved);
    if (after > before)
        post_(kActionCustomerMoodWorsened);
    // Items handed over stay in his hands only until here; Game::serve_customer reads non-empty
    // hands as a successful serving.
    clear_items();
}

void Customer::post_(int kind) {
    GameHost* g = host();
    if (!g)
        return;  // a customer outside a game has nobody to tell
    // shared_from_this throws unless a shared_ptr owns the customer.
    auto self = shared_from_this();
    switch (kind) {
        case kActionCustomerStartOperate:
            g->add_action(make_customer_start_operate(self));
            break;
        case kActionCustomerFinishOperate:
            g->add_action(make_customer_finish_operate(self));
            break;
        case kActionCustomerWantsToLeave:
            g->add_action(make_customer_wants_to_leave(self));
            break;
        case kActionCustomerMakePayment:
            g->add_action(make_customer_make_payment(self));
            break;
        case kActionCustomerMoodImproved:
            g->add_action(make_customer_mood_improved(self));
            break;
        case kActionCustomerMoodWorsened:
            g->add_action(make_customer_mood_worsened(self));
            break;
        default:
            break;
    }
}

// The actions depend on the pair of old and new states; other pairs change the state silently.
// Moving to leaving twice posts nothing the second time, because the old state is then leaving
// already.
void Customer::set_state(int state) {
    const int old = impl_->state;
    impl_->state = state;
    if (old == kCustomerWalkingToDesk && state == kCustomerAtDesk) {
        post_(kActionCustomerStartOperate);
    } else if (old == kCustomerAtDesk && state == kCustomerLeaving) {
        // Without an items amount there is no payment action, but the finish and leave actions
        // still follow.
        if (impl_->payment.items_amount() > 0)
            post_(kActionCustomerMakePayment);
        post_(kActionCustomerFinishOperate);
        post_(kActionCustomerWantsToLeave);
    } else if (old == kCustomerWaiting && state == kCustomerLeaving) {
        post_(kActionCustomerWantsToLeave);
    }
}

void Customer::set_walking_to_desk() noexcept {
    impl_->state = kCustomerWalkingToDesk;
}
void Customer::set_gone() noexcept {
    impl_->state = kCustomerGone;
}
bool Customer::is_gone() const noexcept {
    return impl_->state == kCustomerGone;
}

void Customer::generate_order() {
    GameHost* g = host();
    if (!g)
        return;
    // Filled separately, so a failed generation leaves the current order untouched.
    CustomerOrder fresh;
    if (g->generate_order(&fresh, 1) == 1)
        impl_->order = fresh;
}

int Customer::kind() const noexcept {
    return impl_->kind;
}
CustomerOrder& Customer::order() noexcept {
    return impl_->order;
}
const CustomerOrder& Customer::order() const noexcept {
    return impl_->order;
}
std::shared_ptr<Slot> Customer::slot() const {
    return impl_->slot;
}
void Customer::set_slot(std::shared_ptr<Slot> slot) {
    impl_->slot = std::move(slot);
}
int Customer::state() const noexcept {
    return impl_->state;
}
Payment& Customer::payment() noexcept {
    return impl_->payment;
}
const Payment& Customer::payment() const noexcept {
    return impl_->payment;
}

Slot::Slot(int index) : index_(index) {}

void Slot::scale_customer_waiting_time() {
    if (auto customer = customer_.lock())
        customer->scale_waiting_time();
}

SlotsManager::SlotsManager(Game* game) : game_(game) {}

void SlotsManager::create_slots(unsigned n) {
    slots_.resize(n);
    // Each position gets a new Slot, even one that already had a slot.
    for (unsigned i = 0; i < n; ++i)
        slots_[i] = std::make_shared<Slot>(static_cast<int>(i));
}

SlotPtr SlotsManager::slot(unsigned index) const {
    if (index >= slots_.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent slot");
    return slots_[index];
}

bool SlotsManager::any_payment_pending() const noexcept {
    // Game::check_mission_ keeps the level open while this is true; with no slots it is false.
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const SlotPtr& slot) { return slot->payment_pending(); });
}

void SlotsManager::assign(const SlotPtr& slot, const std::shared_ptr<Customer>& customer) {
    customer->set_slot(slot);
    slot->set_customer(customer);
}

}  // namespace ostra::varnwick::logic
