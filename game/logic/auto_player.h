// A simple automatic player for headless runs and benchmarks: it does what the desktop does
// for the simulation (sends waiting customers to free slots, marks them at the desk after a
// walk, fetches the best matching items and serves them with the seller or an assistant,
// collects payments and marks leaving customers gone after a walk out) and reports every game
// action it takes from the queue.
#pragma once

#include <functional>
#include <memory>

#include "game/logic/game.h"

namespace ostra::varnwick::logic {

struct AutoPlayerTimes {
    float step = 0.032f;        // one fixed update step
    float walk_to_desk = 2.0f;  // from the hall to a slot
    float fetch = 1.5f;         // a server fetches items and reaches the desk
    float collect = 1.0f;       // until a payment at a slot is collected
    float walk_out = 2.5f;      // from the desk (or the hall) out of the shop
};

struct AutoPlayerSummary {
    int served = 0;        // left with every request met
    int not_served = 0;    // left with requests open (patience ran out)
    int money = 0;         // payments collected
    float respect = 0.0f;  // the day's respect change: one step up or down, or 0
    int result = 0;        // the mission result, 0 while not over
};

// An order generator over the game's current items: each order draws its kind from the
// settings' order-kind distribution (by_prediction makes none) and asks for 1 to
// max_requests_per_order items, each request naming a drawn item by its identifier (by_count
// repeats one request, by_tag names one tag of the item).
OrderGenerator make_simple_order_generator(Game& game);

class AutoPlayer {
public:
    using ActionListener = std::function<void(float game_time, const GameAction& action)>;

    AutoPlayer(Game& game, AutoPlayerTimes times = {});
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    void set_listener(ActionListener listener);
    // Shares of satisfied / dissatisfied customers above which the day's respect rises / falls.
    void set_respect_thresholds(float satisfied, float dissatisfied);

    // One update step: the queued actions are taken, applied and answered, the player acts,
    // then the game advances by one step.
    void step();
    // Steps until the mission is over, or until the time limit (seconds of game time) passes.
    // True when the mission ended.
    bool play(float time_limit);

    const AutoPlayerSummary& summary() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
