// A program folder over the sample content in a temporary folder, as the build's has it: links to
// the data, copies of the property files (the game writes them back when it ends), a
// configuration, and the per-user folders inside (the data, the registry and the runtime folder
// with the single-instance lock), which the environment points at while the folder lives.
//
//     bench::GameFolder folder("varnwick-levels");           // the sample's own configuration
//     game->mProgramFolder = folder.program_folder();
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

class GameFolder {
public:
    // `config` is the text of the configuration file; empty: the sample's own configuration and
    // publisher file.
    explicit GameFolder(const std::string& name, const std::string& config = {}) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        const fs::path program = root_ / "program", content = fs::path(VARNWICK_SOURCE_DIR) / "content";
        fs::create_directories(program / "data");
        fs::create_directories(program / "config");
        for (const auto& entry : fs::directory_iterator(content / "data")) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("properties", 0) == 0 && entry.path().extension() == ".xml")
                fs::copy_file(entry.path(), program / "data" / file);
            else
                fs::create_symlink(entry.path(), program / "data" / file);
        }
        if (config.empty()) {
            fs::copy_file(content / "config/Varnwick.cfg.xml", program / "config/Varnwick.cfg.xml");
            fs::create_directories(program / "publisher");
            fs::copy_file(content / "publisher/app.xml", program / "publisher/app.xml");
        } else {
            std::ofstream(program / "config/Varnwick.cfg.xml") << config;
        }
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config-home").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state-home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    // A program that worked inside the folder (its current folder is in it) leaves it first: a
    // process started later (a shell, a server and the shells it starts) would inherit a folder
    // that no longer exists.
    ~GameFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const fs::path current = fs::current_path(ignored), root = fs::canonical(root_, ignored);
        if (!current.empty() && !root.empty() &&
            std::mismatch(root.begin(), root.end(), current.begin(), current.end()).first == root.end())
            fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(root_, ignored);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    std::string program_folder() const { return (root_ / "program/").string(); }
    // Writes a file of the given text beside the program folder; answers its path.
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (root_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace bench
