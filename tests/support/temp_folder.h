// The one temporary folder of the tests: a fresh folder under the system's temporary folder for
// one test, removed with everything in it afterwards, with whole-file writes and reads for
// setting up inputs and checking what the code under test wrote. Fixtures build on this class.
//
//     test_support::TempFolder folder("varnwick-core");
//     const std::string file = folder.write("a/b.xml", "<root/>");  // folders made as needed
//     EXPECT_EQ(test_support::read_file(file), "<root/>");
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace test_support {

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes over the file (its folder must exist).
inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class TempFolder {
public:
    // The folder is "<prefix>-XXXXXX", made unique by mkdtemp; throws when it cannot be made, so
    // that no test writes into a folder it does not own.
    explicit TempFolder(const char* prefix = "varnwick-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder: " + pattern);
        root_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return root_; }
    // The absolute path of a name below the root ("" for the root itself).
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }
    std::string operator/(const std::string& relative) const { return path(relative); }

    // Creates a file (and its folders) with the given contents.
    void file(const std::string& relative, const std::string& contents = "") const {
        const std::filesystem::path p(path(relative));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    // The same, answering the file's absolute path.
    std::string write(const std::string& relative, const std::string& contents) const {
        file(relative, contents);
        return path(relative);
    }
    void folder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }

    static std::string read(const std::string& full_path) { return read_file(full_path); }

private:
    std::string root_;
};

}  // namespace test_support
