/*
 * Reads an item's id and tags from its data file and holds them beside two prices that come only
 * from the setters. A load starts from a blank state, so earlier prices drop to 0 and have to be
 * set again afterwards. The tags are sorted as they come in, by the same add_tags that items packs
 * use for their requests.
 */
#include "game/core/item_descriptor.h"

#include <algorithm>

#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct ItemDescriptor::Impl {
    std::string id;
    int price = 0;
    int selling_price = 0;
    TagList tags;
};

ItemDescriptor::ItemDescriptor() = default;
ItemDescriptor::ItemDescriptor(const ItemDescriptor&) = default;
ItemDescriptor& ItemDescriptor::operator=(const ItemDescriptor&) = default;
ItemDescriptor::~ItemDescriptor() = default;

bool ItemDescriptor::load(const std::string& file_name) {
    return data::load_file(file_name, [&](const data::AttributeMap& map) {
        *impl_ = Impl{};
        impl_->id = data::id_text(map, "item/@id");
        add_tags(impl_->tags, data::split_list(data::text(map, "item/@tags")));
    });
}

const std::string& ItemDescriptor::descriptor_id() const noexcept {
    return impl_->id;
}
int ItemDescriptor::price() const noexcept {
    return impl_->price;
}
int ItemDescriptor::selling_price() const noexcept {
    return impl_->selling_price;
}
void ItemDescriptor::set_price(int price) noexcept {
    impl_->price = price;
}
void ItemDescriptor::set_selling_price(int price) noexcept {
    impl_->selling_price = price;
}
const TagList& ItemDescriptor::tags() const noexcept {
    return impl_->tags;
}

// Sorts the whole list after appending, so the texts may come in any order: {"old"} plus
// {"silver", "new"} gives {"new", "old", "silver"}.
void add_tags(TagList& tags, const std::vector<std::string>& texts) {
    tags.insert(tags.end(), texts.begin(), texts.end());
    std::sort(tags.begin(), tags.end());
}

}  // namespace ostra::varnwick::core
