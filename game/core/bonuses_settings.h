// The bonus settings of one shop: for each of the twelve bonus kinds its upgrade levels, each
// with a price, flags, timings, a respect requirement and the effects buying it has. One file
// per shop, "bonuses-settings-<shop id>.xml" in the shops folder:
//
//     <data>
//         <coffee_device><upgrade-0 price="500" waiting_time_k="1.2"/></coffee_device>
//         <shop_items_quantity><upgrade-0 price="0" max_shop_items="12"
//                                         items_ranger_bounds="10;20;300;200"/></shop_items_quantity>
//     </data>
//
// Levels count from 0; a level without a price ends its kind.
#pragma once

#include <cstdint>
#include <string>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}
namespace ostra::io {
class IStream;
class OStream;
}  // namespace ostra::io

namespace ostra::varnwick::core {

struct BoundsRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BoundsRect&) const = default;
};

// What the bought upgrades of a shop do, combined into one record.
class BonusEffects {
public:
    BonusEffects();
    BonusEffects(int kind, int level);
    BonusEffects(const BonusEffects& other);
    BonusEffects& operator=(const BonusEffects& other);
    ~BonusEffects();

    // Reads the effects attributes at path; an absent attribute keeps the current value. The
    // rectangle "/@items_ranger_bounds" is "left;top;width;height"; a text without exactly
    // four integers, or whose right or bottom would not fit 32 bits, keeps the rectangle.
    void read(const ostra::lark::xml::AttributeMap& map, const std::string& path);
    // Multiplies the factors, takes the larger counts (compared as unsigned), the other's
    // inc_respect and the other's rectangle when its area is strictly larger.
    void combine(const BonusEffects& other);

    // The saved form: 48 bytes, the eight values then the rectangle. Kind and level are not
    // saved; a read record has -1 for both.
    void write(ostra::io::OStream& out) const;
    void read(ostra::io::IStream& in);

    int kind() const noexcept;
    int level() const noexcept;
    float waiting_time_k() const noexcept;
    float item_price_k() const noexcept;
    std::int32_t assistant_items_capacity() const noexcept;
    std::int32_t n_assistants() const noexcept;
    float speed_k() const noexcept;
    float pay_attention_k() const noexcept;
    float inc_respect() const noexcept;
    std::uint32_t max_shop_items() const noexcept;
    const BoundsRect& items_ranger_bounds() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// The settings of one upgrade level of one bonus kind.
class BonusSettings {
public:
    BonusSettings(int kind, unsigned level);
    BonusSettings(const BonusSettings& other);
    BonusSettings& operator=(const BonusSettings& other);
    ~BonusSettings();

    // False (nothing else read) when path + "/@price" is absent.
    bool read(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    int kind() const noexcept;
    unsigned level() const noexcept;
    std::int32_t price() const noexcept;
    const BonusEffects& effects() const noexcept;
    bool visible_in_game() const noexcept;
    bool visible_in_shop() const noexcept;
    const std::string& obtain_item() const noexcept;
    float lifetime() const noexcept;
    float recharge_time() const noexcept;
    // The respect a player needs before the upgrade is offered.
    float respect() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// All upgrade levels of one shop, by kind then level.
class BonusesSettings {
public:
    BonusesSettings();
    BonusesSettings(const BonusesSettings& other);
    BonusesSettings& operator=(const BonusesSettings& other);
    ~BonusesSettings();

    // False when the file cannot be opened (the settings stay empty); a malformed file throws
    // a runtime error naming it.
    bool load(const std::string& file_name);

    bool has_bonus(int kind, unsigned level) const;
    // None: "Attempt to take non-existent bonus settings".
    const BonusSettings& bonus(int kind, unsigned level) const;
    unsigned size() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
