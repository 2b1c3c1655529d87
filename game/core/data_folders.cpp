/*
 * Resolves the game's data folders through one global read-only configuration value per folder and
 * one function that returns it as a string. The functions share a single fallback rule, and each
 * default constant serves both as the value's own default and as that fallback, so the two cannot
 * drift apart. Nothing is cached here: every call asks the value again.
 */
#include "game/core/data_folders.h"

namespace ostra::varnwick::core {

namespace {
// These constants are initialized before any dynamic construction, so they are ready when the
// globals below are built from them.
const char* const kLevelsDir = "data/levels-xml";
const char* const kItemsDir = "data/items-xml";
const char* const kItemsPacksDir = "data/packs-xml";
const char* const kExpeditionsDir = "data/expeditions-xml";
const char* const kShopsDir = "data/shops-xml";
const char* const kExpeditionsItemsDir = "data/expeditions-xml/Items";

std::string folder(const ostra::lark::ConfigValueReadOnly<std::string>& value, const char* default_folder) {
    // Empty counts as not set: the caller gets the default, never an empty path.
    return value.value().empty() ? default_folder : value.value();
}
}  // namespace

ostra::lark::ConfigValueReadOnly<std::string> levels_dir_value("levels/@dir", kLevelsDir);
ostra::lark::ConfigValueReadOnly<std::string> items_dir_value("items/@dir", kItemsDir);
ostra::lark::ConfigValueReadOnly<std::string> items_packs_dir_value("items_packs/@dir", kItemsPacksDir);
ostra::lark::ConfigValueReadOnly<std::string> expeditions_dir_value("expeditions/@dir", kExpeditionsDir);
ostra::lark::ConfigValueReadOnly<std::string> shops_dir_value("shops/@dir", kShopsDir);
ostra::lark::ConfigValueReadOnly<std::string> expeditions_items_dir_value("expeditions/@items_dir",
                                                                          kExpeditionsItemsDir);

std::string levels_dir() {
    return folder(levels_dir_value, kLevelsDir);
}
std::string items_dir() {
    return folder(items_dir_value, kItemsDir);
}
std::string items_packs_dir() {
    return folder(items_packs_dir_value, kItemsPacksDir);
}
std::string expeditions_dir() {
    return folder(expeditions_dir_value, kExpeditionsDir);
}
std::string shops_dir() {
    return folder(shops_dir_value, kShopsDir);
}
std::string expeditions_items_dir() {
    return folder(expeditions_items_dir_value, kExpeditionsItemsDir);
}

}  // namespace ostra::varnwick::core
