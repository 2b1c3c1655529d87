/*
 * Presents the platform's find-first/find-next search as a range of files, folders or both. The
 * constructor already fetches the first match, begin filters it by kind, and operator++ draws
 * later matches from the search until one passes. Entries only borrow the search, so the listing
 * must outlive them, and copies of an entry advance the same search.
 */
#include "base/foundation/directory_listing.h"

#include "base/foundation/path.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace ostra {
namespace {

// The cast must come before the shift, because shifting a 32-bit value by 32 is undefined. High 1
// and low 5 give 0x100000005.
std::uint64_t file_time(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FindData to_find_data(const WIN32_FIND_DATAA& data) {
    FindData out;
    out.attributes = data.dwFileAttributes;
    out.creation_time = file_time(data.ftCreationTime);
    out.access_time = file_time(data.ftLastAccessTime);
    out.write_time = file_time(data.ftLastWriteTime);
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out.name = data.cFileName;
    return out;
}

}  // namespace

// The system search; owned by the listing, borrowed by its entries.
class DirectoryListing::Search {
public:
    explicit Search(HANDLE handle) : handle_(handle) {}
    ~Search() { FindClose(handle_); }
    bool next(FindData& out) {
        WIN32_FIND_DATAA data{};
        if (!FindNextFileA(handle_, &data))
            return false;
        out = to_find_data(data);
        return true;
    }

private:
    HANDLE handle_;
};

DirectoryListing::DirectoryListing(const std::string& pattern, int flags) : pattern_(pattern), flags_(flags) {
    WIN32_FIND_DATAA data{};
    HANDLE handle = FindFirstFileA(pattern_.c_str(), &data);
    if (handle != INVALID_HANDLE_VALUE) {
        // Only a valid handle gets a Search, so FindClose never sees INVALID_HANDLE_VALUE and a
        // null search_ means an empty range.
        search_ = std::make_unique<Search>(handle);
        first_ = to_find_data(data);
    }
}

// Defaulted here because unique_ptr can delete Search only where the class is complete.
DirectoryListing::~DirectoryListing() = default;

bool DirectoryListing::Entry::passes_() const noexcept {
    const bool folder = (data_.attributes & kFolderAttribute) != 0;
    return folder ? (flags_ & kFolders) != 0 : (flags_ & kFiles) != 0;
}

DirectoryListing::Entry& DirectoryListing::Entry::operator++() {
    do {
        // Cleared before each step, so running out of matches leaves the entry equal to end().
        valid_ = false;
        if (!search_ || !search_->next(data_))
            break;
        valid_ = passes_();
    } while (!valid_);
    return *this;
}

DirectoryListing::Entry DirectoryListing::begin() {
    Entry entry;
    if (!search_)
        return entry;
    const SplitPath parts = split_path(pattern_);
    entry.search_ = search_.get();
    entry.folder_ = pattern_.substr(parts.folder.first, parts.folder.size());
    entry.flags_ = flags_;
    entry.data_ = first_;
    entry.valid_ = entry.passes_();
    if (!entry.valid_)
        ++entry;
    return entry;
}

}  // namespace ostra
