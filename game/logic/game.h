// One level of the shop: the stock, the seller, the assistants, the trade-desk slots, the
// customer waves, the mission clock, the bonuses and the queue of game actions.
//
// How the game fails (core, logic and gui alike): it throws through the OSTRA_* macros of
// ostra/exception.h, with the site from OSTRA_HERE; a message names the file or object and the
// problem. Engine results and platform answers are turned into such throws where the game calls
// them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/logic/game_action.h"
#include "game/logic/game_creation.h"
#include "game/logic/game_host.h"

namespace ostra::varnwick::logic {

class Assistant;
class BonusManager;
class Customer;
class CustomerOrder;
class Item;
class ItemHolder;
class ItemSystem;
class Mission;
class Obj;
class QueuedCustomerWavesManager;
class Seller;
class Shop;
class SlotsManager;
class Subject;

// Fills up to count orders and answers how many it filled.
using OrderGenerator = std::function<unsigned(CustomerOrder* orders, unsigned count)>;

class Game : public GameHost {
public:
    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Builds the level through the creator and starts it. A creator that sets no mission is
    // refused with a runtime error.
    void start(GameCreator& creator);
    // One tick of dt seconds; nothing while not started or paused.
    void update(float dt);
    // Back to the not-started state.
    void reset();

    void pause();
    void resume();
    bool is_paused() const noexcept;
    bool is_started() const noexcept;
    bool is_over() const noexcept;

    float game_time() const noexcept;
    Game& game() noexcept override { return *this; }
    GameSettings& settings() noexcept;
    const GameSettings& settings() const noexcept override;
    std::shared_ptr<Mission> mission() const;
    std::shared_ptr<Shop> shop() const;
    std::shared_ptr<Seller> seller() const override;
    SlotsManager& slots_manager() noexcept;
    QueuedCustomerWavesManager& waves_manager() noexcept;
    BonusManager& bonus_manager() noexcept;
    unsigned assistants_number() const noexcept override;
    // An index out of range is a runtime error.
    std::shared_ptr<Assistant> assistant(unsigned index) const;

    // The action queue.
    void add_action(const GameAction& action) override;
    unsigned actions_number() const noexcept;
    unsigned take_actions(GameAction* out, unsigned maximum);
    void apply_actions(const GameAction* actions, unsigned count);

    // Serving: matches the server's items against the customer's order.
    void serve_customer(const std::shared_ptr<Subject>& server, const std::shared_ptr<Customer>& customer);
    // The table's amount for the pair, 0 when absent.
    int payment_amount(int customer_kind, int mood_kind) const;
    const PaymentTable& payment_table() const noexcept;

    void set_order_generator(OrderGenerator generator);
    unsigned generate_order(CustomerOrder* orders, unsigned count) override;

    // Items between the registered holders.
    void register_holder(const std::shared_ptr<ItemHolder>& holder);
    void unregister_holder(const std::shared_ptr<ItemHolder>& holder);
    std::shared_ptr<ItemHolder> find_holder(const std::shared_ptr<Item>& item) const;
    // Moves the item from whichever registered holder has it; only when the destination has
    // room, so a refused move leaves the item where it was.
    void move_item(const std::shared_ptr<Item>& item, const std::shared_ptr<ItemHolder>& to);
    // A copy of the item into the subject's hands, dropping their oldest item when full.
    void give_item(const std::shared_ptr<Item>& item, const std::shared_ptr<Subject>& subject);
    bool give_item_if_room(const std::shared_ptr<Item>& item, const std::shared_ptr<ItemHolder>& holder);
    // The shop's items, then each assistant's, in a new unlimited system.
    std::shared_ptr<ItemSystem> all_items() const;

    // Bonus-device items held by the subject are spent on the customers.
    void customer_took_bonus(const std::shared_ptr<Subject>& subject,
                             const std::shared_ptr<Customer>* customers, unsigned count);

    void attach_object(Obj& object) override;
    void detach_object(Obj& object) override;

private:
    friend class GameCreationInput;
    void spawn_customer_();
    void check_mission_();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::logic
