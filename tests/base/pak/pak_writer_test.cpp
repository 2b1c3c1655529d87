/*
 * Builds a small folder tree with awkward contents, packs it, and checks that listing, extracting
 * and mounting give the same names, bytes and file time back. SetUp() fills src under root_, the
 * tests pack or extract through the library or the command-line tool, and Tree() turns a folder
 * into a map so that two folders compare with one equality. The library and the tool are given
 * relative names while the checks use root_, so the tests need root_ as the current folder.
 * Further tests feed in names that must be refused.
 */
#include <cstdlib>
#include <map>

#include "base/pak/PakWriter.h"
#include "pak_fixture.h"
#include "platform/files.h"
#include "tests/support/prerequisites.h"

namespace {

using namespace pak_test;
using namespace packlib;

// Every file under a folder: relative generic path -> contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // The map orders the entries by path, so the order in which the iterator walks the folder does
    // not affect a comparison. Folders themselves are skipped: an empty one makes no difference.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).generic_string()] = ReadAll(entry.path());
        }
    }
    return files;
}

class PakWriterTest : public PakTest {
protected:
    void SetUp() override {
        PakTest::SetUp();
        std::string binary;
        // The length is 3 * 65536 + 17 = 196625 bytes, so the data does not end on a 64 KiB
        // boundary. The largest product, 196624 * 7919, is about 1.56e9 and stays within int.
        for (int i = 0; i < 3 * 65536 + 17; ++i)
            binary += static_cast<char>((i * 7919) >> 3);
        WriteAll(root_ / "src" / "Data" / "Levels-Xml" / "Level_001.xml", "<level id=\"1\"/>\r\n");
        WriteAll(root_ / "src" / "Data" / "images" / "Logo.PNG", binary);
        WriteAll(root_ / "src" / "data2" / "empty.bin", "");
        // The explicit length is needed because the text starts with a zero byte, at which a plain
        // C string would end.
        WriteAll(root_ / "src" / "README", std::string("\0\xFF\r\n\xF7", 5));
    }
};

TEST_F(PakWriterTest, CreatedPacksListExtractAndMountBack) {
    std::string error;
    ASSERT_TRUE(create_pak("main.pak", "src", error)) << error;
    EXPECT_FALSE(fs::exists(root_ / "main.pak.tmp"));

    std::vector<PakRecord> records;
    ASSERT_TRUE(list_pak("main.pak", records, error)) << error;
    std::vector<std::string> names;
    for (const PakRecord& record : records)
        names.push_back(record.name);
    // The order is by byte value, so capitals come before small letters: Levels-Xml before images,
    // README before data2.
    EXPECT_EQ(names, (std::vector<std::string>{"Data\\Levels-Xml\\Level_001.xml", "Data\\images\\Logo.PNG",
                                               "README", "data2\\empty.bin"}));
    EXPECT_EQ(records[1].size, 3u * 65536 + 17);
    EXPECT_EQ(records[1].file_time, platform::file_write_time((root_ / "src/Data/images/Logo.PNG").string()));

    ASSERT_TRUE(extract_pak("main.pak", "out", error)) << error;
    EXPECT_EQ(Tree(root_ / "out"), Tree(root_ / "src"));
    // The stored time comes back (at the file time's 100 ns resolution).
    EXPECT_EQ(platform::file_write_time((root_ / "out/Data/images/Logo.PNG").string()), records[1].file_time);

    // The reader finds every entry under any spelling.
    ASSERT_TRUE(pak_->MountPak("main.pak"));
    fs::rename(root_ / "src", root_ / "moved");  // so nothing comes from the disk
    EXPECT_EQ(ReadThrough("data/levels-xml/level_001.xml"), "<level id=\"1\"/>\r\n");
    EXPECT_EQ(ReadThrough("DATA\\IMAGES\\logo.png"), ReadAll(root_ / "moved/Data/images/Logo.PNG"));
    EXPECT_EQ(ReadThrough("readme"), std::string("\0\xFF\r\n\xF7", 5));
    EXPECT_EQ(ReadThrough("data2/empty.bin"), "");
}

TEST_F(PakWriterTest, RefusesWhatAPackCannotHold) {
    std::string error;
    WriteAll(root_ / "src" / "data2" / "EMPTY.bin", "x");  // differs from empty.bin only in case
    EXPECT_FALSE(create_pak("main.pak", "src", error));
    EXPECT_NE(error.find("only in case"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root_ / "main.pak"));
    // Removed so that the next refusal can come from the long name alone.
    fs::remove(root_ / "src" / "data2" / "EMPTY.bin");

    // Joined by a separator the name has 130 + 1 + 130 = 261 characters, over the limit of 255,
    // though neither part alone is too long for a usual file system.
    WriteAll(root_ / "src" / std::string(130, 'd') / std::string(130, 'n'), "long");
    error.clear();
    EXPECT_FALSE(create_pak("main.pak", "src", error));
    EXPECT_NE(error.find("longer than 255"), std::string::npos) << error;

    EXPECT_FALSE(create_pak("main.pak", "no_such_folder", error));
    std::vector<PakRecord> records;
    EXPECT_FALSE(list_pak("no_such.pak", records, error));
    EXPECT_NE(error.find("no_such.pak"), std::string::npos) << error;
}

TEST_F(PakWriterTest, ExtractRefusesNamesThatLeaveTheFolder) {
    for (const char* name :
         {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\abs.txt", "a\\\\b", "./x", "a/../../x"}) {
        // The good entry comes before the bad one, so an extraction that checked names while
        // writing would leave ok.txt behind.
        WriteAll(root_ / "bad.pak", PakImage({{"ok.txt", "fine"}, {name, "evil"}}));
        std::string error;
        EXPECT_FALSE(extract_pak("bad.pak", "out", error)) << name;
        EXPECT_NE(error.find("outside the folder"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(root_ / "out" / "ok.txt")) << "nothing is written: " << name;
        EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
    }
}

TEST_F(PakWriterTest, CommandLineTool) {
    const std::string tool = std::string(VARNWICK_BINARY_DIR) + "/tools/varnwick-pak/varnwick-pak";
    if (!fs::exists(tool))
        return test_support::Missing::prerequisite(tool + " is not built: the test build makes it").report();
    ASSERT_EQ(std::system((tool + " create game.pak src").c_str()), 0);
    ASSERT_EQ(std::system((tool + " list game.pak > listing.txt").c_str()), 0);
    const std::string listing = ReadAll(root_ / "listing.txt");
    EXPECT_NE(listing.find("Data\\images\\Logo.PNG"), std::string::npos) << listing;
    // 3 * 65536 + 17, the size of Logo.PNG.
    EXPECT_NE(listing.find("196625"), std::string::npos) << listing;
    ASSERT_EQ(std::system((tool + " extract game.pak unpacked").c_str()), 0);
    EXPECT_EQ(Tree(root_ / "unpacked"), Tree(root_ / "src"));

    EXPECT_NE(std::system((tool + " list missing.pak 2> err.txt").c_str()), 0);
    EXPECT_NE(ReadAll(root_ / "err.txt").find("missing.pak"), std::string::npos);
    EXPECT_NE(std::system((tool + " bogus 2> /dev/null").c_str()), 0);
}

}  // namespace
