/*
 * Plays a shop day by itself, replacing walks, fetching and payment collection with timers on game
 * time. A step takes the queued actions, applies them to the game and handles them, fires the due
 * timers, sends out customers and servers unless the game is paused or not started, and lastly
 * advances the game. Occupied slots, busy servers and targeted customers are remembered between
 * steps so that nobody is given two jobs at once. The order generator is independent of the player
 * and needs just the game.
 */
#include "game/logic/auto_player.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "game/core/campaign_player.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"
#include "game/logic/random_range.h"
#include "game/logic/waves.h"
#include "platform/crt.h"

namespace ostra::varnwick::logic {

namespace {

// The size must not be 0, because it is the divisor.
int draw_index(std::size_t size) {
    return static_cast<int>(static_cast<std::size_t>(platform::rand()) % size);
}

// The keys act as rising upper bounds. With 0.3 -> A and 1.0 -> B, a draw of 0.2 gives A and a
// draw of 0.3 already gives B. The map must not be empty; the generator checks that before it
// draws.
int draw_kind(const std::map<float, int>& distribution) {
    const float r = static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax);
    auto entry = distribution.upper_bound(r);
    // A draw of exactly 1.0 lies past a last key of 1.0, so it falls back to the last entry.
    if (entry == distribution.end())
        entry = std::prev(distribution.end());
    return entry->second;
}

CustomerRequest request_for(const std::string& tag) {
    return CustomerRequest(std::string(), 0, Tags{tag});
}

}  // namespace

// The returned function keeps a reference to the game, which must outlive it. Settings and items
// are read anew on each call, so later changes to them count.
OrderGenerator make_simple_order_generator(Game& game) {
    return [&game](CustomerOrder* orders, unsigned count) -> unsigned {
        const GameSettings& settings = game.settings();
        if (settings.order_kind_probabilities.empty())
            return 0;
        const auto available = game.all_items();
        // Copied into a vector so that an item can be picked by index.
        std::vector<ItemPtr> items(available->begin(), available->end());
        if (items.empty())
            return 0;
        // Keeps the ranges below valid when the setting is 0 or negative.
        const int most = std::max(1, settings.max_requests_per_order);

        unsigned made = 0;
        for (unsigned i = 0; i < count; ++i) {
            const int kind = draw_kind(settings.order_kind_probabilities);
            // A skipped draw does not advance `made`, so the finished orders stay packed at the
            // front and the result may be less than `count`.
            if (kind < 0 || kind == kOrderByPrediction)
                continue;
            CustomerOrder order(kind);
            const ItemPtr& first = items[static_cast<std::size_t>(draw_index(items.size()))];
            if (kind == kOrderByCount) {
                // The lower bound is 2, unless `most` is 1; then both bounds are 1.
                const int n = random_in_range(std::min(2, most), most);
                order.add_request(request_for(first->id()), static_cast<unsigned>(n));
            } else if (kind == kOrderByTag) {
                const Tags& tags = first->tags();
                // An item without tags is asked for by its identifier instead.
                const std::string tag =
                    tags.size() ? *std::next(tags.begin(), draw_index(tags.size())) : first->id();
                order.add_request(request_for(tag));
            } else {
                // The first request counts towards n, so the loop starts at 1. Later draws may
                // name the same item again.
                const int n = random_in_range(1, most);
                order.add_request(request_for(first->id()));
                for (int j = 1; j < n; ++j)
                    order.add_request(
                        request_for(items[static_cast<std::size_t>(draw_index(items.size()))]->id()));
            }
            orders[made++] = order;
        }
        return made;
    };
}

struct AutoPlayer::Impl {
    struct Timer {
        float due;
        // Number of the timer in order of creation, which settles the order of timers due at the
        // same moment.
        unsigned sequence;
        std::function<void()> action;
    };

    Impl(Game& game, AutoPlayerTimes times) : game(game), times(times) {}

    Game& game;
    AutoPlayerTimes times;
    ActionListener listener;
    float satisfied_threshold = 0.0f;
    float dissatisfied_threshold = 0.0f;
    AutoPlayerSummary summary;
    std::vector<Timer> timers;
    unsigned sequence = 0;
    std::vector<CustomerPtr> occupants;  // the customer each slot is taken by
    // The raw pointers here and in `targeted` serve as keys. The fetch timer holds the real
    // pointers and removes both entries when it fires.
    std::set<const Subject*> busy_servers;
    std::set<const Customer*> targeted;

