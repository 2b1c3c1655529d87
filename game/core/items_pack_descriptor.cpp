/*
 * Turns a pack file into lists of items, requests and predictions and serves them by position.
 * Reading appends to those lists in one pass, and requests take the pack's id as they are made.
 * Requests can be thinned out afterwards, so a request's position and its stored number may then
 * differ.
 */
#include "game/core/items_pack_descriptor.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct ItemsPackDescriptor::Impl {
    std::string id;
    int price = 0;
    std::vector<PackItem> items;
    std::vector<ItemsPackRequest> requests;
    std::vector<std::string> predictions;

    // Appends to the lists without clearing them, so it needs an Impl whose lists are empty.
    void read(const data::AttributeMap& map) {
        using namespace data;
        // Has to come before load_requests, which copies this id into each request.
        id = id_text(map, "pack/@id");
        price = get_int(map, "pack/@price", 0);
        for_numbered("pack/items/item-", [&](const std::string& path) {
            PackItem item{text(map, path + "/@id"), 0};
            // An empty id ends the list: with item-0 and item-2 but no item-1, only item-0 is
            // kept. A missing count does not end it and gives 0.
            if (item.id.empty())
                return false;
            item.count = get_uint(map, path + "/@count", 0);
            items.push_back(item);
            return true;
        });
        load_requests(map);
        for_numbered("pack/predictions/prediction-", [&](const std::string& path) {
            std::string prediction = text(map, path + "/@id");
            if (prediction.empty())
                return false;
            predictions.push_back(prediction);
            return true;
        });
    }

    void load_requests(const data::AttributeMap& map) {
        using namespace data;
        for_numbered("pack/requests/request-", [&](const std::string& path) {
            const std::string tags = text(map, path + "/@tags");
            if (tags.empty())
                return false;
            // The size before the push is the request's number in the file, since numbers start at
            // 0 and a gap ends the list.
            ItemsPackRequest request{static_cast<int>(requests.size()), id, {}};
            add_tags(request.tags, split_list(tags));
            requests.push_back(request);
            return true;
        });
        // Catches a list cut short by a gap or by empty tags: size="3" with no request-1 reads one
        // request and throws. Without the attribute the expected size is 0, so only a pack with no
        // requests may leave it out.
        if (get_uint(map, "pack/requests/@size", 0) != requests.size())
            OSTRA_THROW_RUNTIME("Invariant failed on requests size");
    }
};

ItemsPackDescriptor::ItemsPackDescriptor() = default;
ItemsPackDescriptor::ItemsPackDescriptor(const ItemsPackDescriptor&) = default;
ItemsPackDescriptor& ItemsPackDescriptor::operator=(const ItemsPackDescriptor&) = default;
ItemsPackDescriptor::~ItemsPackDescriptor() = default;

bool ItemsPackDescriptor::load(const std::string& file_name) {
    return data::load_state(file_name, *impl_);
}

const std::string& ItemsPackDescriptor::descriptor_id() const noexcept {
    return impl_->id;
}
int ItemsPackDescriptor::price() const noexcept {
    return impl_->price;
}
unsigned ItemsPackDescriptor::n_items() const noexcept {
    return static_cast<unsigned>(impl_->items.size());
}
const std::vector<PackItem>& ItemsPackDescriptor::items() const noexcept {
    return impl_->items;
}

unsigned ItemsPackDescriptor::items(PackItem* out, unsigned n) const {
    return data::copy_first(impl_->items, out, n);
}

unsigned ItemsPackDescriptor::item_ids(std::string* out, unsigned n) const {
    const unsigned count = std::min(n, n_items());
    for (unsigned i = 0; i < count; ++i)
        out[i] = impl_->items[i].id;
    return count;
}

unsigned ItemsPackDescriptor::n_requests() const noexcept {
    return static_cast<unsigned>(impl_->requests.size());
}

const ItemsPackRequest& ItemsPackDescriptor::get_request(unsigned index) const {
    if (index >= impl_->requests.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent request");
    return impl_->requests[index];
}

const std::vector<std::string>& ItemsPackDescriptor::predictions() const noexcept {
    return impl_->predictions;
}

// Repeated tags count each time, so "old, old" is two. With tag counts 1, 3, 2 and n = 2, the
// requests numbered 0 and 2 stay, at indexes 0 and 1.
void ItemsPackDescriptor::remove_requests_with_more_tags(unsigned n) {
    std::erase_if(impl_->requests, [n](const ItemsPackRequest& r) { return r.tags.size() > n; });
}

}  // namespace ostra::varnwick::core
