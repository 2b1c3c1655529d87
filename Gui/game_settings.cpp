/*
 * Builds a level's logic settings from the values gathered in GameSettingsSources. Most are
 * copied, some are limited or scaled, and customer weights become a cumulative distribution.
 */
#include "Gui/game_settings.h"

#include <algorithm>

#include "ostra/exception.h"

namespace ostra::varnwick::gui {

// Keys are upper bounds of shares between 0 and 1. Weights 1, 3 and 2 for kinds 0, 2 and 5, with 0
// and 2 available, total 4 and give 0.25 for kind 0 and 1.0 for kind 2. No match gives an empty
// map.
std::map<float, int> customer_kind_distribution(
    const std::vector<std::pair<float, int>>& weights, const std::vector<int>& available) {
    std::vector<std::pair<float, int>> kept;
    for (const auto& entry : weights)
        if (std::find(available.begin(), available.end(), entry.second) != available.end())
            kept.push_back(entry);

    float total = 0.0f;
    for (const auto& entry : kept) total += entry.first;

    std::map<float, int> distribution;
    float running = 0.0f;
    for (const auto& [weight, kind] : kept) {
        // A zero weight would leave running unchanged and so overwrite the kind stored before it
        // under the same key.
        if (!(weight > 0.0f)) continue;
        running += weight;
        distribution[running / total] = kind;
    }
    return distribution;
}

logic::GameSettings make_game_settings(const GameSettingsSources& sources) {
    logic::GameSettings settings;
    settings.level_time = sources.level_time;
    // The smaller of the level's and the shop's slot numbers applies.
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
    for (float& time : settings.waiting_times) time *= sources.waiting_time_k;

    settings.mood_thresholds = sources.mood_thresholds;
    // Thresholds may repeat but not fall: 0.2, 0.5, 0.5 passes, 0.5, 0.2 throws.
    for (std::size_t i = 1; i < settings.mood_thresholds.size(); ++i)
        if (settings.mood_thresholds[i] < settings.mood_thresholds[i - 1])
            OSTRA_THROW_RUNTIME("Customer's mood kind percents is not adjacent");
    return settings;
}

}  // namespace ostra::varnwick::gui
