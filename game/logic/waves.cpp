/*
 * Produces customers in timed waves and follows them until they are gone, and also keeps a
 * mission's clock, result and departure counts. A wave puts new customers in queued; next_customer
 * moves them one by one to present, which the update and the state queries work on. Waves repeat
 * in a cycle for as long as update is called. Call add_waves and then start before the first
 * update: the due time begins at 0, so an update without start would step past the first of
 * several waves at once.
 */
#include "game/logic/waves.h"

#include <algorithm>
#include <iterator>

#include "base/foundation/exception.h"
#include "game/logic/customer.h"
#include "game/logic/game_action.h"
#include "game/logic/game_creation.h"
#include "game/logic/game_host.h"
#include "game/logic/log_channels.h"
#include "game/logic/random_range.h"
#include "platform/crt.h"

namespace ostra::varnwick::logic {

namespace {
// Both ends can occur: the highest value of rand() gives exactly 1.
float draw() {
    return static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax);
}
}  // namespace

struct QueuedCustomerWavesManager::Impl {
    GameHost* game;
    std::vector<CustomerWave> waves;
    std::size_t current = 0;
    float elapsed = 0.0f;
    // Measured on the same clock as elapsed; the next wave is due once elapsed reaches it.
    float next_wave_time = 0.0f;
    std::vector<CustomerPtr> queued;
    std::vector<CustomerPtr> present;

    void generate(const CustomerWave& wave);
    void step_to_next_wave();
};

void QueuedCustomerWavesManager::Impl::generate(const CustomerWave& wave) {
    int n = random_in_range(wave.min_customers, wave.max_customers);

    int waiting = 0;
    for (const auto& customer : present)
        if (customer->state() == kCustomerWaiting)
            ++waiting;
    // Only customers in present count here, not those still in queued. With the maximum already
    // waiting n becomes 0, and the loop below makes nobody.
    n = std::min(n, kMaxWaitingCustomers - waiting);

    const GameSettings& settings = game->settings();
    const auto& kinds = settings.customer_kind_probabilities;
    std::vector<CustomerPtr> made;
    for (int i = 0; i < n; ++i) {
        if (kinds.empty())
            continue;
        const float r2 = draw();
        // Each key acts as the upper end of its kind's share. With keys 0.3 and 1.0, a draw of 0.2
        // picks the first and 0.5 the second; a draw of 1.0 finds no greater key and falls back to
        // the last entry.
        auto entry = kinds.upper_bound(r2);
        if (entry == kinds.end())
            entry = std::prev(kinds.end());
        const int kind = entry->second;
        // Such a draw still uses up its turn, so a wave can bring fewer than n customers.
        if (kind == kCustomerNone)
            continue;
        // Reading a waiting time the settings do not have would read past the table.
        if (kind < 0 || static_cast<std::size_t>(kind) >= settings.waiting_times.size())
            OSTRA_THROW_RUNTIME("Attempt to take non-existent waiting time of customer kind '" +
                                std::to_string(kind) + "'");
        auto customer = std::make_shared<Customer>(kind);
        customer->set_waiting_time(settings.waiting_times[static_cast<std::size_t>(kind)]);
        made.push_back(std::move(customer));
    }
    // Joined to the queue only after the whole wave is made, so an exception above leaves queued
    // unchanged.
    queued.insert(queued.end(), made.begin(), made.end());
}

// Needs at least one wave, since the modulo would otherwise divide by zero; update checks this
// first. After the last wave the index returns to 0.
void QueuedCustomerWavesManager::Impl::step_to_next_wave() {
    current = (current + 1) % waves.size();
    // Added to the previous due time, not to elapsed, so late ticks cause no drift. With times 10
    // and 20, start makes 10 due, the second wave then sets 30, and the first wave again sets 40.
    next_wave_time += waves[current].time_to_next_wave;
    generate(waves[current]);
}

QueuedCustomerWavesManager::QueuedCustomerWavesManager(GameHost* game) : impl_(std::make_unique<Impl>()) {
    impl_->game = game;
}
QueuedCustomerWavesManager::~QueuedCustomerWavesManager() = default;

void QueuedCustomerWavesManager::add_waves(const CustomerWave* waves, unsigned count) {
    impl_->waves.insert(impl_->waves.end(), waves, waves + count);
}

void QueuedCustomerWavesManager::start() {
    if (impl_->waves.empty())
        return;
    impl_->current = 0;
    impl_->next_wave_time += impl_->waves[0].time_to_next_wave;
    impl_->generate(impl_->waves[0]);
}

// Steps at most one wave per call, so after a very long tick the overdue waves follow on later
// calls. A customer who becomes gone in the update loop at the end stays in present until the next
// call.
void QueuedCustomerWavesManager::update(float dt) {
    impl_->elapsed += dt;
    // Without waves there is nothing to step into.
    if (!impl_->waves.empty() && impl_->next_wave_time <= impl_->elapsed)
        impl_->step_to_next_wave();

    auto& present = impl_->present;
    for (auto it = present.begin(); it != present.end();) {
        if ((*it)->state() == kCustomerGone) {
            // Holds the customer while its action is queued and it is detached, and past the erase
            // of its entry.
            CustomerPtr gone = *it;
            impl_->game->add_action(make_customer_disappeared(gone));
            impl_->game->detach_object(*gone);
            it = present.erase(it);
        } else {
            ++it;
        }
    }
    // An index stays usable if an update makes present grow, where an iterator could be
    // invalidated.
    for (std::size_t i = 0; i < present.size(); ++i)
        present[i]->update_object(dt);
}

