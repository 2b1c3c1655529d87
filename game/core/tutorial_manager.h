// Tutorial hints: screens, the level and the simulation report events; the manager turns them
// into tutorial action ids, drops those the logged-in player has already been shown and queues
// the rest. Once per frame the session moves the queue into the player's TutorialPlayer and
// asks the tutorial view to show it (Session::update).
//
// Game actions reach the manager as TutorialGameAction records, which the level fills from the
// simulation's actions (kind 0-17, the customer's mood kind and state where the action has a
// customer), so the game data does not depend on the simulation.
#pragma once

#include <deque>
#include <memory>
#include <string>

namespace ostra::varnwick::core {

class Profile;

struct TutorialGameAction {
    int kind = -1;
    int customer_mood = -1;   // 0 satisfied ... 4 dissatisfied; -1 without a customer
    int customer_state = -1;  // 2: being served; -1 without a customer
};

class TutorialManager {
public:
    // Reads the logged-in profile (empty: nobody) and the current shop through the references,
    // which stay valid for the manager's life (the session's own).
    TutorialManager(const std::shared_ptr<Profile>& profile, const std::string& current_shop);
    ~TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    // Queues the id unless the tutorial is off ("tutorial/@enabled"), nobody with a tutorial
    // player is logged in, or the player has been shown it; logs "Action added: <id>".
    void add_action(const std::string& id);
    unsigned pending_count() const noexcept { return static_cast<unsigned>(pending_.size()); }
    // Moves the min(n, pending) oldest ids into the destination; how many.
    unsigned take_actions(std::string* destination, unsigned n);
    // Empties the queue and forgets the game.
    void clear_actions();
    void set_game(const void* game) noexcept { game_ = game; }
    const void* game() const noexcept { return game_; }
    // The time step of the session's update; does nothing.
    void update(float seconds);

    void on_game_actions(const TutorialGameAction* actions, unsigned count);

    // Campaign and level events.
    void campaign_activated();
    void shop_activated();
    void day_complete(int day);
    void order_activated();
    void assistant_reached_item();
    void seller_reached_payment();
    void customer_appeared();
    void tips_money_appeared();
    void assistant_cannot_take_item();
    void item_bought();
    void shop_full();
    void expedition_activated();
    void expedition_money_increased();
    void expedition_time_increased();
    void expedition_time_decreased();
    void active_item_taken();
    void active_items_activated();
    void active_item_bought();
    void dummy_item_bought();
    void all_active_items_bought();
    void expedition_completed();

private:
    bool seen_(const std::string& id) const;
    bool bought_(int bonus_kind) const;

    const std::shared_ptr<Profile>& profile_;
    const std::string& current_shop_;
    const void* game_ = nullptr;
    std::deque<std::string> pending_;
};

}  // namespace ostra::varnwick::core
