/*
 * Reads archives through the pack-aware input stream, both from a mounted pack and loose from the
 * disk. The archive is first produced by the ordinary output stream in the fixture's working
 * folder, so the test also shows that the two streams agree on the format.
 */
#include "base/pak/PakIFStream.h"

#include "pak_fixture.h"

namespace {

using namespace pak_test;

// An archive with its header, an integer and a text, as the archive output stream writes it.
std::string Archive() {
    {
        // The inner scope and the checked close make sure that all bytes are on the disk before
        // the file is read back.
        ostra::io::OFStream out("archive.tmp");
        out.write_int32(std::int32_t{-7});
        out.write_string("grm");
        EXPECT_TRUE(out.close());
    }
    const std::string bytes = ReadAll("archive.tmp");
    fs::remove("archive.tmp");
    return bytes;
}

TEST_F(PakTest, ArchiveStreamsReadFromAPackAndTheDisk) {
    const std::string archive = Archive();
    // A legacy archive has no header: the values start at the first byte.
    const std::string legacy = std::string("\x05\x00\x00\x00", 4) + std::string("\x02\x00\x00\x00hi", 6);
    ASSERT_TRUE(Mount("main.pak", {{"data\\grm.dat", archive}, {"data\\legacy.dat", legacy}}));
    WriteAll(root_ / "loose" / "grm.dat", archive);

    for (const char* path : {"Data/GRM.dat", "loose/grm.dat"}) {
        ostra::lark::PakIFStream in(path);
        ASSERT_TRUE(in.is_open()) << path;
        EXPECT_GT(in.header_length(), 0) << path;
        std::int32_t value = 0;
        std::string text;
        in.read_int32(value);
        in.read_string(text);
        EXPECT_TRUE(in) << path;
        EXPECT_EQ(value, -7) << path;
        EXPECT_EQ(text, "grm") << path;
        // Both values have been consumed, so one more read must turn the stream false.
        in.read_int32(value);
        EXPECT_FALSE(in) << "past the end: " << path;
    }

    ostra::lark::PakIFStream old("data/legacy.dat");
    std::int32_t value = 0;
    std::string text;
    // The first four bytes, lowest first, are 5; the next four are the length 2, followed by "hi".
    old.read_int32(value);
    old.read_string(text);
    EXPECT_TRUE(old);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(text, "hi");

    ostra::lark::PakIFStream missing("data/missing.dat");
    EXPECT_FALSE(missing.is_open());
    // Reading from a stream that never opened must leave it failed.
    missing.read_int32(value);
    EXPECT_FALSE(missing);
}

}  // namespace
