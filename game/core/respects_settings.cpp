#include "game/core/respects_settings.h"

#include <limits>
#include <vector>

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct RespectSettings::Impl {
    float item_price_k = 0.0f;
};

RespectSettings::RespectSettings() = default;
RespectSettings::RespectSettings(const RespectSettings&) = default;
RespectSettings& RespectSettings::operator=(const RespectSettings&) = default;
RespectSettings::~RespectSettings() = default;

bool RespectSettings::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    constexpr float kAbsent = std::numeric_limits<float>::max();
    impl_->item_price_k = data::get_float(map, path + "/@item-price-k", kAbsent);
    return impl_->item_price_k != kAbsent;
}

float RespectSettings::item_price_k() const noexcept {
    return impl_->item_price_k;
}

struct RespectsSettings::Impl {
    std::vector<RespectSettings> levels;
};

RespectsSettings::RespectsSettings() = default;
RespectsSettings::RespectsSettings(const RespectsSettings&) = default;
RespectsSettings& RespectsSettings::operator=(const RespectsSettings&) = default;
RespectsSettings::~RespectsSettings() = default;

RespectsSettings::RespectsSettings(const std::string& file_name) {
    data::load_file(file_name, [&](const data::AttributeMap& map) {
        data::for_numbered("respects/respect-", [&](const std::string& path) {
            RespectSettings level;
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
    if (level >= impl_->levels.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent respects settings");
    return impl_->levels[level];
}

}  // namespace ostra::varnwick::core
