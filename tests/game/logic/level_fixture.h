// A small level for the simulation tests: settings, waves, stock, assistants and payment table
// handed to the game through a creator, plus helpers that play the level screen's part.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::logic::testing {

inline GameSettings basic_settings() {
    GameSettings settings;
    settings.level_time = 60.0f;
    settings.slots_number = 3;
    settings.max_requests_per_order = 2;
    settings.customer_kind_probabilities = {{1.0f, kCustomerBoy}};
    settings.order_kind_probabilities = {{1.0f, kOrderByTag}};
    settings.waiting_times.assign(kCustomerKindsNumber, 1000.0f);
    settings.mood_thresholds = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    settings.same_customers_served_bonus_n_customers = 3;
    settings.same_customers_served_bonus_increment_min = 10;
    settings.same_customers_served_bonus_increment_max = 20;
    return settings;
}

struct Level : GameCreator {
    GameSettings settings = basic_settings();
    std::vector<CustomerWave> waves;
    ItemSystem items;
    std::vector<AssistantPtr> assistants;
    PaymentTable payment_table;
    int result = 1;
    bool with_mission = true;

    void create(GameCreationInput& input) override {
        if (with_mission) {
            auto mission = std::make_shared<Mission>();
            const int answer = result;
            mission->set_evaluator([answer] { return answer; });
            input.set_mission(mission);
        }
        input.set_settings(settings);
        if (!assistants.empty())
            input.add_assistants(assistants.data(), static_cast<unsigned>(assistants.size()));
        input.add_shop_items(items);
        if (!waves.empty())
            input.add_waves(waves.data(), static_cast<unsigned>(waves.size()));
        input.set_payment_table(payment_table);
    }
};

// Takes and applies every pending action, as the level screen does before each tick; returns
// the kinds in order.
inline std::vector<int> drain(Game& game) {
    std::vector<GameAction> batch(game.actions_number());
    const unsigned n = game.take_actions(batch.data(), static_cast<unsigned>(batch.size()));
    game.apply_actions(batch.data(), n);
    std::vector<int> kinds;
    for (unsigned i = 0; i < n; ++i)
        kinds.push_back(batch[i].kind);
    return kinds;
}

// How many of the action kinds are the given kind.
inline int count(const std::vector<int>& kinds, int kind) {
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
}

// Pending action kinds without taking them.
inline std::vector<int> peek(Game& game) {
    std::vector<GameAction> batch(game.actions_number());
    const unsigned n = game.take_actions(batch.data(), static_cast<unsigned>(batch.size()));
    std::vector<int> kinds;
    for (unsigned i = 0; i < n; ++i) {
        kinds.push_back(batch[i].kind);
        game.add_action(batch[i]);
    }
    return kinds;
}

// Started game with the GameStarted action applied.
inline void start(Game& game, Level& level) {
    game.start(level);
    drain(game);
}

// A customer in the game, not managed by the waves: the test updates it itself.
inline CustomerPtr attached_customer(Game& game, int kind, float waiting_time) {
    auto customer = std::make_shared<Customer>(kind);
    customer->set_waiting_time(waiting_time);
    game.attach_object(*customer);
    return customer;
}

inline ItemPtr item(const char* id, int price, Tags tags) {
    return std::make_shared<Item>(id, price / 2, price, std::move(tags));
}

}  // namespace ostra::varnwick::logic::testing
