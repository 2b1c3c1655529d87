// What the desktop tests build their levels from: the level tool's run of the sample content (the
// session with a fresh player, which also sets the per-user folder and the data folders for the
// test) and the level tool's property file with the customers' waiting times and moods.
#pragma once

#include <memory>
#include <string>

#include "base/properties/lark_property_manager.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui::desktop_test {

// The sample content's first level, with the random generator seeded with the seed.
inline tools::HeadlessLevelOptions sample_level(unsigned seed = 1) {
    tools::HeadlessLevelOptions options;
    options.data = std::string(VARNWICK_SOURCE_DIR) + "/content/data";
    options.seed = seed;
    return options;
}

// The level tool's property file, read only.
inline std::unique_ptr<ostra::lark::LarkPropertyManager> level_properties() {
    auto manager = std::make_unique<ostra::lark::LarkPropertyManager>();
    manager->set_read_only();
    manager->load(std::string(VARNWICK_SOURCE_DIR) + "/tools/varnwick-level/properties.xml");
    return manager;
}

}  // namespace ostra::varnwick::gui::desktop_test
