// A fresh folder under the system's temporary folder for one test, removed with everything in
// it afterwards, and whole-file reads for checking what the code under test wrote. The test
// helpers of every library build on this one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

class TempFolder {
public:
    // The folder is "<prefix>-XXXXXX", made unique by mkdtemp.
    explicit TempFolder(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& root() const { return root_; }
    // The absolute path of a name below the root ("" for the root itself).
    std::string path(const std::string& relative = "") const
    {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }
    // Creates a file (and its folders) with the given contents.
    void file(const std::string& relative, const std::string& contents = "") const
    {
        const std::filesystem::path p(path(relative));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    void folder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }

private:
    std::string root_;
};

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
