// One shop of the campaign: price, limits, the packs and customer kinds it admits, the values
// of its same-customers-served bonus and the table of generated item prices. Shop files:
//
//     <data><shop id="shop-0">
//         <settings price="0" n_slots="3" available_packs="pack-0" available_customers="boy, lady"/>
//         <items generated-0="10;20" generated-1="12;25"/>
//     </shop></data>
//
// The generated prices end at the first entry that is missing or does not hold exactly two
// integers.
#pragma once

#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::varnwick::core {

class ShopDescriptor {
public:
    ShopDescriptor();
    ShopDescriptor(const ShopDescriptor& other);
    ShopDescriptor& operator=(const ShopDescriptor& other);
    ~ShopDescriptor();

    // False when the file cannot be opened; a malformed file, an unknown customer kind name
    // included, throws a runtime error naming the file.
    bool load(const std::string& file_name);

    const std::string& descriptor_id() const noexcept;
    unsigned price() const noexcept;
    float respect_limit() const noexcept;
    float item_price_k() const noexcept;
    int n_slots() const noexcept;
    unsigned max_n_game_packs() const noexcept;
    unsigned max_items_from_pack() const noexcept;
    unsigned max_packs() const noexcept;
    unsigned n_items_for_buy() const noexcept;
    const std::vector<std::string>& available_packs() const noexcept;
    // Customer kind numbers in the written order, duplicates kept.
    const std::vector<int>& available_customers() const noexcept;
    unsigned same_customers_served_bonus_n_customers() const noexcept;
    unsigned same_customers_served_bonus_increment_min() const noexcept;
    unsigned same_customers_served_bonus_increment_max() const noexcept;

    // Out of range: "Attempt to take non-existent item buying price" / "... selling price".
    int buying_item_price(unsigned index) const;
    int selling_item_price(unsigned index) const;
    unsigned generated_items_count() const noexcept;
    bool is_customer_available(int kind) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
