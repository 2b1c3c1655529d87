/*
 * Checks the general helpers against fixed results: random numbers, the timer, path handling,
 * folder trees, the application data folder and error names. The random source, the virtual clock
 * and the application data folder are state shared by the whole process, so the tests that use
 * them seed or set them first instead of relying on an earlier test. The fixture's test works on
 * real files under a temporary root.
 */
#include "base/util/Utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/headless.h"
#include "platform/time.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace Lark;
namespace fs = std::filesystem;

TEST(MersenneTwister, MatchesTheStandardSequence) {
    MersenneTwister twister;
    twister.Seed(5489);
    EXPECT_EQ(twister.Next(), 1351727964);  // 3499211612 with its top bit cleared
    EXPECT_EQ(twister.Next(), 581869302);   // 581869302
    EXPECT_EQ(twister.Next(), 3890346734u & 0x7FFFFFFF);
    // The 10000th output of the standard generator for seed 5489 is 4123659995; this also
    // crosses many regenerations of the state.
    for (int i = 3; i < 9999; ++i)
        twister.Next();
    // Three calls above and 9996 in the loop make 9999, so this is the 10000th.
    EXPECT_EQ(twister.Next(), static_cast<int>(4123659995u & 0x7FFFFFFF));

    MersenneTwister zero;
    MersenneTwister fallback;
    MersenneTwister fresh;
    zero.Seed(0);
    fallback.Seed(4357);
    // A thousand draws go past the generator's 624-word state, so the comparison also covers a
    // regeneration.
    for (int i = 0; i < 1000; ++i) {
        const int expected = fallback.Next();
        EXPECT_EQ(zero.Next(), expected);
        EXPECT_EQ(fresh.Next(), expected);  // the default seed is 4357
    }
}

// The argument reads the other way round from the name: false enters an alternate section and true
// leaves one. Sections are counted, so Random returns to the C library's generator only when the
// outermost one is left. Both sources keep their place meanwhile: 41, 18467, 6334 and 26500 are
// consecutive numbers of the C library's generator although draws from the twister lie between
// them.
TEST(EngineRandom, AlternateSectionsSelectTheSourceAndNest) {
    SeedRandom(1234);
    MersenneTwister reference;
    reference.Seed(1234);
    platform::srand(1);

    EXPECT_EQ(Random(), 41);   // outside a section: the C library's generator
    SetAlternateRandom(true);  // leaving while none is open changes nothing
    EXPECT_EQ(Random(), 18467);

    SetAlternateRandom(false);
    SetAlternateRandom(false);
    EXPECT_EQ(Random(), reference.Next());
    SetAlternateRandom(true);
    EXPECT_EQ(Random(), reference.Next());  // still inside the outer section
    SetAlternateRandom(true);
    EXPECT_EQ(Random(), 6334);

    {
        AlternateRandomScope scope;
        EXPECT_EQ(Random(), reference.Next());
    }
    EXPECT_EQ(Random(), 26500);
}

TEST(EngineRandom, SaveAndRestoreRepeatTheSequence) {
    SeedRandom(99);
    AlternateRandomScope scope;
    // One number is drawn first so that the saved state lies inside the sequence, not at its seed.
    Random();
    SaveRandomState();
    std::vector<int> first;
    // 700 draws exceed the 624-word state, so it is regenerated after the save; restoring the
    // position alone would not repeat the numbers.
    for (int i = 0; i < 700; ++i)
        first.push_back(Random());
    RestoreRandomState();
    for (int i = 0; i < 700; ++i)
        EXPECT_EQ(Random(), first[i]) << i;
}

TEST(HiResTimer, MeasuresMillisecondsOnTheVirtualClock) {
    platform::headless::use_virtual_clock(true, 1000);
    HiResTimer timer;
    EXPECT_EQ(timer.GetDuration(), 0.0);
    timer.Start();
    platform::headless::advance_virtual_clock_us(2500);
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 2.5);
    platform::headless::advance_virtual_clock(10);
    timer.Stop();
    platform::headless::advance_virtual_clock(100);
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 12.5);  // stopped: no longer grows
    // The clock has moved on by 100 ms since the first Stop; a second one that took a new reading
    // would give 112.5.
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 12.5);
    platform::headless::reset();
}

