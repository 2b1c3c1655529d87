// The configuration keys that name the game-data folders, with their defaults. The session
// builds its descriptor containers from them; the expedition parties find their items files in
// expeditions_items_dir().
//
//     DescriptorsContainer<LevelDescriptor> levels(levels_dir(), kLevelsMask);
#pragma once

#include <string>

#include "base/properties/config_value.h"

namespace ostra::varnwick::core {

// "levels/@dir", "items/@dir", "items_packs/@dir", "expeditions/@dir", "shops/@dir",
// "expeditions/@items_dir".
extern ostra::lark::ConfigValueReadOnly<std::string> levels_dir_value;
extern ostra::lark::ConfigValueReadOnly<std::string> items_dir_value;
extern ostra::lark::ConfigValueReadOnly<std::string> items_packs_dir_value;
extern ostra::lark::ConfigValueReadOnly<std::string> expeditions_dir_value;
extern ostra::lark::ConfigValueReadOnly<std::string> shops_dir_value;
extern ostra::lark::ConfigValueReadOnly<std::string> expeditions_items_dir_value;

// The folders: the configured value, or the default before the configuration is synchronised.
std::string levels_dir();             // "data/levels-xml"
std::string items_dir();              // "data/items-xml"
std::string items_packs_dir();        // "data/packs-xml"
std::string expeditions_dir();        // "data/expeditions-xml"
std::string shops_dir();              // "data/shops-xml"
std::string expeditions_items_dir();  // "data/expeditions-xml/Items"

// The file masks of the containers.
inline constexpr const char* kLevelsMask = "level*.xml";
inline constexpr const char* kItemsMask = "*.xml";
inline constexpr const char* kItemsPacksMask = "*.xml";
inline constexpr const char* kExpeditionsMask = "expedition-descriptor*.xml";
inline constexpr const char* kShopsMask = "shop-descriptor*.xml";

}  // namespace ostra::varnwick::core
