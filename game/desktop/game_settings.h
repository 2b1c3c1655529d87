// The level set-up's settings computation: a level descriptor, the shop, the shop's campaign
// record and the customer property values become the simulation's GameSettings.
#pragma once

#include <map>
#include <vector>

#include "game/logic/game_creation.h"

namespace ostra::varnwick::core {
class BonusEffects;
class LevelDescriptor;
class ShopDescriptor;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

// What the settings are made of, as the level set-up reads it.
struct GameSettingsSources {
    // The level: "level/settings/@level_time", "@n_slots", "@max_requests_per_order".
    float level_time = 0.0f;
    int level_slots = 0;
    int max_requests_per_order = 0;
    // The level's weight per customer kind, {weight, kind} in kind order 0-15.
    std::vector<std::pair<float, int>> customer_weights;
    // The level's order-kind distribution, taken unchanged.
    std::map<float, int> order_kind_distribution;

    // The shop: "shop/settings/@n_slots", its available customer kinds and the same-customers
    // reward.
    int shop_slots = 0;
    std::vector<int> available_customers;
    int same_customers_n = 0;
    int same_customers_increment_min = 0;
    int same_customers_increment_max = 0;

    // The shop's campaign record.
    float waiting_time_k = 1.0f;
    float pay_attention_k = 1.0f;

    // The property values: waiting time per customer kind (16, "root/game/customers/
    // waiting-time") and mood threshold per mood (5, "root/game/customers/mood").
    std::vector<float> waiting_times;
    std::vector<float> mood_thresholds;
};

// The sources as the level set-up finds them: the level and shop descriptors, the shop's
// campaign record and the customer property values (16 waiting times, 5 mood thresholds).
GameSettingsSources settings_sources(const core::LevelDescriptor& level, const core::ShopDescriptor& shop,
                                     const core::BonusEffects& shop_state, std::vector<float> waiting_times,
                                     std::vector<float> mood_thresholds);

// Cumulative shares of the positive weights of the available kinds, normalised by the sum of
// their weights; empty when no available kind has a positive weight.
std::map<float, int> customer_kind_distribution(const std::vector<std::pair<float, int>>& weights,
                                                const std::vector<int>& available);

// Thresholds that fall from one mood to the next are a runtime error "Customer's mood kind
// percents is not adjacent".
logic::GameSettings make_game_settings(const GameSettingsSources& sources);

}  // namespace ostra::varnwick::gui
