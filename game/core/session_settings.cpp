/*
 * Supplies the game's settings and the paths of the player's files. The getters for results,
 * tutorial and new-profile defaults look their key up in the application registry on each call, so
 * they follow later changes to it, while the last logged name is read from and written to the user
 * registry. Paths are built from one folder shared by the whole process, so set_user_folder has to
 * run before any user_path call meant to use the new folder.
 */
#include "game/core/session_settings.h"

#include "base/properties/config_registry.h"
#include "base/properties/config_value.h"
#include "game/core/data_reading.h"
#include "platform/files.h"

namespace ostra::varnwick::core::settings {

namespace {

using ostra::lark::ConfigRegistry;
using ostra::lark::ConfigValueReadOnly;

// Registered so that start-up writes missing keys with their defaults.
ConfigValueReadOnly<std::string> results_file_value("saves/@results_manager_path", "saves/results.bin");
ConfigValueReadOnly<unsigned> max_results_value("best-results/@max_results", 10);
ConfigValueReadOnly<bool> tutorial_enabled_value("tutorial/@enabled", true);
ConfigValueReadOnly<std::string> packs_for_game_value("default_profile_settings/@packs_available_for_game",
                                                      "");
ConfigValueReadOnly<std::string> packs_for_buy_value("default_profile_settings/@packs_available_for_buy", "");
ConfigValueReadOnly<std::string> shops_opened_value("default_profile_settings/@shops_opened", "");
ConfigValueReadOnly<std::string> shops_for_buy_value("default_profile_settings/@shops_available_for_buy", "");
ConfigValueReadOnly<unsigned> money_value("default_profile_settings/@money", 0);
ConfigValueReadOnly<unsigned> n_default_items_value("default_profile_settings/@n_default_items", 7);
ConfigValueReadOnly<unsigned> max_bonuses_in_toolbar_value("game/@max_bonuses_in_toolbar", 10);

constexpr char kLastLogged[] = "profiles/@last_logged";

// Uses the registered value only for its key and reads the registry itself. The fallback is
// returned both for an absent key and for a read that throws, so callers need no error handling of
// their own.
template <class T>
T current(const ConfigValueReadOnly<T>& value, const T& fallback) {
    const ConfigRegistry& registry = ConfigRegistry::application();
    const char* key = value.key().c_str();
    if (!registry.has(key))
        return fallback;
    try {
        // The choice is made at compile time because the branches return different types: a string
        // return would not compile for unsigned. A T other than bool or unsigned is read as a
        // string.
        if constexpr (std::is_same_v<T, bool>)
            return registry.get_bool(key, fallback);
        else if constexpr (std::is_same_v<T, unsigned>)
            return registry.get_uint(key, fallback);
        else
            return registry.get_string(key, fallback);
    } catch (const std::exception&) {
        return fallback;  // start-up reports and repairs a text that does not convert
    }
}

std::vector<std::string> list(const ConfigValueReadOnly<std::string>& value) {
    return data::split_list(current(value, std::string()));
}

std::string& user_folder() {
    // Built on the first call, so the platform is asked for its folder once. The reference
    // returned lets set_user_folder replace the same string that user_path reads.
    static std::string folder = platform::user_data_folder() + "/Varnwick";
    return folder;
}

}  // namespace

std::string results_file() {
    // The fallback repeats the default given at registration, so change both together. Its type
    // must match exactly, since T is deduced from both arguments: a bare literal here, or 10
    // instead of 10u below, would not compile.
    return current(results_file_value, std::string("saves/results.bin"));
}
unsigned max_best_results() {
    return current(max_results_value, 10u);
}
bool tutorial_enabled() {
    return current(tutorial_enabled_value, true);
}
std::vector<std::string> default_packs_for_game() {
    return list(packs_for_game_value);
}
std::vector<std::string> default_packs_for_buy() {
    return list(packs_for_buy_value);
}
std::vector<std::string> default_shops_opened() {
    return list(shops_opened_value);
}
std::vector<std::string> default_shops_for_buy() {
    return list(shops_for_buy_value);
}
unsigned default_money() {
    return current(money_value, 0u);
}
unsigned default_items_number() {
    return current(n_default_items_value, 7u);
}

std::string last_logged() {
    return ConfigRegistry::user().get_string(kLastLogged, std::string());
}
void set_last_logged(const std::string& name) {
    ConfigRegistry::user().set_string(kLastLogged, name);
}

std::string user_path(const std::string& relative) {
    // With "saves/results.bin", both "/data" and "/data/" give "/data/saves/results.bin".
    const std::string& folder = user_folder();
    // A folder given with its "/" (the application's product path) is not given a second one: the
    // path is shown to the player.
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + relative;
}
void set_user_folder(const std::string& folder) {
    // Paths already returned by user_path are separate strings and keep the old folder.
    user_folder() = folder;
}

}  // namespace ostra::varnwick::core::settings
