// Temporary folders, packs built from lists of entries, and a fresh process-wide pack reader
// for every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/pak/PakFormat.h"
#include "base/pak/PakInterface.h"
#include "tests/support/temp_folder.h"

namespace pak_test {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;  // stored name, contents

inline std::string ReadAll(const fs::path& path) {
    return test_support::read_file(path.string());
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stored image of a pack holding the entries in order.
inline std::string PakImage(const Entries& entries) {
    std::vector<packlib::PakRecord> records;
    for (const auto& [name, contents] : entries) {
        packlib::PakRecord record;
        record.name = name;
        record.size = static_cast<std::uint32_t>(contents.size());
        record.file_time = 0x01D0000000000000ull + records.size();
        records.push_back(record);
    }
    std::vector<std::uint8_t> directory;
    std::string error;
    EXPECT_TRUE(packlib::build_pak_directory(records, directory, error)) << error;
    std::string image(directory.begin(), directory.end());
    for (const auto& entry : entries) {
        std::string data = entry.second;
        packlib::transform_pak_bytes(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
        image += data;
    }
    return image;
}

// Runs each test in its own empty working folder with a fresh process-wide reader.
class PakTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_cwd_ = fs::current_path();
        folder_ = std::make_unique<test_support::TempFolder>("packlib");
        root_ = folder_->root();
        fs::current_path(root_);
        delete packlib::shared_pak_interface();
        pak_ = new packlib::PakInterface;
        ASSERT_EQ(packlib::shared_pak_interface(), pak_);
    }

    void TearDown() override {
        delete pak_;
        fs::current_path(previous_cwd_);
        folder_.reset();
    }

    // Writes a pack file under the working folder and mounts it.
    bool Mount(const std::string& file, const Entries& entries) {
        WriteAll(root_ / file, PakImage(entries));
        return pak_->MountPak(file);
    }

    // The whole contents of a file read through the layer, or "<none>".
    static std::string ReadThrough(const char* path) {
        packlib::PakFile* file = packlib::pak_fopen(path, "rb");
        if (!file)
            return "<none>";
        std::string bytes;
        char chunk[7];
        std::size_t n;
        while ((n = packlib::pak_fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, n);
        packlib::pak_fclose(file);
        return bytes;
    }

    fs::path previous_cwd_;
    std::unique_ptr<test_support::TempFolder> folder_;
    fs::path root_;
    packlib::PakInterface* pak_ = nullptr;
};

}  // namespace pak_test
