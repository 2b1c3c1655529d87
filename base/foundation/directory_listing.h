// Walks the file-system entries matching a wildcard pattern ("data/anims/*.a3d"), yielding
// files, folders or both, as a container with begin and end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ostra {

// What a match reports.
struct FindData {
    std::uint32_t attributes = 0;     // 0x10 folder, 0x80 normal file
    std::uint64_t creation_time = 0;  // file times: 100 ns units since 1601
    std::uint64_t access_time = 0;
    std::uint64_t write_time = 0;
    std::uint64_t size = 0;
    std::string name;
};

class DirectoryListing {
public:
    static constexpr int kFolders = 1;
    static constexpr int kFiles = 2;
    static constexpr std::uint32_t kFolderAttribute = 0x10;

    class Search;

    class Entry {
    public:
        Entry() = default;
        Entry& operator++();
        // Two entries differ exactly when their valid flags differ.
        bool operator==(const Entry& other) const noexcept { return valid_ == other.valid_; }
        const Entry& operator*() const noexcept { return *this; }
        const Entry* operator->() const noexcept { return this; }

        const std::string& folder() const noexcept { return folder_; }
        const FindData& data() const noexcept { return data_; }
        const std::string& name() const noexcept { return data_.name; }
        bool is_folder() const noexcept { return (data_.attributes & kFolderAttribute) != 0; }
        bool valid() const noexcept { return valid_; }

    private:
        friend class DirectoryListing;
        bool passes_() const noexcept;
        Search* search_ = nullptr;  // borrowed from the listing
        std::string folder_;
        int flags_ = 0;
        FindData data_;
        bool valid_ = false;
    };

    // Starts the search at once. flags: kFolders, kFiles or both.
    DirectoryListing(const std::string& pattern, int flags);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // The first passing entry; walking consumes the search, so begin is called once.
    Entry begin();
    Entry end() const { return Entry(); }

private:
    std::string pattern_;
    int flags_;
    std::unique_ptr<Search> search_;  // null when nothing matched
    FindData first_;
};

}  // namespace ostra
