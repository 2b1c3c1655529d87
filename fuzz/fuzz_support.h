// Scratch-file helpers shared by the fuzz targets that hand their input to a file reader.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fuzz_support {

// The folder for scratch files: $TMPDIR when it is set, else /tmp. A campaign may point it at
// a memory file system, where the syncs of the savers under test cost nothing.
inline std::string scratch_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::string(folder) : std::string("/tmp");
}

// The scratch files (or folders) named so far; they are removed when the process exits, whatever input it
// ended on. Never destroyed, so that the removal at exit still finds them.
inline std::set<std::string>& scratch_files() {
    static auto* files = [] {
        auto* made = new std::set<std::string>;
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& file : scratch_files())
                std::filesystem::remove_all(file, ignored);
        });
        return made;
    }();
    return *files;
}

// A file name in the scratch folder of this process's own: "<folder>/varnwick_fuzz_<stem>_<pid>_<name>".
inline std::string scratch_path(const char* stem, const char* name) {
    std::string path =
        scratch_folder() + "/varnwick_fuzz_" + stem + "_" + std::to_string(::getpid()) + "_" + name;
    scratch_files().insert(path);
    return path;
}

// Writes the bytes as the whole file; false when it cannot be opened.
inline bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}

inline bool write_file(const std::string& path, const std::string& bytes) {
    return write_file(path, bytes.data(), bytes.size());
}

// The whole file; empty when it cannot be read.
inline std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz_support