// Hands out customers in the order they were made, or null when none are queued. Attaching the
// customer to the game is left to the caller, while update and clear do the detaching.
CustomerPtr QueuedCustomerWavesManager::next_customer() {
    if (impl_->queued.empty())
        return nullptr;
    CustomerPtr customer = impl_->queued.front();
    impl_->queued.erase(impl_->queued.begin());
    impl_->present.push_back(customer);
    if (auto record = log::waves.record())
        record << "Number of queued customers: " << impl_->present.size() << std::endl;
    return customer;
}

// Looks at present alone, so it can be true while customers are still queued.
bool QueuedCustomerWavesManager::has_no_customers() const noexcept {
    return impl_->present.empty();
}

unsigned QueuedCustomerWavesManager::queued_number() const noexcept {
    return static_cast<unsigned>(impl_->queued.size());
}

// The caller's array needs room for the smaller of maximum and the number present; the return
// value tells how many entries were written.
unsigned QueuedCustomerWavesManager::customers(CustomerPtr* out, unsigned maximum) const {
    const unsigned n = std::min<unsigned>(maximum, static_cast<unsigned>(impl_->present.size()));
    std::copy_n(impl_->present.begin(), n, out);
    return n;
}

unsigned QueuedCustomerWavesManager::customers_in_state(int state, CustomerPtr* out, unsigned maximum) const {
    unsigned n = 0;
    for (const auto& customer : impl_->present) {
        if (n >= maximum)
            break;
        if (customer->state() == state)
            out[n++] = customer;
    }
    return n;
}

unsigned QueuedCustomerWavesManager::waiting_customers(CustomerPtr* out, unsigned maximum) const {
    return customers_in_state(kCustomerWaiting, out, maximum);
}

unsigned QueuedCustomerWavesManager::desk_customers(CustomerPtr* out, unsigned maximum) const {
    return customers_in_state(kCustomerAtDesk, out, maximum);
}

unsigned QueuedCustomerWavesManager::waiting_number() const noexcept {
    return static_cast<unsigned>(
        std::count_if(impl_->present.begin(), impl_->present.end(),
                      [](const CustomerPtr& c) { return c->state() == kCustomerWaiting; }));
}

unsigned QueuedCustomerWavesManager::desk_number() const noexcept {
    return static_cast<unsigned>(
        std::count_if(impl_->present.begin(), impl_->present.end(),
                      [](const CustomerPtr& c) { return c->state() == kCustomerAtDesk; }));
}

// The search includes from itself and wraps around. With A waiting, B at the desk and C waiting,
// from B gives C and from C gives C again. A from that is not present, null included, starts at
// the front.
CustomerPtr QueuedCustomerWavesManager::next_waiting_customer(const CustomerPtr& from) const {
    const auto& present = impl_->present;
    auto start = std::find(present.begin(), present.end(), from);
    for (auto it = start; it != present.end(); ++it)
        if ((*it)->state() == kCustomerWaiting)
            return *it;
    for (const auto& customer : present)
        if (customer->state() == kCustomerWaiting)
            return customer;
    return nullptr;
}

// This is the live list: next_customer, update and clear change it, so do not keep iterators
// across those calls.
const std::vector<CustomerPtr>& QueuedCustomerWavesManager::present_customers() const noexcept {
    return impl_->present;
}

// Present customers are detached without the disappeared action that update adds. With the waves
// gone too, update makes no new customers until add_waves is called again.
void QueuedCustomerWavesManager::clear() {
    for (auto& customer : impl_->present)
        impl_->game->detach_object(*customer);
    impl_->present.clear();
    impl_->queued.clear();
    impl_->waves.clear();
}

Mission::Mission() = default;
Mission::~Mission() = default;

void Mission::set_evaluator(Evaluator evaluator) {
    evaluator_ = std::move(evaluator);
}

void Mission::update(float dt) noexcept {
    if (!stopped_)
        elapsed_ += dt;
}

// The evaluator must be set beforehand; without one this throws and the earlier result stays. Each
// call evaluates again and overwrites the result.
void Mission::set_over() {
    if (!evaluator_)
        OSTRA_THROW_RUNTIME("Cannot evaluate state of mission");
    result_ = evaluator_();
}

// Call once per departing customer, as repeats are not detected. Any other mood raises left_
// alone, so the two mood counts need not add up to it.
void Mission::count_leaving(const Customer& customer) {
    ++left_;
    const int mood = customer.mood_kind();
    if (mood == kMoodDissatisfied)
        ++dissatisfied_;
    if (mood == kMoodSatisfied)
        ++satisfied_;
}

}  // namespace ostra::varnwick::logic