TEST(Paths, FileNameAndDirectory) {
    // Only the last dot of the last component starts an extension: x.y.z gives x.y, and the dot in
    // b.c is left alone because it belongs to a folder.
    const struct {
        const char* path;
        bool without_extension;
        const char* name;
    } names[] = {{"a/b.c/d", true, "d"},          {"a/b/c.txt", true, "c"}, {"c.txt", true, "c"},
                 {"a\\b\\c.txt", false, "c.txt"}, {"dir/", false, ""},      {"x.y.z", true, "x.y"},
                 {"plain", false, "plain"}};
    for (const auto& c : names)
        EXPECT_EQ(GetPathFileName(c.path, c.without_extension), c.name) << c.path;

    EXPECT_EQ(GetPathDirectory("file.txt", true), "");
    EXPECT_EQ(GetPathDirectory("a\\b\\c", true), "a\\b\\");
    EXPECT_EQ(GetPathDirectory("a\\b\\c", false), "a\\b");
    EXPECT_EQ(GetPathDirectory("a/b\\c", false), "a/b");

    EXPECT_EQ(RemoveTrailingSeparator("a/b/"), "a/b");
    EXPECT_EQ(RemoveTrailingSeparator("a\\"), "a");
    EXPECT_EQ(RemoveTrailingSeparator("a"), "a");
    EXPECT_EQ(RemoveTrailingSeparator(""), "");

    std::string resource = "Data\\Images/Logo.PNG";
    NormalizeResourcePath(resource);
    EXPECT_EQ(resource, "data/images/logo.png");
}

TEST(Paths, ResolvePath) {
    // A .. removes one component of the base: from /g/data/sub, ../../a/b.txt drops sub and data
    // and gives /g/a/b.txt. A leading separator goes back to the root of the base's drive.
    const struct {
        const char* relative;
        const char* base;
        const char* result;
    } cases[] = {
        {"..\\x.png", "C:\\g\\data", "C:\\g\\x.png"},
        {"./x.png", "g/data", "g/data/x.png"},
        {"\\x.png", "C:\\g", "C:\\x.png"},
        {"D:\\y", "anything", "D:\\y"},
        {"../../a/b.txt", "/g/data/sub", "/g/a/b.txt"},
        {"../a", "g", "a"},                               // the base runs out of components
        {"x/y.png", "base\\dir", "base\\dir\\x\\y.png"},  // a '\' anywhere makes '\' the separator
        {"../../x", "C:\\g", "C:\\x"},                    // nothing above the drive root
        {"..\\x", "C:g", "C:\\x"},                        // a drive-relative base runs out
        {"name", "", "name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.relative, c.base), c.result) << c.relative << " @ " << c.base;

    EXPECT_EQ(ResolvePathFromCurrent("./f.txt"), GetCurrentFolder() + "/f.txt");
}

class FolderTest : public ::testing::Test {
protected:
    // Declared before root_, which is initialised from it; members are built in the order of
    // declaration.
    test_support::TempFolder folder_{"lark-util"};
    const fs::path root_{folder_.root()};
};

TEST_F(FolderTest, MakeFoldersAndDeleteTheTree) {
    const fs::path deep = root_ / "a" / "b" / "c";
    MakeFolders(deep.string());
    ASSERT_TRUE(fs::is_directory(deep));
    MakeFolders(deep.string());  // existing folders are no error
    std::ofstream(root_ / "a" / "top.txt") << "x";
    std::ofstream(deep / "leaf.bin") << "y";
    EXPECT_TRUE(FileExists((root_ / "a" / "top.txt").string()));
    EXPECT_TRUE(FileExists((root_ / "a" / "b").string()));
    EXPECT_FALSE(FileExists((root_ / "a" / "none.txt").string()));

    EXPECT_TRUE(DeleteFolderTree((root_ / "a").string()));
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_FALSE(DeleteFolderTree((root_ / "a").string()));  // already gone
}

TEST(Paths, DeleteFolderTreeRefusesOneCharacterPaths) {
    EXPECT_FALSE(DeleteFolderTree("."));
    EXPECT_FALSE(DeleteFolderTree("/"));
    EXPECT_FALSE(DeleteFolderTree(""));
    EXPECT_TRUE(fs::exists("."));
}

TEST(AppDataFolder, SetterAddsTheSeparator) {
    // The platform answers as a system newer than major version 5.
    ASSERT_TRUE(IsVistaOrLater());
    EXPECT_FALSE(IsWin9x());
    SetAppDataFolder("/tmp/app");
    EXPECT_EQ(GetAppDataFolder(), "/tmp/app\\");
    // A path that already ends in a slash, or is empty, gets no backslash added.
    SetAppDataFolder("/tmp/app/");
    EXPECT_EQ(GetAppDataFolder(), "/tmp/app/");
    SetAppDataFolder("");
    EXPECT_EQ(GetAppDataFolder(), "");
}

TEST(DirectXErrorName, KnownAndUnknownCodes) {
    EXPECT_EQ(GetDirectXErrorName(static_cast<long>(0x88760868)), "D3DERR_DEVICELOST");
    EXPECT_EQ(GetDirectXErrorName(0), "S_OK");
    EXPECT_EQ(GetDirectXErrorName(static_cast<long>(0x12345678)), "0x12345678");
}

}  // namespace
