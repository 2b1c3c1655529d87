/*
 * Gives controls checked access to the two skins and to the application configuration. The skin
 * getters look the skin up on each call and return a reference, so callers need no null test.
 */
#include "Gui/controls/internal.h"

#include "ostra/exception.h"
#include "ostra/lark/gui/skin.h"
#include "ostra/properties/config_registry.h"

namespace ostra::varnwick::gui::controls_detail {

ostra::lark::Skin& common_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::common_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The common skin is not loaded");
    return *skin;
}

ostra::lark::Skin& language_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::language_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The language skin is not loaded");
    return *skin;
}

// An absent key is normal and gives the default; a present but unreadable value becomes a runtime
// error naming the key.
int config_int(const char* key, int default_value) {
    auto& config = ostra::lark::ConfigRegistry::application();
    if (!config.has(key))
        return default_value;
    try {
        return config.get_int(key, default_value);
    } catch (const std::exception&) {
        OSTRA_THROW_RUNTIME(std::string("Unreadable configuration value: ") + key);
    }
}

// Unlike config_int, lets an exception from get_bool pass unchanged.
bool config_bool(const char* key, bool default_value) {
    auto& config = ostra::lark::ConfigRegistry::application();
    return config.has(key) ? config.get_bool(key, default_value) : default_value;
}

}  // namespace ostra::varnwick::gui::controls_detail
