// One kind of item the shop can stock: its id, the tags orders name it by, and the two prices
// the current shop puts on it. Item files carry the id and the tags:
//
//     <data><item id="clock-01" tags="old, silver"/></data>
//
// The prices are 0 after loading; the session sets them when a shop becomes current.
#pragma once

#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::varnwick::core {

// Texts kept in ascending byte order, duplicates kept (the simulation's tag order).
using TagList = std::vector<std::string>;

class ItemDescriptor {
public:
    ItemDescriptor();
    ItemDescriptor(const ItemDescriptor& other);
    ItemDescriptor& operator=(const ItemDescriptor& other);
    ~ItemDescriptor();

    // False when the file cannot be opened; a malformed file throws a runtime error naming it.
    bool load(const std::string& file_name);

    const std::string& descriptor_id() const noexcept;
    int price() const noexcept;
    int selling_price() const noexcept;
    void set_price(int price) noexcept;
    void set_selling_price(int price) noexcept;
    const TagList& tags() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// Adds the texts to a sorted tag list, keeping it sorted.
void add_tags(TagList& tags, const std::vector<std::string>& texts);

}  // namespace ostra::varnwick::core
