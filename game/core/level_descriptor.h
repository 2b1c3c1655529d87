// One level, a working day in a shop: id, background, the level settings, the customer kinds'
// weights with the customer waves, and the order kinds' distribution. Level files:
//
//     <data><level id="level_001" background="shop-0-bg">
//         <settings level_time="180" max_requests_per_order="2" n_slots="3" max_tags_per_request="2"/>
//         <customers>
//             <probability businessman="1" boy="2" punk="0" .../>
//             <waves><wave. min_n_customers="1" max_n_customers="2" time_to_next_wave="20"/></waves>
//         </customers>
//         <orders><probability by_tag="2" by_count="1" .../></orders>
//     </level></data>
//
// Waves are the "wave." elements, numbered by the attribute map from 1; the first one without
// min_n_customers (or with the largest unsigned value there) ends them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

class LevelSettings {
public:
    LevelSettings();
    LevelSettings(const LevelSettings& other);
    LevelSettings& operator=(const LevelSettings& other);
    ~LevelSettings();

    // Overwrites all four values (0 when absent); true.
    bool load(const ostra::lark::xml::AttributeMap& map);

    float level_time() const noexcept;
    unsigned max_requests_per_order() const noexcept;  // 2 until read
    unsigned n_slots() const noexcept;
    unsigned max_tags_per_request() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// A weight as written in the file, for one customer kind (-1: none).
struct CustomerKindProbability {
    float probability = 0.0f;
    int kind = -1;
};

struct CustomerWave {
    unsigned min_n_customers = 0;
    unsigned max_n_customers = 0;
    float time_to_next_wave = 0.0f;  // seconds
};

class LevelCustomersSettings {
public:
    LevelCustomersSettings();
    LevelCustomersSettings(const LevelCustomersSettings& other);
    LevelCustomersSettings& operator=(const LevelCustomersSettings& other);
    ~LevelCustomersSettings();

    // Sixteen weights, one per kind in kind order, then the waves; true.
    bool load(const ostra::lark::xml::AttributeMap& map);

    const std::vector<CustomerKindProbability>& probabilities() const noexcept;
    const std::vector<CustomerWave>& waves() const noexcept;
    unsigned n_waves() const noexcept;
    unsigned n_probabilities() const noexcept;
    // Copy the first min(n, count) records into the caller's array; return how many.
    unsigned copy_waves(CustomerWave* out, unsigned n) const;
    unsigned copy_probabilities(CustomerKindProbability* out, unsigned n) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

class LevelOrdersSettings {
public:
    // Cumulative share (ascending, the last 1) -> order kind; kinds of weight 0 are absent.
    using Distribution = std::map<float, int>;

    LevelOrdersSettings();
    LevelOrdersSettings(const LevelOrdersSettings& other);
    LevelOrdersSettings& operator=(const LevelOrdersSettings& other);
    ~LevelOrdersSettings();

    // Weights 0, 2, 1, 0, 1 give {0.5: by_tag, 0.75: by_count, 1: by_request}. A weight that
    // is not a finite positive number counts as 0. True.
    bool load(const ostra::lark::xml::AttributeMap& map);

    const Distribution& distribution() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

class LevelDescriptor {
public:
    LevelDescriptor();
    LevelDescriptor(const LevelDescriptor& other);
    LevelDescriptor& operator=(const LevelDescriptor& other);
    ~LevelDescriptor();

    // False when the file cannot be opened; a malformed file throws a runtime error naming it.
    bool load(const std::string& file_name);

    const std::string& descriptor_id() const noexcept;
    const std::string& background() const noexcept;
    const LevelSettings& settings() const noexcept;
    const LevelCustomersSettings& customers() const noexcept;
    const LevelOrdersSettings& orders() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
