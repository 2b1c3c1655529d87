// Respect levels: the item price coefficient of each level of the player's respect, read from
// "respects.xml" in the levels folder:
//
//     <data><respects><respect-0 item-price-k="1.0"/><respect-1 item-price-k="0.95"/></respects></data>
//
// Levels are numbered from 0 without gaps; the first missing level ends the list.
#pragma once

#include <string>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

// One respect level.
class RespectSettings {
public:
    RespectSettings();
    RespectSettings(const RespectSettings& other);
    RespectSettings& operator=(const RespectSettings& other);
    ~RespectSettings();

    // Reads path + "/@item-price-k"; false when the element defines no coefficient (absent, or
    // exactly the largest finite float, which stands for absent).
    bool load(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    float item_price_k() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

using RespectLevel = RespectSettings;

class RespectsSettings {
public:
    // An empty list.
    RespectsSettings();
    // Reads the file; a file that cannot be opened gives no levels. A malformed file throws a
    // runtime error naming it.
    explicit RespectsSettings(const std::string& file_name);
    RespectsSettings(const RespectsSettings& other);
    RespectsSettings& operator=(const RespectsSettings& other);
    ~RespectsSettings();

    unsigned size() const noexcept;
    // Out of range: "Attempt to take non-existent respects settings", then, for a list read from
    // a file, ": level <n>, <file> holds <count>" (or "is missing").
    const RespectSettings& get_respect_settings(unsigned level) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
