// Pack tools and symbolic links, names a case-insensitive folder cannot hold apart, and a
// folder given as a pack.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/pak/PakWriter.h"
#include "pak_fixture.h"

namespace {

using namespace pak_test;
using namespace packlib;

// Adds a file outside the "out" folder whose contents are known, so that a write escaping from
// that folder can be noticed.
class PakLinksTest : public PakTest {
protected:
    void SetUp() override {
        // Has to come first: it creates the working folder and sets root_, which the lines below
        // use.
        PakTest::SetUp();
        WriteAll(root_ / "elsewhere" / "victim.txt", "precious");
        fs::create_directories(root_ / "out");
    }
    std::string Victim() { return ReadAll(root_ / "elsewhere" / "victim.txt"); }
};

// Extraction must fail with a message naming both the link and the entry, and leave everything
// outside "out" as it was.
TEST_F(PakLinksTest, ExtractNeverWritesThroughALink) {
    const struct {
        const char* what;
        const char* link;    // under out/
        // A relative target is resolved from the folder holding the link, which is why the link
        // one level deeper needs one more "../".
        const char* target;  // what the link points to
        const char* entry;   // the pack entry written through it
    } cases[] = {
        {"a link to a folder on the way", "link", "../elsewhere", "link\\victim.txt"},
        {"a link to a folder deeper on the way", "sub/link", "../../elsewhere", "sub\\link\\victim.txt"},
        {"a link to a file in the entry's place", "file.txt", "../elsewhere/victim.txt", "file.txt"},
        {"a dangling link in the entry's place", "new.txt", "../elsewhere/created.txt", "new.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the links themselves and does not follow them, so the victim file survives the
        // clean-up between cases.
        fs::remove_all(root_ / "out");
        fs::create_directories((root_ / "out" / c.link).parent_path());
        fs::create_symlink(c.target, root_ / "out" / c.link);
        WriteAll(root_ / "links.pak", PakImage({{c.entry, "overwritten"}}));
        std::string error;
        EXPECT_FALSE(extract_pak("links.pak", "out", error));
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        EXPECT_NE(error.find(c.entry), std::string::npos) << error;
        EXPECT_EQ(Victim(), "precious");
        // Matters for the dangling link: opening it for writing would create the file it points
        // to.
        EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "created.txt"));
    }
}

// Packs may hold names that differ only in case, or a name used both as file and folder, but a
// case-insensitive folder cannot. The last case lists the folder before the file, so the check may
// not depend on the order of the entries.
TEST_F(PakLinksTest, ListAndExtractRefuseWhatAFolderCannotHoldApart) {
    const struct {
        const char* what;
        Entries entries;
        const char* message;
    } cases[] = {
        {"names that differ only in case",
         {{"Data\\a.txt", "1"}, {"data\\A.TXT", "2"}},
         "differ only in case"},
        {"a file that is also a folder",
         {{"x\\y", "file"}, {"x\\y\\z", "inside"}},
         "is a file, and also the folder"},
        {"a file that is also a folder in another case",
         {{"x\\Y\\z", "inside"}, {"X\\y", "file"}},
         "is a file, and also the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "out");
        WriteAll(root_ / "clash.pak", PakImage(c.entries));
        std::vector<PakRecord> records;
        std::string error;
        EXPECT_FALSE(list_pak("clash.pak", records, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Emptied so that the message of the listing cannot satisfy the check on the extraction.
        error.clear();
        EXPECT_FALSE(extract_pak("clash.pak", "out", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The folder was removed at the top of the loop, so its absence shows that the names are
        // checked before anything is created.
        EXPECT_FALSE(fs::exists(root_ / "out")) << "nothing is written";
    }
}

TEST_F(PakLinksTest, ListOfAFolderSaysItIsAFolder) {
    std::vector<PakRecord> records;
    std::string error;
    EXPECT_FALSE(list_pak("out", records, error));
    EXPECT_NE(error.find("a folder"), std::string::npos) << error;
    // This is the largest signed 64-bit number, which must not turn up in the message for a
    // folder.
    EXPECT_EQ(error.find("9223372036854775807"), std::string::npos) << error;
}

// Leaving something out is not a failure: the pack is still made, and each omission is noted in
// the list passed in.
TEST_F(PakLinksTest, CreateLeavesOutLinksAndSpecialFilesAndSaysSo) {
    WriteAll(root_ / "src" / "kept.txt", "kept");
    fs::create_symlink("../elsewhere/victim.txt", root_ / "src" / "outside.txt");
    // This link stays inside the source folder and is left out all the same; the target makes no
    // difference.
    fs::create_symlink("kept.txt", root_ / "src" / "inside.txt");
    fs::create_directory_symlink("../elsewhere", root_ / "src" / "folder-link");
    // Opening a pipe for reading normally waits for a writer, so packing it like a file would hang
    // the test.
    ASSERT_EQ(::mkfifo((root_ / "src" / "pipe").c_str(), 0600), 0);
    std::vector<std::string> skipped;
    std::string error;
    ASSERT_TRUE(create_pak("made.pak", "src", error, &skipped)) << error;
    std::vector<PakRecord> records;
    ASSERT_TRUE(list_pak("made.pak", records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "kept.txt");
    ASSERT_EQ(skipped.size(), 4u);
    for (const char* name : {"outside.txt", "inside.txt", "folder-link", "pipe"}) {
        bool said = false;
        // The notes may come in any order and wording, as long as one of them contains the name.
        for (const std::string& note : skipped)
            said = said || note.find(name) != std::string::npos;
        EXPECT_TRUE(said) << name;
    }
}

}  // namespace
