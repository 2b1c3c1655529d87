/*
 * Reads integers from the application's configuration, where an absent key is normal and an
 * unreadable value is an error.
 */
#include "game/controls/internal.h"

#include <string>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"

namespace ostra::varnwick::gui::controls_detail {

int config_int(const char* key, int default_value) {
    auto& config = ostra::lark::ConfigRegistry::application();
    if (!config.has(key))
        return default_value;
    try {
        return config.get_int(key, default_value);
    } catch (const std::exception&) {
        // The new error names the key that failed.
        OSTRA_THROW_RUNTIME(std::string("Unreadable configuration value: ") + key);
    }
}

}  // namespace ostra::varnwick::gui::controls_detail