    // The delay counts from the current game time. Timers are looked at once per step, so one
    // fires at the first step at or after its due time.
    void after(float delay, std::function<void()> action) {
        timers.push_back(Timer{game.game_time() + delay, sequence++, std::move(action)});
    }

    // Due timers are moved out of the list before any of them runs, so an action may call after()
    // without upsetting the loop. A timer added that way waits for the next step, even with no
    // delay.
    void run_due_timers() {
        const float now = game.game_time();
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        // std::sort does not keep equal elements in order, hence the second comparison.
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        for (auto& timer : due)
            timer.action();
    }

    void handle(const GameAction& action);
    void send_waiting_customers();
    void dispatch_servers();
    void serve_with(const SubjectPtr& server);
    void close_day(int result);
};

void AutoPlayer::Impl::handle(const GameAction& action) {
    switch (action.kind) {
        case kActionCustomerMakePayment: {
            auto customer = action_customer(action);
            // The money counts at once; the collect delay just keeps the slot closed to the next
            // customer.
            summary.money += customer->payment().total();
            if (auto slot = customer->slot()) {
                slot->set_payment_pending();
                after(times.collect, [slot] { slot->clear_payment_pending(); });
            }
            break;
        }
        case kActionCustomerWantsToLeave: {
            auto customer = action_customer(action);
            const CustomerOrder& order = customer->order();
            // A customer who leaves with an empty order counts as not served.
            if (!order.empty() && order.unsatisfied_number() == 0)
                ++summary.served;
            else
                ++summary.not_served;
            // The slot is given up now, while the customer is still walking out, so a new one may
            // be sent unless a payment is pending there.
            for (auto& occupant : occupants)
                if (occupant == customer)
                    occupant = nullptr;
            after(times.walk_out, [customer] { customer->set_gone(); });
            break;
        }
        case kActionMissionOver:
            close_day(static_cast<const GameActionMissionOver&>(*action.data).result);
            break;
        default:
            break;
    }
}

// With 10 customers gone, 8 of them satisfied and a threshold of 0.7, 0.8 is above it and respect
// rises by one step. The comparison is strict, so an equal share changes nothing. The dissatisfied
// share is tested last and wins when both are exceeded. Without a mission or departed customers
// respect stays 0.
void AutoPlayer::Impl::close_day(int result) {
    summary.result = result;
    const auto mission = game.mission();
    const int left = mission ? mission->left_number() : 0;
    summary.respect = 0.0f;
    if (left > 0) {
        const float satisfied = static_cast<float>(mission->satisfied_number()) / static_cast<float>(left);
        const float dissatisfied =
            static_cast<float>(mission->dissatisfied_number()) / static_cast<float>(left);
        if (satisfied_threshold < satisfied)
            summary.respect = core::CampaignPlayer::kRespectStep;
        if (dissatisfied_threshold < dissatisfied)
            summary.respect = -core::CampaignPlayer::kRespectStep;
    }
}

void AutoPlayer::Impl::send_waiting_customers() {
    SlotsManager& slots = game.slots_manager();
    // Follows the current number of slots; it must come before `occupants` is indexed by slot.
    occupants.resize(slots.slots_number());
    std::vector<CustomerPtr> waiting(kMaxWaitingCustomers * 4);
    const unsigned n =
        game.waves_manager().waiting_customers(waiting.data(), static_cast<unsigned>(waiting.size()));
    unsigned next = 0;
    // A customer is used up only when a slot takes one, so they are seated in the order they were
    // returned.
    for (unsigned index = 0; index < slots.slots_number() && next < n; ++index) {
        SlotPtr slot = slots.slot(index);
        if (occupants[index] || slot->payment_pending())
            continue;
        CustomerPtr customer = waiting[next++];
        occupants[index] = customer;
        slots.assign(slot, customer);
        customer->set_walking_to_desk();
        after(times.walk_to_desk, [customer, slot] {
            // The customer may have changed state during the walk; then the arrival must not put
            // them back at the desk.
            if (customer->state() != kCustomerWalkingToDesk)
                return;
            customer->set_state(kCustomerAtDesk);
            slot->scale_customer_waiting_time();
            customer->generate_order();
        });
    }
}

