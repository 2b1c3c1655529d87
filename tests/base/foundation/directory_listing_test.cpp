// Walking the entries that match a pattern.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/foundation/directory_listing.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::DirectoryListing;
using test_support::TempFolder;
using test_support::write_file;

// Checks which directory entries a listing yields for a wildcard pattern and a choice of files,
// folders or both. The helper walks a listing from begin to end and returns the names in the order
// met; on request it also hands back the folder of the last entry. The test builds a small
// temporary tree and compares whole lists, so order counts as well as content. It then steps
// through one entry by hand to look at its data and at the comparison with the end.
std::vector<std::string> names(const std::string& pattern, int flags, std::string* folder = nullptr) {
    DirectoryListing listing(pattern, flags);
    std::vector<std::string> out;
    for (auto entry = listing.begin(); entry != listing.end(); ++entry) {
        out.push_back(entry->name());
        if (folder)
            *folder = entry->folder();
    }
    return out;
}

TEST(DirectoryListing, FiltersFilesAndFolders) {
    TempFolder dir;
    write_file(dir / "b.a3d", "1");
    write_file(dir / "a.a3d", "22");
    write_file(dir / "c.txt", "");
    std::filesystem::create_directory(dir / "sub.a3d");
    std::filesystem::create_directory(dir / "only");
    std::filesystem::create_directory(dir / "only/inner");

    struct Case {
        std::string pattern;
        int flags;
        std::vector<std::string> expected;
    };
    // b.a3d is written before a.a3d, yet a.a3d is expected first, so creation order must not show.
    // A missing folder gives an empty walk, not an error.
    const Case cases[] = {
        {dir / "*.a3d", DirectoryListing::kFiles, {"a.a3d", "b.a3d"}},
        {dir / "*.a3d", DirectoryListing::kFolders, {"sub.a3d"}},
        {dir / "*.a3d", DirectoryListing::kFiles | DirectoryListing::kFolders, {"a.a3d", "b.a3d", "sub.a3d"}},
        {dir / "*.none", 3, {}},
        {dir / "missing/*", 3, {}},
        {dir / "only/*", DirectoryListing::kFiles, {}},
        {dir / "only/*", DirectoryListing::kFolders, {".", "..", "inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " " + std::to_string(c.flags));
        EXPECT_EQ(names(c.pattern, c.flags), c.expected);
    }

    std::string folder;
    names(dir / "*.txt", DirectoryListing::kFiles, &folder);
    EXPECT_EQ(folder, dir.path());

    DirectoryListing listing(dir / "a.a3d", DirectoryListing::kFiles);
    auto entry = listing.begin();
    ASSERT_TRUE(entry.valid());
    EXPECT_EQ(entry->data().size, 2u);
    EXPECT_FALSE(entry.is_folder());
    EXPECT_NE(entry->data().write_time, 0u);
    ++entry;
    EXPECT_TRUE(entry == listing.end());
}

}  // namespace
