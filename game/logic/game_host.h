// What the parts of a level ask of the game that holds them. Customers, the customer waves, the
// bonus manager and the bonus controllers reach their game through this interface, which the Game
// implements, so that none of them depends on the whole game. Main thread only.
#pragma once

#include <memory>

namespace ostra::varnwick::logic {

class CustomerOrder;
class Game;
class Obj;
class Seller;
struct GameAction;
struct GameSettings;

class GameHost {
public:
    virtual ~GameHost() = default;

    // The game itself.
    virtual Game& game() noexcept = 0;
    // The level's settings (Game::settings).
    virtual const GameSettings& settings() const noexcept = 0;
    // Queues the action (Game::add_action).
    virtual void add_action(const GameAction& action) = 0;
    // The object joins the game / leaves it (Game::attach_object, Game::detach_object).
    virtual void attach_object(Obj& object) = 0;
    virtual void detach_object(Obj& object) = 0;
    // Fills up to count orders from the game's order generator; how many (Game::generate_order).
    virtual unsigned generate_order(CustomerOrder* orders, unsigned count) = 0;
    // The seller, empty before the start (Game::seller).
    virtual std::shared_ptr<Seller> seller() const = 0;
    virtual unsigned assistants_number() const noexcept = 0;
};

}  // namespace ostra::varnwick::logic