// Loads the server for the first customer at a desk whose order the shop can answer, at least in
// part, and starts one fetch timer. Returns without a timer if there is no such customer.
void AutoPlayer::Impl::serve_with(const SubjectPtr& server) {
    // One entry more than there are slots, so the buffer is not empty even without slots.
    std::vector<CustomerPtr> at_desk(occupants.size() + 1);
    const unsigned n =
        game.waves_manager().desk_customers(at_desk.data(), static_cast<unsigned>(at_desk.size()));
    const ItemSystem& stock = game.shop()->items();
    for (unsigned i = 0; i < n; ++i) {
        CustomerPtr customer = at_desk[i];
        if (targeted.count(customer.get()))
            continue;
        // Also drops what was gathered for a previous customer in this loop who turned out not to
        // be servable.
        server->clear_items();
        CustomerOrder& order = customer->order();
        for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
            if (it->satisfied())
                continue;
            // Requests beyond what the server can carry are left out of this trip.
            if (server->items().full())
                break;
            if (auto item = best_matching_item(stock, it->tags()))
                game.give_item(item, server);
        }
        // Nothing in the shop answers the order: another customer may be served instead.
        if (!order.empty() && server->items().empty())
            continue;

        // Both are marked before the timer starts, so the next server in the same step passes over
        // this customer.
        targeted.insert(customer.get());
        busy_servers.insert(server.get());
        after(times.fetch, [this, server, customer] {
            // The customer may have left the desk meanwhile. The cleanup below runs either way,
            // otherwise the server would stay busy for good.
            if (customer->state() == kCustomerAtDesk)
                game.serve_customer(server, customer);
            server->clear_items();
            targeted.erase(customer.get());
            busy_servers.erase(server.get());
        });
        return;
    }
}

// The seller, if there is one, comes first and so gets the first choice of customers.
void AutoPlayer::Impl::dispatch_servers() {
    std::vector<SubjectPtr> servers;
    if (game.seller())
        servers.push_back(game.seller());
    for (unsigned i = 0; i < game.assistants_number(); ++i)
        servers.push_back(game.assistant(i));
    // serve_with empties the server's hands, so calling it for a busy server would throw away the
    // load being carried.
    for (const auto& server : servers)
        if (!busy_servers.count(server.get()))
            serve_with(server);
}

AutoPlayer::AutoPlayer(Game& game, AutoPlayerTimes times) : impl_(std::make_unique<Impl>(game, times)) {}
AutoPlayer::~AutoPlayer() = default;

void AutoPlayer::set_listener(ActionListener listener) {
    impl_->listener = std::move(listener);
}

void AutoPlayer::set_respect_thresholds(float satisfied, float dissatisfied) {
    impl_->satisfied_threshold = satisfied;
    impl_->dissatisfied_threshold = dissatisfied;
}

// Actions are applied to the game before the player answers them, and the listener sees each one
// before the player's own handling.
void AutoPlayer::step() {
    Game& game = impl_->game;
    std::vector<GameAction> batch(game.actions_number());
    const unsigned n = game.take_actions(batch.data(), static_cast<unsigned>(batch.size()));
    game.apply_actions(batch.data(), n);
    for (unsigned i = 0; i < n; ++i) {
        if (impl_->listener)
            impl_->listener(game.game_time(), batch[i]);
        impl_->handle(batch[i]);
    }
    impl_->run_due_timers();
    // Due timers have already run at this point, even in a paused game; the pause holds back just
    // new assignments.
    if (game.is_started() && !game.is_paused()) {
        impl_->send_waiting_customers();
        impl_->dispatch_servers();
    }
    game.update(impl_->times.step);
}

// The limit is compared with the game's own clock, not with the time since this call. Once a
// result is set, another call returns true without a step.
bool AutoPlayer::play(float time_limit) {
    while (impl_->summary.result == 0 && impl_->game.game_time() < time_limit)
        step();
    return impl_->summary.result != 0;
}

const AutoPlayerSummary& AutoPlayer::summary() const noexcept {
    return impl_->summary;
}

}  // namespace ostra::varnwick::logic
