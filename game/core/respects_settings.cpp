/*
 * Loads the price coefficient of each respect level from an XML file and hands the levels out by
 * index. The list's constructor has one RespectSettings read each numbered element and appends it,
 * so a level's number is its position in the vector. Lookups are checked against that vector.
 */
#include "game/core/respects_settings.h"

#include <limits>
#include <vector>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct RespectSettings::Impl {
    float item_price_k = 0.0f;
};

// Defaulted here because Impl is complete only in this file; the constructors never set impl_, so
// ValuePtr has to supply the Impl they use.
RespectSettings::RespectSettings() = default;
RespectSettings::RespectSettings(const RespectSettings&) = default;
RespectSettings& RespectSettings::operator=(const RespectSettings&) = default;
RespectSettings::~RespectSettings() = default;

bool RespectSettings::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    constexpr float kAbsent = std::numeric_limits<float>::max();
    impl_->item_price_k = data::get_float(map, path + "/@item-price-k", kAbsent);
    // The exact comparison works because the default comes back unchanged. A failed load has
    // already overwritten the old coefficient with it.
    return impl_->item_price_k != kAbsent;
}

float RespectSettings::item_price_k() const noexcept {
    return impl_->item_price_k;
}

struct RespectsSettings::Impl {
    std::vector<RespectSettings> levels;
    std::string file;     // empty for the empty list
    bool opened = false;  // the file was there
};

RespectsSettings::RespectsSettings() = default;
RespectsSettings::RespectsSettings(const RespectsSettings&) = default;
RespectsSettings& RespectsSettings::operator=(const RespectsSettings&) = default;
RespectsSettings::~RespectsSettings() = default;

RespectsSettings::RespectsSettings(const std::string& file_name) {
    impl_->file = file_name;
    impl_->opened = data::load_file(file_name, [&](const data::AttributeMap& map) {
        data::for_numbered("respects/respect-", [&](const std::string& path) {
            RespectSettings level;
            // Returning false before the append keeps a level without a coefficient out of the
            // list.
            if (!level.load(map, path))
                return false;
            impl_->levels.push_back(level);
            return true;
        });
    });
}

unsigned RespectsSettings::size() const noexcept {
    return static_cast<unsigned>(impl_->levels.size());
}

const RespectSettings& RespectsSettings::get_respect_settings(unsigned level) const {
    // With two levels loaded, 0 and 1 pass and 2 throws, its text ending in "holds 2".
    if (level >= impl_->levels.size()) {
        // The file is named, so that whoever reads the failure knows where the levels are missing.
        std::string where;
        if (!impl_->file.empty())
            where = impl_->opened ? ": level " + std::to_string(level) + ", " + impl_->file + " holds " +
                                        std::to_string(impl_->levels.size())
                                  : ": level " + std::to_string(level) + ", " + impl_->file + " is missing";
        OSTRA_THROW_RUNTIME("Attempt to take non-existent respects settings" + where);
    }
    return impl_->levels[level];
}

}  // namespace ostra::varnwick::core
