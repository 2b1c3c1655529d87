/*
 * Computes the simulation's settings in two stages. settings_sources copies what is needed from
 * the descriptors and the campaign record into a plain struct, and make_game_settings works from
 * that struct alone, using customer_kind_distribution for the customer mix. No state is kept
 * between calls, so the second stage can be run on hand-filled sources.
 */
#include "game/desktop/game_settings.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "game/core/bonuses_settings.h"
#include "game/core/level_descriptor.h"
#include "game/core/shop_descriptor.h"

namespace ostra::varnwick::gui {

GameSettingsSources settings_sources(const core::LevelDescriptor& level, const core::ShopDescriptor& shop,
                                     const core::BonusEffects& shop_state, std::vector<float> waiting_times,
                                     std::vector<float> mood_thresholds) {
    GameSettingsSources sources;
    sources.level_time = level.settings().level_time();
    sources.level_slots = static_cast<int>(level.settings().n_slots());
    sources.max_requests_per_order = static_cast<int>(level.settings().max_requests_per_order());
    // The weight goes first in the pair and the kind second, the order customer_kind_distribution
    // unpacks.
    for (const auto& weight : level.customers().probabilities())
        sources.customer_weights.emplace_back(weight.probability, weight.kind);
    sources.order_kind_distribution = level.orders().distribution();

    sources.shop_slots = shop.n_slots();
    sources.available_customers = shop.available_customers();
    sources.same_customers_n = static_cast<int>(shop.same_customers_served_bonus_n_customers());
    sources.same_customers_increment_min = static_cast<int>(shop.same_customers_served_bonus_increment_min());
    sources.same_customers_increment_max = static_cast<int>(shop.same_customers_served_bonus_increment_max());

    sources.waiting_time_k = shop_state.waiting_time_k();
    sources.pay_attention_k = shop_state.pay_attention_k();
    sources.waiting_times = std::move(waiting_times);
    sources.mood_thresholds = std::move(mood_thresholds);
    return sources;
}

// Each key is the upper end of a kind's share. Weights {2, kind 0}, {1, kind 3}, {1, kind 5} with
// kinds 0 and 5 available keep a total of 3 and give 0.667 -> 0 and 1.0 -> 5.
std::map<float, int> customer_kind_distribution(const std::vector<std::pair<float, int>>& weights,
                                                const std::vector<int>& available) {
    std::vector<std::pair<float, int>> kept;
    for (const auto& entry : weights)
        if (std::find(available.begin(), available.end(), entry.second) != available.end())
            kept.push_back(entry);

    // Summed after the filter, so the shares of unavailable kinds are spread over the rest and the
    // last key still reaches 1 when no weight is negative.
    float total = 0.0f;
    for (const auto& entry : kept)
        total += entry.first;

    std::map<float, int> distribution;
    float running = 0.0f;
    for (const auto& [weight, kind] : kept) {
        // A zero weight would repeat the previous key and overwrite its kind: {2, kind 0}, {0,
        // kind 3} would end as 1.0 -> 3. When all weights are zero, the skip also keeps the
        // division by a zero total from being reached.
        if (!(weight > 0.0f))
            continue;
        running += weight;
        distribution[running / total] = kind;
    }
    return distribution;
}

logic::GameSettings make_game_settings(const GameSettingsSources& sources) {
    logic::GameSettings settings;
    settings.level_time = sources.level_time;
    // The smaller count wins: a level asking for 5 slots in a shop with 4 gets 4.
    settings.slots_number = std::min(sources.level_slots, sources.shop_slots);
    settings.max_requests_per_order = sources.max_requests_per_order;
    settings.desk_waiting_factor = sources.pay_attention_k;
    settings.customer_kind_probabilities =
        customer_kind_distribution(sources.customer_weights, sources.available_customers);
    settings.order_kind_probabilities = sources.order_kind_distribution;
    settings.same_customers_served_bonus_n_customers = sources.same_customers_n;
    settings.same_customers_served_bonus_increment_min = sources.same_customers_increment_min;
    settings.same_customers_served_bonus_increment_max = sources.same_customers_increment_max;

    settings.waiting_times = sources.waiting_times;
    // Scales the copy, leaving the sources as they were: a time of 20 with a factor of 1.5 becomes
    // 30.
    for (float& time : settings.waiting_times)
        time *= sources.waiting_time_k;

    settings.mood_thresholds = sources.mood_thresholds;
    // Starts at 1 because each threshold is checked against the one before it, so an empty or
    // single-entry list passes. Equal neighbours are accepted: 10, 30, 30 passes, while 10, 30, 20
    // throws at the third entry.
    for (std::size_t i = 1; i < settings.mood_thresholds.size(); ++i)
        if (settings.mood_thresholds[i] < settings.mood_thresholds[i - 1])
            OSTRA_THROW_RUNTIME("Customer's mood kind percents is not adjacent");
    return settings;
}

}  // namespace ostra::varnwick::gui
