/*
 * Keeps items in insertion order under a capacity limit, and picks the item that best answers a
 * request. Systems hold shared pointers, so one item can be in several at once. Changes only clear
 * a flag, and revision turns that flag into a new number when asked. The last two functions keep a
 * level's items in the session.
 */
#include "game/logic/items.h"

#include <algorithm>
#include <any>
#include <limits>
#include <utility>

#include "base/foundation/exception.h"
#include "game/core/session.h"
#include "game/logic/log_channels.h"

namespace ostra::varnwick::logic {

Item::Item(std::string id) : id_(std::move(id)) {}
Item::Item(std::string id, int purchase_price, int sale_price, Tags tags)
    : id_(std::move(id)),
      purchase_price_(purchase_price),
      sale_price_(sale_price),
      base_price_(sale_price),
      tags_(std::move(tags)) {}
Item::Item(const Item& other) = default;
Item& Item::operator=(const Item& other) = default;
Item::~Item() = default;

// A request with a single tag may also name the item by its id. The size test comes first, so
// begin is never read on an empty request.
bool Item::matches(const Tags& request_tags) const {
    if (tags_.contains_all(request_tags))
        return true;
    return request_tags.size() == 1 && *request_tags.begin() == id_;
}

// A limit below the current size throws rather than dropping items; one equal to it is accepted.
void ItemSystem::set_capacity(unsigned n) {
    capacity_ = n;
    if (size() > n)
        OSTRA_THROW_RUNTIME("Invariant failed for ItemSystem capacity");
}

// Compares pointers, so a copy with the same id doesn't count.
bool ItemSystem::contains(const ItemPtr& item) const {
    return std::find(items_.begin(), items_.end(), item) != items_.end();
}

ItemPtr ItemSystem::find(const std::string& id) const {
    for (const auto& item : items_)
        if (item->id() == id)
            return item;
    return nullptr;
}

unsigned ItemSystem::copy_items(std::vector<ItemPtr>& out, unsigned n) const {
    const unsigned count = std::min(n, size());
    out.assign(items_.begin(), items_.begin() + count);
    return count;
}

// A full system ignores the item without telling the caller.
void ItemSystem::add(ItemPtr item) {
    // Unsigned comparison as the capacity is unsigned; size + 1 cannot wrap below the limit.
    if (static_cast<unsigned long long>(size()) + 1 > capacity_)
        return;
    items_.push_back(std::move(item));
    clean_ = false;
}

// Takes everything or nothing: with capacity 5 and 3 items held, adding 3 more changes nothing.
void ItemSystem::add_all(const ItemSystem& other) {
    if (static_cast<unsigned long long>(size()) + other.size() > capacity_)
        return;
    // other may be this very system: copy first.
    const std::vector<ItemPtr> incoming = other.items_;
    items_.insert(items_.end(), incoming.begin(), incoming.end());
    clean_ = false;
}

void ItemSystem::remove(const ItemPtr& item) {
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found != items_.end())
        items_.erase(found);
    clean_ = false;
}

void ItemSystem::clear() {
    if (items_.empty())
        return;
    items_.clear();
    clean_ = false;
}

// Changes between two calls count as one: from 4, three adds make the next call answer 5, and so
// does the call after it.
unsigned ItemSystem::revision() {
    if (!clean_) {
        ++revision_;
        clean_ = true;
    }
    return revision_;
}

ItemHolder::~ItemHolder() = default;

std::shared_ptr<Item> best_matching_item(const ItemSystem& items, const Tags& request_tags) {
    unsigned best = std::numeric_limits<unsigned>::max();
    std::shared_ptr<Item> chosen;
    for (const auto& item : items) {
        if (item->tags().contains_all(request_tags)) {
            const unsigned extra = item->tags().mismatch_size(request_tags);
            if (auto record = log::customer.record())
                record << "Item's tags: " << item->tags() << "; mismatch_size: " << extra << std::endl;
            // Strictly less, so the earlier item wins a tie: extras of 2, 1 and 1 choose the
            // second item.
            if (extra < best) {
                best = extra;
                chosen = item;
            }
        }
        // An id match counts only while no tag match has been found, and it ends the search at
        // once.
        if (!chosen && request_tags.size() == 1 && *request_tags.begin() == item->id()) {
            chosen = item;
            break;
        }
    }
    return chosen;
}

std::shared_ptr<ItemSystem> level_items(const core::Session& session) {
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing.
    const auto* items = std::any_cast<std::shared_ptr<ItemSystem>>(&session.level_items());
    return items ? *items : nullptr;
}

void set_level_items(core::Session& session, std::shared_ptr<ItemSystem> items) {
    session.set_level_items(std::move(items));
}

}  // namespace ostra::varnwick::logic
