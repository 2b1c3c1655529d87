// The per-user folders of the game programs a test starts (and of a game it runs in its own
// process): the players' data, the registry's and the user's configuration, the logs and the
// runtime folder that holds the game's single-instance lock, all inside folders the test owns.
//
//     test_support::use_private_user_folders(folder / "home", folder / "config-home",
//                                            folder / "runtime");
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, XDG_STATE_HOME and XDG_CACHE_HOME of
// this process (and so of the programs it starts from now on) at the given folders; the state
// folder (the game's logs) is "state-home" and the cache folder "cache-home" beside the data
// folder. The runtime folder is made, readable by its owner
// only, as the system's own is: a private one, so that another copy of the game running at the
// same time does not make this one step aside.
inline std::string state_home_beside(const std::string& data_home) {
    return (std::filesystem::path(data_home).parent_path() / "state-home").string();
}

inline void use_private_user_folders(const std::string& data_home, const std::string& config_home,
                                     const std::string& runtime) {
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    setenv("XDG_STATE_HOME", state_home_beside(data_home).c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::filesystem::path(data_home).parent_path() / "cache-home").c_str(), 1);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace test_support
