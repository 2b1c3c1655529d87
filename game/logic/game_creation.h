// What a level hands to the simulation when it starts: the settings, and the creation input
// through which a creator fills the game.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ostra::varnwick::logic {

class Game;
class Mission;
class ItemSystem;
class Assistant;
struct CustomerWave;

// The parameters of one level.
struct GameSettings {
    float level_time = 0.0f;
    int slots_number = 0;
    int max_requests_per_order = 0;
    // Cumulative probability (ascending, last 1) -> customer kind, -1 for nobody.
    std::map<float, int> customer_kind_probabilities;
    // Cumulative probability -> order kind.
    std::map<float, int> order_kind_probabilities;
    // Patience in seconds, one per customer kind 0-15.
    std::vector<float> waiting_times;
    // Five ascending patience-level thresholds, one per mood kind.
    std::vector<float> mood_thresholds;
    float desk_waiting_factor = 1.0f;
    int same_customers_served_bonus_n_customers = 0;
    int same_customers_served_bonus_increment_min = 0;
    int same_customers_served_bonus_increment_max = 0;
};

// (customer kind, mood kind) -> extra amount a customer pays.
using PaymentTable = std::map<std::pair<int, int>, int>;

// Bound to one game while the creator runs; every call acts on the game at once.
class GameCreationInput {
public:
    explicit GameCreationInput(Game& game) : game_(game) {}

    void set_settings(const GameSettings& settings);
    void set_mission(std::shared_ptr<Mission> mission);
    void add_waves(const CustomerWave* waves, unsigned count);
    void add_shop_items(const ItemSystem& items);
    void add_assistants(const std::shared_ptr<Assistant>* assistants, unsigned count);
    void set_payment_table(const PaymentTable& table);

private:
    Game& game_;
};

class GameCreator {
public:
    virtual ~GameCreator();
    virtual void create(GameCreationInput& input) = 0;
};

}  // namespace ostra::varnwick::logic
