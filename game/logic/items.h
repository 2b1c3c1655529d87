// Items, the capacity-limited item systems that hold them, the tag matching that decides which
// held item answers a request, and the shop's stock.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/logic/obj.h"
#include "game/logic/order.h"

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::logic {

class Item : public Obj {
public:
    explicit Item(std::string id);
    // The base price is the sale price the item was created with.
    Item(std::string id, int purchase_price, int sale_price, Tags tags);
    Item(const Item& other);
    Item& operator=(const Item& other);
    ~Item() override;

    const std::string& id() const noexcept { return id_; }
    int purchase_price() const noexcept { return purchase_price_; }
    int sale_price() const noexcept { return sale_price_; }
    void set_sale_price(int price) noexcept { sale_price_ = price; }
    int base_price() const noexcept { return base_price_; }
    const Tags& tags() const noexcept { return tags_; }
    Tags& tags() noexcept { return tags_; }

    // The item's tags contain all the given tags, or the one given tag is the identifier.
    bool matches(const Tags& request_tags) const;

private:
    std::string id_;
    int purchase_price_ = 0;
    int sale_price_ = 0;
    int base_price_ = 0;
    Tags tags_;
};

using ItemPtr = std::shared_ptr<Item>;

class ItemSystem {
public:
    using const_iterator = std::vector<ItemPtr>::const_iterator;
    static constexpr unsigned kUnlimited = std::numeric_limits<unsigned>::max();

    bool empty() const noexcept { return items_.empty(); }
    unsigned size() const noexcept { return static_cast<unsigned>(items_.size()); }
    unsigned capacity() const noexcept { return capacity_; }
    // Keeps the new capacity; a size above it is reported as a runtime error.
    void set_capacity(unsigned n);
    bool full() const noexcept { return size() >= capacity_; }

    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }

    bool contains(const ItemPtr& item) const;
    ItemPtr find(const std::string& id) const;
    unsigned copy_items(std::vector<ItemPtr>& out, unsigned n) const;

    // Appended only when it fits; otherwise nothing happens.
    void add(ItemPtr item);
    // All or nothing.
    void add_all(const ItemSystem& other);
    void remove(const ItemPtr& item);
    void clear();

    // Changes since the last call give a new value.
    unsigned revision();

private:
    std::vector<ItemPtr> items_;
    unsigned capacity_ = kUnlimited;
    unsigned revision_ = 0;
    bool clean_ = false;
};

// Among the items whose tags cover the request, the one with the fewest extra tags (ties to
// the earliest); a single-tag request naming an item's identifier takes that item when nothing
// was chosen before it. Empty when nothing answers.
std::shared_ptr<Item> best_matching_item(const ItemSystem& items, const Tags& request_tags);

class ItemHolder {
public:
    virtual ~ItemHolder();
    ItemSystem& items() noexcept { return items_; }
    const ItemSystem& items() const noexcept { return items_; }
    void set_capacity(unsigned n) { items_.set_capacity(n); }
    void clear_items() { items_.clear(); }

private:
    ItemSystem items_;
};

using ItemHolderPtr = std::shared_ptr<ItemHolder>;

// The items the campaign screen prepared for the next level, which the session keeps for the
// level's set-up: null when none were set since the session's transient state was last reset
// (or when what the session keeps there is not an item system).
std::shared_ptr<ItemSystem> level_items(const core::Session& session);
void set_level_items(core::Session& session, std::shared_ptr<ItemSystem> items);

// The shop's stock.
class Shop : public ItemHolder {
public:
    Shop() = default;
    Shop(const Shop&) = delete;
    Shop& operator=(const Shop&) = delete;
};

}  // namespace ostra::varnwick::logic
