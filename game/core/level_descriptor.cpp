/*
 * Reads a level file into its id, background and three groups of settings, and turns the order
 * weights into a table of running shares. LevelDescriptor's load hands one map to the three
 * groups, and each picks out its own paths. Absent numbers take fallback values, so the group
 * loads return true whatever numbers are left out. Customer weights are stored as written, whereas
 * order weights are scaled so that the shares end at 1.
 */
#include "game/core/level_descriptor.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/core/data_reading.h"
#include "game/core/names.h"

namespace ostra::varnwick::core {

// ---- LevelSettings ---------------------------------------------------------------------------

struct LevelSettings::Impl {
    float level_time = 0.0f;
    // Holds only until load, which puts 0 here when the file gives no value.
    unsigned max_requests_per_order = 2;
    unsigned n_slots = 0;
    unsigned max_tags_per_request = 0;
};

// Impl is complete only in this file, so the members that create, copy or destroy it are defaulted
// here and not in the header.
LevelSettings::LevelSettings() = default;
LevelSettings::LevelSettings(const LevelSettings&) = default;
LevelSettings& LevelSettings::operator=(const LevelSettings&) = default;
LevelSettings::~LevelSettings() = default;

bool LevelSettings::load(const ostra::lark::xml::AttributeMap& map) {
    impl_->level_time = data::get_float(map, "level/settings/@level_time", 0.0f);
    impl_->max_requests_per_order = data::get_uint(map, "level/settings/@max_requests_per_order", 0);
    impl_->n_slots = data::get_uint(map, "level/settings/@n_slots", 0);
    impl_->max_tags_per_request = data::get_uint(map, "level/settings/@max_tags_per_request", 0);
    return true;
}

float LevelSettings::level_time() const noexcept {
    return impl_->level_time;
}
unsigned LevelSettings::max_requests_per_order() const noexcept {
    return impl_->max_requests_per_order;
}
unsigned LevelSettings::n_slots() const noexcept {
    return impl_->n_slots;
}
unsigned LevelSettings::max_tags_per_request() const noexcept {
    return impl_->max_tags_per_request;
}

// ---- LevelCustomersSettings ------------------------------------------------------------------

struct LevelCustomersSettings::Impl {
    // Holds a record for each kind, zero weights included, so a record's position equals its kind.
    std::vector<CustomerKindProbability> probabilities;
    std::vector<CustomerWave> waves;
};

LevelCustomersSettings::LevelCustomersSettings() = default;
LevelCustomersSettings::LevelCustomersSettings(const LevelCustomersSettings&) = default;
LevelCustomersSettings& LevelCustomersSettings::operator=(const LevelCustomersSettings&) = default;
LevelCustomersSettings::~LevelCustomersSettings() = default;

bool LevelCustomersSettings::load(const ostra::lark::xml::AttributeMap& map) {
    *impl_ = Impl{};
    for (int kind = 0; kind < kCustomerKindsNumber; ++kind) {
        const std::string path = std::string("level/customers/probability/@") + customer_kind_name(kind);
        impl_->probabilities.push_back({data::get_float(map, path, 0.0f), kind});
    }
    // Stands for a missing minimum. 0 could not serve, because a wave with a minimum of 0 is kept.
    constexpr unsigned kAbsent = std::numeric_limits<unsigned>::max();
    for (unsigned n = 1;; ++n) {
        char number[16];
        // Pads the number to five digits to form the wave's key: n = 12 gives "wave.00012".
        // Sixteen characters leave room for the ten digits of a 32-bit number and the ending zero.
        std::snprintf(number, sizeof number, "%05u", n);
        const std::string path = std::string("level/customers/waves/wave.") + number;
        CustomerWave wave;
        wave.min_n_customers = data::get_uint(map, path + "/@min_n_customers", kAbsent);
        // A gap ends the waves: if wave 2 lacks its minimum, wave 3 is not read.
        if (wave.min_n_customers == kAbsent)
            break;
        wave.max_n_customers = data::get_uint(map, path + "/@max_n_customers", 0);
        wave.time_to_next_wave = data::get_float(map, path + "/@time_to_next_wave", 0.0f);
        impl_->waves.push_back(wave);
    }
    return true;
}

const std::vector<CustomerKindProbability>& LevelCustomersSettings::probabilities() const noexcept {
    return impl_->probabilities;
}
const std::vector<CustomerWave>& LevelCustomersSettings::waves() const noexcept {
    return impl_->waves;
}
unsigned LevelCustomersSettings::n_waves() const noexcept {
    return static_cast<unsigned>(impl_->waves.size());
}
// 0 before the first load, then the number of customer kinds, whatever the weights are.
unsigned LevelCustomersSettings::n_probabilities() const noexcept {
    return static_cast<unsigned>(impl_->probabilities.size());
}
unsigned LevelCustomersSettings::copy_waves(CustomerWave* out, unsigned n) const {
    return data::copy_first(impl_->waves, out, n);
}
unsigned LevelCustomersSettings::copy_probabilities(CustomerKindProbability* out, unsigned n) const {
    return data::copy_first(impl_->probabilities, out, n);
}

// ---- LevelOrdersSettings ---------------------------------------------------------------------

struct LevelOrdersSettings::Impl {
    Distribution distribution;
};

LevelOrdersSettings::LevelOrdersSettings() = default;
LevelOrdersSettings::LevelOrdersSettings(const LevelOrdersSettings&) = default;
LevelOrdersSettings& LevelOrdersSettings::operator=(const LevelOrdersSettings&) = default;
LevelOrdersSettings::~LevelOrdersSettings() = default;

bool LevelOrdersSettings::load(const ostra::lark::xml::AttributeMap& map) {
    float weights[kOrderKindsNumber];
    float total = 0.0f;
    for (int kind = 0; kind < kOrderKindsNumber; ++kind) {
        const float w =
            data::get_float(map, std::string("level/orders/probability/@") + order_kind_name(kind), 0.0f);
        // Only finite positive weights take part: a negative or infinite one would put keys
        // outside (0, 1] or make them NaN, which the ordered map cannot hold.
        weights[kind] = std::isfinite(w) && w > 0.0f ? w : 0.0f;
        // Added in the same order as the running sum below, so the last running sum equals the
        // total and the last key comes out as 1.
        total += weights[kind];
    }
    // Drops the shares of an earlier load, whose keys would otherwise mix with the new ones.
    impl_->distribution.clear();
    float running = 0.0f;
    // Finite weights can still add up to infinity, and the distribution then stays empty. It is
    // also empty when all weights are 0; the inner test then keeps the division by a zero total
    // from being reached. Users of the distribution have to allow for an empty one.
    if (std::isfinite(total))
        for (int kind = 0; kind < kOrderKindsNumber; ++kind)
            if (weights[kind] > 0.0f) {
                // Each key is the upper end of its kind's share. Weights 3, 0, 1 for the first
                // three kinds and 0 for the rest give a total of 4, with key 0.75 for kind 0 and
                // key 1 for kind 2.
                running += weights[kind];
                impl_->distribution[running / total] = kind;
            }
    return true;
}

const LevelOrdersSettings::Distribution& LevelOrdersSettings::distribution() const noexcept {
    return impl_->distribution;
}

// ---- LevelDescriptor -------------------------------------------------------------------------

struct LevelDescriptor::Impl {
    std::string id;
    std::string background;
    LevelSettings settings;
    LevelCustomersSettings customers;
    LevelOrdersSettings orders;
};

LevelDescriptor::LevelDescriptor() = default;
LevelDescriptor::LevelDescriptor(const LevelDescriptor&) = default;
LevelDescriptor& LevelDescriptor::operator=(const LevelDescriptor&) = default;
LevelDescriptor::~LevelDescriptor() = default;

// Reads straight into the live parts, not into a fresh Impl, so each group's load has to replace
// what it held before. The && chain would skip the later groups after a false, but all three
// return true.
bool LevelDescriptor::load(const std::string& file_name) {
    return data::load_file(file_name, [&](const data::AttributeMap& map) {
        impl_->id = data::id_text(map, "level/@id");
        impl_->background = data::text(map, "level/@background");
        return impl_->settings.load(map) && impl_->customers.load(map) && impl_->orders.load(map);
    });
}

const std::string& LevelDescriptor::descriptor_id() const noexcept {
    return impl_->id;
}
const std::string& LevelDescriptor::background() const noexcept {
    return impl_->background;
}
// This and the other reference getters point into the descriptor's own state, so the references
// must not outlive it.
const LevelSettings& LevelDescriptor::settings() const noexcept {
    return impl_->settings;
}
const LevelCustomersSettings& LevelDescriptor::customers() const noexcept {
    return impl_->customers;
}
const LevelOrdersSettings& LevelDescriptor::orders() const noexcept {
    return impl_->orders;
}

}  // namespace ostra::varnwick::core
