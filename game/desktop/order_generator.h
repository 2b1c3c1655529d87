// The orders of the level's customers. When a customer needs an order the simulation calls the
// generating function the desktop installed; OrderGenerator draws the order's kind (by tag, by
// count, by the item's picture, by an explicit request; by prediction makes none) from the
// level's table and builds its requests from the items in the shop at that moment (on the
// shelves or carried by the assistants), preferring the items earlier orders of the campaign
// asked for least. Every item that could satisfy a new order then has its order count raised
// in the player's campaign record. Main thread only.
//
//     OrderGenerator generator(std::make_unique<SessionOrderSource>(game, session, max_tags));
//     game.set_order_generator(generator.function());
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/logic/order.h"

namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Game;
class Item;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

// One request template of the current items pack.
struct RequestTemplate {
    std::string pack_id;
    int number = -1;
    logic::Tags tags;
};

// What the generator reads and counts.
class OrderSource {
public:
    virtual ~OrderSource();
    // The items in the shop and carried by the assistants, now.
    virtual std::vector<std::shared_ptr<logic::Item>> available_items() const = 0;
    // The level's "max_requests_per_order".
    virtual int max_requests_per_order() const = 0;
    // Cumulative probability -> order kind.
    virtual std::map<float, int> order_kinds() const = 0;
    // The request templates of the current pack, in pack order.
    virtual std::vector<RequestTemplate> templates() const = 0;
    virtual int order_count(const std::string& item_id) const = 0;
    virtual void count_order(const std::string& item_id) = 0;
};

// The game's items and settings, the session's game packs and the logged-in campaign. Only the
// templates with at most max_tags_per_request tags are offered: the level's limit holds for
// this level alone and leaves the session's packs as they are.
class SessionOrderSource : public OrderSource {
public:
    SessionOrderSource(logic::Game& game, core::Session& session, unsigned max_tags_per_request);
    std::vector<std::shared_ptr<logic::Item>> available_items() const override;
    int max_requests_per_order() const override;
    std::map<float, int> order_kinds() const override;
    std::vector<RequestTemplate> templates() const override;
    int order_count(const std::string& item_id) const override;
    void count_order(const std::string& item_id) override;

private:
    logic::Game& game_;
    core::Session& session_;
    unsigned max_tags_;
};

class OrderGenerator {
public:
    using Random = std::function<int()>;  // 0 .. 32767

    // An empty random function takes the program's generator.
    explicit OrderGenerator(std::unique_ptr<OrderSource> source, Random random = {});
    ~OrderGenerator();
    OrderGenerator(const OrderGenerator&) = delete;
    OrderGenerator& operator=(const OrderGenerator&) = delete;

    // Fills out[0 .. n) from the start and answers how many orders it made, never more than n.
    // A level whose max_requests_per_order is 0 fails on the first call with the runtime error
    // "max_requests_per_order should be more zero".
    unsigned generate(logic::CustomerOrder* out, unsigned n);
    // generate bound to this object, for Game::set_order_generator.
    std::function<unsigned(logic::CustomerOrder*, unsigned)> function();
    // How many times the last call of generate looked up the items of an order count: at most
    // twice a kind drawn for each count that its items have, however large those counts are.
    // The measure of a call's work that the tests of its cost read.
    unsigned last_pass_lookups() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
