// Path buffers, splitting, folder creation and the file wrappers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "base/foundation/path.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::TempFolder;
using test_support::write_file;

// The capacity is 260 characters: 255 and then 5 more fill it exactly, and one further character
// is refused.
TEST(PathBuffer, RefusesToGrowPastItsCapacity) {
    ostra::PathBuffer buffer;
    const std::string almost(255, 'a');
    ASSERT_TRUE(buffer.append(almost));
    EXPECT_TRUE(buffer.append("bcdef", 5));
    EXPECT_EQ(buffer.size(), 260u);
    EXPECT_FALSE(buffer.append("g", 1));
    EXPECT_EQ(buffer.size(), 260u);
    // A refused assign must leave the earlier text whole, neither cleared nor cut short, which the
    // comparison on the next line relies on.
    EXPECT_FALSE(buffer.assign(std::string(261, 'z')));
    EXPECT_EQ(buffer.str(), almost + "bcdef");

    // With no count, erase cuts everything from the index to the end.
    buffer.erase(2);
    EXPECT_EQ(buffer.str(), "aa");
    ASSERT_TRUE(buffer.assign("folder/file"));
    buffer.erase(0, 7);
    EXPECT_EQ(buffer.str(), "file");
    // A start past the end of the four-character text changes nothing.
    buffer.erase(10, 1);
    EXPECT_EQ(buffer.str(), "file");
}

TEST(Path, SplitTable) {
    // Both slash kinds separate. The folder loses its last separator, while the extension keeps
    // its dot and starts at the last one, so "x.tar.gz" gives "x.tar" and ".gz". A dot inside a
    // folder, as in "dir.d/name", starts no extension.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"data\\levels\\a.b.xml", "data\\levels", "a.b", ".xml"},
        {"C:\\games\\shop.exe", "C:\\games", "shop", ".exe"},
        {"a/b/", "a/b", "", ""},
        {".log", "", "", ".log"},
        {"word", "", "word", ""},
        {"/abs/x.tar.gz", "/abs", "x.tar", ".gz"},
        {"dir.d/name", "dir.d", "name", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string text = c.path;
        const ostra::SplitPath parts = ostra::split_path(text);
        EXPECT_EQ(text.substr(parts.folder.first, parts.folder.size()), c.folder);
        EXPECT_EQ(text.substr(parts.name.first, parts.name.size()), c.name);
        EXPECT_EQ(text.substr(parts.extension.first, parts.extension.size()), c.extension);
    }
    // A range inside a longer text.
    const std::string text = "xx/dir/f.txt|tail";
    // The range is half-open: 3 to 12 covers "dir/f.txt" and stops before the bar. The parts come
    // back as offsets into the whole text, not into the range, so substr is applied to the full
    // string.
    const ostra::SplitPath parts = ostra::split_path(text, ostra::TextRange{3, 12});
    EXPECT_EQ(text.substr(parts.folder.first, parts.folder.size()), "dir");
    EXPECT_EQ(text.substr(parts.extension.first, parts.extension.size()), ".txt");
    // The slash at index 2 is just outside the range, so nothing is found and the answer is 0.
    EXPECT_EQ(ostra::find_last_of(text, ostra::TextRange{0, 2}, "/"), 0u);
}

TEST(Path, CreateDirectoriesMakesOnlyTheFolderPart) {
    TempFolder dir;
    // Each pair is the path passed in and the folder that must exist afterwards. Whatever follows
    // the last separator counts as a file name and is not created, so only a path ending in a
    // separator has all its parts made.
    const char* created[][2] = {
        {"saves/profiles.dat", "saves"},
        {"patches/", "patches"},
        {"a\\b\\c", "a/b"},
        {"./x/./y/../z/f", "x/z"},
    };
    for (const auto& c : created) {
        SCOPED_TRACE(c[0]);
        EXPECT_TRUE(ostra::create_directories(dir / c[0]));
        EXPECT_TRUE(std::filesystem::is_directory(dir / c[1]));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "saves/profiles.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/c"));
    // Everything exists already: true, nothing new.
    EXPECT_TRUE(ostra::create_directories(dir / "saves/other.dat"));
    // A file in the way.
    write_file(dir / "blocker", "");
    // A regular file cannot hold folders, so the call has to report failure.
    EXPECT_FALSE(ostra::create_directories(dir / "blocker/inner/f"));
    // Relative to the current folder.
    const auto here = std::filesystem::current_path();
    // The current folder belongs to the whole process. The check that follows is an EXPECT, which
    // carries on after a failure, so the old folder is put back either way.
    std::filesystem::current_path(dir.path());
    EXPECT_TRUE(ostra::create_directories(std::string("rel/sub/f.txt")));
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "rel/sub"));
}

TEST(Path, FileWrappers) {
    TempFolder dir;
    EXPECT_TRUE(ostra::file_exists(dir.path()));
    EXPECT_FALSE(ostra::file_exists(dir / "missing"));
    write_file(dir / "f.txt", "1");
    EXPECT_TRUE(ostra::file_exists(dir / "F.TXT"));  // through the case-insensitive resolver
    EXPECT_NE(ostra::file_write_time((dir / "f.txt").c_str()), 0u);
    // A write time of 0 stands for a file that is not there.
    EXPECT_EQ(ostra::file_write_time((dir / "missing").c_str()), 0u);

    // Neither x nor x/y exists yet, so the move has to create the target's folders itself.
    EXPECT_TRUE(ostra::relocate_file((dir / "f.txt").c_str(), (dir / "x/y/z.txt").c_str()));
    EXPECT_TRUE(ostra::file_exists(dir / "x/y/z.txt"));
    EXPECT_FALSE(ostra::file_exists(dir / "f.txt"));
    EXPECT_TRUE(ostra::delete_file((dir / "x/y/z.txt").c_str()));
    EXPECT_FALSE(ostra::delete_file((dir / "x/y/z.txt").c_str()));
}

TEST(Path, SystemFolders) {
    ostra::PathBuffer buffer;
    ASSERT_GT(ostra::module_file_name(buffer), 0u);
    // This compares the files themselves rather than their spelling, since /proc/self/exe is a
    // link to the running program.
    EXPECT_TRUE(std::filesystem::equivalent(buffer.str(), "/proc/self/exe"));
    ASSERT_GT(ostra::temp_folder(buffer), 0u);
    EXPECT_EQ(buffer.str().back(), '/');
    ASSERT_GT(ostra::current_folder(buffer), 0u);
    EXPECT_EQ(buffer.str(), std::filesystem::current_path().string());
    EXPECT_GT(ostra::app_data_folder(buffer), 0u);
}

}  // namespace
