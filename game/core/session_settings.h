// The configuration keys of the session, each read through the application configuration
// (the user configuration for the last logged-in name) with its default when the key is
// absent, so they hold before and after the configuration is loaded.
#pragma once

#include <string>
#include <vector>

namespace ostra::varnwick::core::settings {

std::string results_file();   // "saves/@results_manager_path", "saves/results.bin"
unsigned max_best_results();  // "best-results/@max_results", 10
bool tutorial_enabled();      // "tutorial/@enabled", true
// "default_profile_settings/@..." lists split at "," and " ", empty by default.
std::vector<std::string> default_packs_for_game();
std::vector<std::string> default_packs_for_buy();
std::vector<std::string> default_shops_opened();
std::vector<std::string> default_shops_for_buy();
unsigned default_money();         // "default_profile_settings/@money", 0
unsigned default_items_number();  // "default_profile_settings/@n_default_items", 7

// The user configuration's "profiles/@last_logged"; empty when never set.
std::string last_logged();
void set_last_logged(const std::string& name);

// The per-user folder joined with a relative path. The folder is the platform's per-user data
// folder plus "/Varnwick" until the application sets its own.
std::string user_path(const std::string& relative);
void set_user_folder(const std::string& folder);

}  // namespace ostra::varnwick::core::settings
