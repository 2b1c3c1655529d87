#include "game/core/shop_descriptor.h"

#include <algorithm>
#include <utility>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"
#include "game/core/names.h"

namespace ostra::varnwick::core {

struct ShopDescriptor::Impl {
    std::string id;
    unsigned price = 0;
    float respect_limit = 0.0f;
    float item_price_k = 0.0f;
    int n_slots = 0;
    unsigned max_n_game_packs = 0;
    unsigned max_items_from_pack = 0;
    unsigned max_packs = 0;
    unsigned n_items_for_buy = 0;
    std::vector<std::string> available_packs;
    std::vector<int> available_customers;
    std::vector<std::pair<int, int>> generated_prices;
    unsigned same_customers_served_bonus_n_customers = 0;
    unsigned same_customers_served_bonus_increment_min = 0;
    unsigned same_customers_served_bonus_increment_max = 0;

    void read(const data::AttributeMap& map) {
        using namespace data;
        const std::string s = "shop/settings/@";
        id = id_text(map, "shop/@id");
        price = get_uint(map, s + "price", 0);
        respect_limit = get_float(map, s + "respect_limit", 0.0f);
        item_price_k = get_float(map, s + "item_price_k", 0.0f);
        n_slots = get_int(map, s + "n_slots", 0);
        max_n_game_packs = get_uint(map, s + "max_n_game_packs", 0);
        max_items_from_pack = get_uint(map, s + "max_items_from_pack", 0);
        max_packs = get_uint(map, s + "max_packs", 0);
        n_items_for_buy = get_uint(map, s + "n_items_for_buy", 0);
        same_customers_served_bonus_n_customers =
            get_uint(map, s + "same_customers_served_bonus_n_customers", 0);
        same_customers_served_bonus_increment_min =
            get_uint(map, s + "same_customers_served_bonus_increment_min", 0);
        same_customers_served_bonus_increment_max =
            get_uint(map, s + "same_customers_served_bonus_increment_max", 0);
        available_packs = split_list(text(map, s + "available_packs"));
        for (const std::string& name : split_list(text(map, s + "available_customers")))
            available_customers.push_back(customer_kind_of(name));
        generated_prices.reserve(100);
        for_numbered("shop/items/@generated-", [&](const std::string& path) {
            const std::string value = text(map, path);
            int numbers[3];
            if (value.empty() || parse_ints(value, numbers, 3) != 2)
                return false;
            generated_prices.emplace_back(numbers[0], numbers[1]);
            return true;
        });
    }
};

ShopDescriptor::ShopDescriptor() = default;
ShopDescriptor::ShopDescriptor(const ShopDescriptor&) = default;
ShopDescriptor& ShopDescriptor::operator=(const ShopDescriptor&) = default;
ShopDescriptor::~ShopDescriptor() = default;

bool ShopDescriptor::load(const std::string& file_name) {
    return data::load_state(file_name, *impl_);
}

const std::string& ShopDescriptor::descriptor_id() const noexcept {
    return impl_->id;
}
unsigned ShopDescriptor::price() const noexcept {
    return impl_->price;
}
float ShopDescriptor::respect_limit() const noexcept {
    return impl_->respect_limit;
}
float ShopDescriptor::item_price_k() const noexcept {
    return impl_->item_price_k;
}
int ShopDescriptor::n_slots() const noexcept {
    return impl_->n_slots;
}
unsigned ShopDescriptor::max_n_game_packs() const noexcept {
    return impl_->max_n_game_packs;
}
unsigned ShopDescriptor::max_items_from_pack() const noexcept {
    return impl_->max_items_from_pack;
}
unsigned ShopDescriptor::max_packs() const noexcept {
    return impl_->max_packs;
}
unsigned ShopDescriptor::n_items_for_buy() const noexcept {
    return impl_->n_items_for_buy;
}
const std::vector<std::string>& ShopDescriptor::available_packs() const noexcept {
    return impl_->available_packs;
}
const std::vector<int>& ShopDescriptor::available_customers() const noexcept {
    return impl_->available_customers;
}
unsigned ShopDescriptor::same_customers_served_bonus_n_customers() const noexcept {
    return impl_->same_customers_served_bonus_n_customers;
}
unsigned ShopDescriptor::same_customers_served_bonus_increment_min() const noexcept {
    return impl_->same_customers_served_bonus_increment_min;
}
unsigned ShopDescriptor::same_customers_served_bonus_increment_max() const noexcept {
    return impl_->same_customers_served_bonus_increment_max;
}

int ShopDescriptor::buying_item_price(unsigned index) const {
    if (index >= impl_->generated_prices.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent item buying price");
    return impl_->generated_prices[index].first;
}

int ShopDescriptor::selling_item_price(unsigned index) const {
    if (index >= impl_->generated_prices.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent item selling price");
    return impl_->generated_prices[index].second;
}

unsigned ShopDescriptor::generated_items_count() const noexcept {
    return static_cast<unsigned>(impl_->generated_prices.size());
}

bool ShopDescriptor::is_customer_available(int kind) const {
    const auto& kinds = impl_->available_customers;
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace ostra::varnwick::core
