// The per-user folders of the game programs a test starts (and of a game it runs in its own
// process): the players' data, the registry's and the user's configuration, the logs, the cache
// and the runtime folder that holds the game's single-instance lock, all inside folders the test
// owns, so that no test sees what another test, or the machine's user, keeps there, and no other
// copy of the game running at the same time makes this one step aside.
//
//     test_support::use_private_user_folders(test_support::user_folders_in(folder.root()));
//     {
//         test_support::PrivateUserFolders in_use(test_support::user_folders_in(folder / "b"));
//         ...   // the variables name folder/b's folders until `in_use` goes
//     }
//
// Every test program's run starts with folders of its own (tests/support/test_main.cpp), so a
// test that names none still touches nothing outside its run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One user's folders: XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME (the game's logs),
// XDG_CACHE_HOME and XDG_RUNTIME_DIR.
struct UserFolders {
    std::string data, config, state, cache, runtime;
};

// A user's folders side by side in `root`: home, config-home, state-home, cache-home, runtime.
inline UserFolders user_folders_in(const std::string& root) {
    const std::filesystem::path base(root);
    return {(base / "home").string(), (base / "config-home").string(), (base / "state-home").string(),
            (base / "cache-home").string(), (base / "runtime").string()};
}

// The state folder (the game's logs) of the three-folder form below: "state-home" beside the data
// folder.
inline std::string state_home_beside(const std::string& data_home) {
    return (std::filesystem::path(data_home).parent_path() / "state-home").string();
}

// Points the per-user variables of this process (and so of the programs it starts from now on) at
// the folders. The runtime folder is made, readable by its owner only, as the system's own is.
inline void use_private_user_folders(const UserFolders& folders) {
    setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folders.config.c_str(), 1);
    setenv("XDG_STATE_HOME", folders.state.c_str(), 1);
    setenv("XDG_CACHE_HOME", folders.cache.c_str(), 1);
    std::filesystem::create_directories(folders.runtime);
    std::filesystem::permissions(folders.runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", folders.runtime.c_str(), 1);
}

// The same for the given data, configuration and runtime folders, the logs in "state-home" and
// the cache in "cache-home" beside the data folder.
inline void use_private_user_folders(const std::string& data_home, const std::string& config_home,
                                     const std::string& runtime) {
    const std::filesystem::path beside = std::filesystem::path(data_home).parent_path();
    use_private_user_folders(
        {data_home, config_home, state_home_beside(data_home), (beside / "cache-home").string(), runtime});
}

// The folders in use while the object lives; the variables get their earlier values back (or go,
// when they had none) when it goes, so that what the next test of the process starts does not
// look for a folder this test's temporary folder took with it.
class [[nodiscard]] PrivateUserFolders {
public:
    explicit PrivateUserFolders(const UserFolders& folders) {
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        use_private_user_folders(folders);
    }
    ~PrivateUserFolders() {
        for (const auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
