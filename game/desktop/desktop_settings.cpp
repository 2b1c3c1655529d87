// The desktop's configuration, read from the application configuration.
#include <exception>
#include <string>
#include <type_traits>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "game/desktop/desktop_core.h"

namespace ostra::varnwick::gui {

namespace {

// A configuration value that the desktop cannot do without.
template <class T>
T required(const char* key) {
    // Reads one value and turns both a missing key and a failed read into an error that names the
    // key.
    auto& config = ostra::lark::ConfigRegistry::application();
    // The getters below take a default of 0, which would hide a missing key, so its presence is
    // checked first.
    if (!config.has(key))
        OSTRA_THROW_RUNTIME(std::string("Missing configuration value: ") + key);
    try {
        // The branch is picked at compile time from T; a type other than float or unsigned is read
        // as an int.
        if constexpr (std::is_same_v<T, float>)
            return config.get_float(key, 0.0f);
        else if constexpr (std::is_same_v<T, unsigned>)
            return config.get_uint(key, 0u);
        else
            return config.get_int(key, 0);
    } catch (const std::exception&) {
        OSTRA_THROW_RUNTIME(std::string("Unreadable configuration value: ") + key);
    }
}

}  // namespace

// Reads the values in order and throws at the first one that is missing or unreadable, so a caller
// never receives partly filled settings.
DesktopSettings DesktopSettings::from_configuration() {
    DesktopSettings s;
    s.customers_start_x = required<int>("game/@customers_start_x");
    s.customers_start_y = required<int>("game/@customers_start_y");
    s.default_customer_speed = required<float>("game/@default_customer_speed");
    s.appearing_customer_speed_min = required<float>("game/@appearing_customer_speed_min");
    s.appearing_customer_speed_max = required<float>("game/@appearing_customer_speed_max");
    // The three lengths fill one array in order, which is later passed whole to
    // click_combination_reward.
    s.click_combination_length[0] = required<unsigned>("game/@click_combination_length1");
    s.click_combination_length[1] = required<unsigned>("game/@click_combination_length2");
    s.click_combination_length[2] = required<unsigned>("game/@click_combination_length3");
    s.seller_parking_time = required<float>("game/@seller_parking_time");
    s.default_seller_speed = required<float>("game/@default_seller_speed");
    s.levels_in_levelset = required<int>("game/@levels_in_levelset");
    s.max_slots_number = required<unsigned>("game/@max_slots_number");
    // It counts the customers a click is tested against; 0 would make every customer unclickable.
    if (s.max_slots_number == 0)
        OSTRA_THROW_RUNTIME("Configuration value must be positive: game/@max_slots_number");
    auto& config = ostra::lark::ConfigRegistry::application();
    // This key is optional and a missing one means false. The read does not go through required(),
    // so an exception from it passes on without the key's name added.
    s.debug_keys = config.has("debug/@debug_keys") && config.get_bool("debug/@debug_keys", false);
    // Optional as well: without the key the member keeps its initial value. A key that is present
    // but cannot be read still throws.
    if (config.has("game/@default_assistant_speed"))
        s.default_assistant_speed = required<float>("game/@default_assistant_speed");
    return s;
}

}  // namespace ostra::varnwick::gui
