// An items pack: a priced set of items with their counts, the requests (tag combinations)
// customers may order while the pack is in play, and prediction ids. Pack files:
//
//     <data><pack id="pack-0" price="100">
//         <items><item-0 id="clock-01" count="2"/></items>
//         <requests size="1"><request-0 tags="old, silver"/></requests>
//         <predictions><prediction-0 id="rain"/></predictions>
//     </pack></data>
//
// Numbered elements count from 0 and end at the first missing number; "requests/@size" must
// equal the number of requests read.
#pragma once

#include <string>
#include <vector>

#include "game/core/item_descriptor.h"
#include "game/core/value_ptr.h"

namespace ostra::varnwick::core {

struct PackItem {
    std::string id;
    unsigned count = 0;
};

struct ItemsPackRequest {
    int number = -1;      // the request's number in the file
    std::string pack_id;  // the pack that holds it
    TagList tags;         // sorted, duplicates kept
};

class ItemsPackDescriptor {
public:
    ItemsPackDescriptor();
    ItemsPackDescriptor(const ItemsPackDescriptor& other);
    ItemsPackDescriptor& operator=(const ItemsPackDescriptor& other);
    ~ItemsPackDescriptor();

    // False when the file cannot be opened; a malformed file, a wrong requests size included
    // ("Invariant failed on requests size"), throws a runtime error naming the file.
    bool load(const std::string& file_name);

    const std::string& descriptor_id() const noexcept;
    int price() const noexcept;

    unsigned n_items() const noexcept;
    // Copy the first min(n, n_items) items (or their ids); return how many were copied.
    unsigned items(PackItem* out, unsigned n) const;
    unsigned item_ids(std::string* out, unsigned n) const;
    const std::vector<PackItem>& items() const noexcept;

    unsigned n_requests() const noexcept;
    // Out of range: "Attempt to take non-existent request".
    const ItemsPackRequest& get_request(unsigned index) const;
    const std::vector<std::string>& predictions() const noexcept;

    // Drops every request with more than n tags for good; the rest keep order and numbers.
    void remove_requests_with_more_tags(unsigned n);

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
