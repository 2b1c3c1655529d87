/*
 * Checks how files are found and read when they may lie in a mounted pack or loose on the disk.
 * Most tests mount a small pack with the process-wide reader and then call the free pak_
 * functions, which find that reader by themselves; a path is first reduced to one normalised key,
 * looked up in the packs, and left to the disk when no pack has it. The working folder and the
 * reader are state shared by the whole process, so relative paths here depend on the fixture
 * having changed folder first. The last test deletes the reader to see the disk alone.
 */
#include <cstring>
#include <set>

#include "pak_fixture.h"
#include "platform/files.h"

namespace {

using namespace pak_test;
using namespace packlib;

// This is a plain test without the fixture, because normalising a path needs no mounted pack. It
// does depend on the current folder: a path under it loses that prefix, while another absolute
// path keeps its leading separator.
TEST(PakPaths, NormalisationTable) {
    const std::string cwd = fs::current_path().string();
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"data/Images/a.png", "DATA\\IMAGES\\A.PNG"},
        {"DATA\\IMAGES\\A.PNG", "DATA\\IMAGES\\A.PNG"},
        {"Data//Images\\a.png", "DATA\\IMAGES\\A.PNG"},
        {"./data/images/a.png", ".\\DATA\\IMAGES\\A.PNG"},  // a leading "." stays
        {"data\\x\\..\\y.xml", "DATA\\Y.XML"},
        {"x\\..\\data\\y.xml", "DATA\\Y.XML"},
        {"a/b/../../c", "C"},
        {"../a", "..\\A"},  // a leading ".." stays
        {"a\\.hidden\\f.txt", "A\\.HIDDEN\\F.TXT"},
        {cwd + "/data/a.png", "DATA\\A.PNG"},  // under the working folder
        {"/elsewhere/a.png", "\\ELSEWHERE\\A.PNG"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_pak_path(c.in.c_str()), c.out) << c.in;

    // Paths of any length are handled without a fixed-size buffer.
    std::string deep;
    // 200 times the 7 characters of "folder/" plus the final "f" make 1401 characters. Nothing in
    // the path collapses, so the key must have exactly the same length.
    for (int i = 0; i < 200; ++i)
        deep += "folder/";
    deep += "f";
    const std::string key = normalize_pak_path(deep.c_str());
    EXPECT_EQ(key.size(), deep.size());
    EXPECT_EQ(key.substr(0, 7), "FOLDER\\");
    EXPECT_EQ(normalize_pak_path(nullptr), "");
}

// Keeps the stored layout fixed independently of the pack builder, which the other tests use for
// their images; a matching mistake in builder and reader would go unnoticed there.
TEST_F(PakTest, ReadsAHandWrittenPack) {
    // signature, version, one record "a" of 2 bytes, the end flag, the data "hi" -- every byte
    // XOR 0xF7.
    const unsigned char plain[] = {0xC0, 0x4A, 0xC0, 0xBA, 0, 0, 0, 0, 0x00, 1, 'a',  2,   0,
                                   0,    0,    1,    2,    3, 4, 5, 6, 7,    8, 0x80, 'h', 'i'};
    std::string image;
    for (unsigned char c : plain)
        image += static_cast<char>(c ^ 0xF7);
    WriteAll(root_ / "hand.pak", image);
    ASSERT_TRUE(pak_->MountPak("hand.pak"));
    EXPECT_EQ(ReadThrough("A"), "hi");

    WIN32_FIND_DATAA data{};
    HANDLE search = pak_find_first_file("*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::set<std::string> names;
    // The first call has already filled in a result, so the loop handles it before asking for the
    // next.
    do {
        // The disk's share of a "*" search includes these two folder names, which say nothing
        // about the pack.
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0)
            continue;
        names.insert(data.cFileName);
        if (std::string(data.cFileName) == "A") {
            EXPECT_EQ(data.nFileSizeLow, 2u);
            // The record's eight time bytes run from 1 to 8, lowest first, so the low half is
            // built from 1 to 4 and the high half from 5 to 8.
            EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 0x04030201u);
            EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x08070605u);
        }
    } while (pak_find_next_file(search, &data));
    EXPECT_TRUE(pak_find_close(search));
    // The pack's own entry, then the disk's copy of the pack file.
    EXPECT_EQ(names, (std::set<std::string>{"A", "HAND.PAK", "hand.pak"}));
}

// Covers every byte value, then the differences between block, character, line and 16-bit reads.
// Only the block read returns carriage returns.
TEST_F(PakTest, ReadsAcrossTheTransform) {
    std::string all_bytes;
    // The fixture reads in chunks of 7, so these 256 bytes take 36 full chunks and a last one of
    // 4, which also tries a short final read.
    for (int i = 0; i < 256; ++i)
        all_bytes += static_cast<char>(i);
    // The wide text is given its length of 6 because it contains zero bytes; without it the string
    // would end after "A".
    ASSERT_TRUE(Mount("main.pak", {{"data\\bytes.bin", all_bytes},
                                   {"Data\\Text.txt", "one\r\ntwo\r\n\r\nend"},
                                   {"data\\wide.txt", std::string("A\0\r\0B\0", 6)}}));

    EXPECT_EQ(ReadThrough("data/bytes.bin"), all_bytes);

    // Character reads pass over carriage returns; lines keep their line feed.
    PakFile* text = pak_fopen("DATA/TEXT.TXT", "rt");
    ASSERT_NE(text, nullptr);
    char line[64];
    EXPECT_STREQ(pak_fgets(line, sizeof line, text), "one\n");
    EXPECT_STREQ(pak_fgets(line, sizeof line, text), "two\n");
    EXPECT_STREQ(pak_fgets(line, sizeof line, text), "\n");
    EXPECT_STREQ(pak_fgets(line, 3, text), "en");  // size - 1 characters at most
    EXPECT_EQ(pak_fgetc(text), 'd');
    EXPECT_EQ(pak_fgetc(text), -1);
    EXPECT_NE(pak_feof(text), 0);
    // At the end of the data a line read gives null instead of an empty string, and so does a
    // buffer size of 0, which has no room even for the terminator.
    EXPECT_EQ(pak_fgets(line, sizeof line, text), nullptr);
    EXPECT_EQ(pak_fgets(line, 0, text), nullptr);
    pak_fseek(text, 3, SEEK_SET);
    EXPECT_EQ(pak_fgetc(text), '\n');  // the '\r' at 3 is passed over
    pak_fclose(text);

    PakFile* wide = pak_fopen("data/wide.txt", "rb");
    ASSERT_NE(wide, nullptr);
    // Each 16-bit character is two bytes with the low one first, so 0x41 0x00 is 'A'. 0xFFFF marks
    // the end.
    EXPECT_EQ(pak_fgetwc(wide), u'A');
    EXPECT_EQ(pak_fgetwc(wide), u'B');  // the 16-bit '\r' is passed over
    EXPECT_EQ(pak_fgetwc(wide), 0xFFFF);
    pak_fclose(wide);
}

TEST_F(PakTest, ReadCountsWholeElementsAndSeekClamps) {
    ASSERT_TRUE(Mount("main.pak", {{"ten", "0123456789"}, {"hundred", std::string(100, 'h')}}));

    PakFile* file = pak_fopen("ten", "rb");
    ASSERT_NE(file, nullptr);
    pak_fseek(file, 4, SEEK_SET);
    // Zero-filled so that the six bytes copied below are followed by a terminator and can be
    // compared as a string.
    char out[40] = {};
    EXPECT_EQ(pak_fread(out, 4, 10, file), 1u);  // 6 bytes left: copied, one whole element
    EXPECT_STREQ(out, "456789");
    EXPECT_EQ(pak_ftell(file), 10);
    // An element size of 0 must give 0 and not end in a division by zero.
    EXPECT_EQ(pak_fread(out, 0, 10, file), 0u);
    EXPECT_EQ(pak_fread(out, 1, 10, file), 0u);
    pak_fseek(file, 0, SEEK_SET);
    // The request comes to the largest size_t less one. It has to be cut to the 10 bytes left,
    // which make 5 elements of 2 and fit in the buffer.
    EXPECT_EQ(pak_fread(out, 2, static_cast<std::size_t>(-1) / 2, file), 5u);  // no overflow
    pak_fclose(file);

    PakFile* hundred = pak_fopen("hundred", "rb");
    ASSERT_NE(hundred, nullptr);
    // The rows run in order on one open file, so each SEEK_CUR row starts where the row before it
    // ended: 30 + 10 gives 40, then 40 - 100 is held at 0. The unknown origin 99 is expected to
    // give 0, and the last row goes beyond 32 bits if added to 100 without care.
    const struct {
        long offset;
        int origin;
        long position;
    } seeks[] = {{-4, SEEK_END, 96}, {500, SEEK_SET, 100}, {-5, SEEK_SET, 0},
                 {30, SEEK_SET, 30}, {10, SEEK_CUR, 40},   {-100, SEEK_CUR, 0},
                 {7, 99, 0},         {5, SEEK_END, 100},   {0x7FFFFFFF, SEEK_CUR, 100}};
    for (const auto& s : seeks) {
        // A seek reports success even when its target was clamped.
        EXPECT_EQ(pak_fseek(hundred, s.offset, s.origin), 0);
        EXPECT_EQ(pak_ftell(hundred), s.position) << s.offset << " from " << s.origin;
    }
    pak_fseek(hundred, 0, SEEK_SET);
    EXPECT_EQ(pak_ungetc('x', hundred), 'x');  // at 0: stays at 0
    EXPECT_EQ(pak_ftell(hundred), 0);
    pak_fgetc(hundred);
    pak_ungetc('x', hundred);
    // Putting back only moves the position from 1 to 0; the pack's data is not changed, so the
    // next read finds the 'h' again.
    EXPECT_EQ(pak_fgetc(hundred), 'h');  // the stored byte, not the argument
    pak_fclose(hundred);
}

// The order of lookup is the newest pack, older packs, then the disk. Each step adds one source
// and reads the same path again, spelled differently, since the spelling must not affect which
// source wins.
TEST_F(PakTest, LaterMountsShadowEarlierOnesAndTheDisk) {
    WriteAll(root_ / "data" / "a.txt", "disk");
    WriteAll(root_ / "data" / "only_disk.txt", "loose");
    // Read before anything is mounted, to show that the disk copy is reachable until a pack hides
    // it.
    EXPECT_EQ(ReadThrough("data/a.txt"), "disk");

    ASSERT_TRUE(Mount("first.pak", {{"DATA\\A.TXT", "one"}, {"data\\b.txt", "b1"}}));
    EXPECT_EQ(ReadThrough("data/a.txt"), "one");
    ASSERT_TRUE(Mount("second.pak", {{"data\\a.txt", "two"}}));
    EXPECT_EQ(ReadThrough("Data\\A.txt"), "two");
    EXPECT_EQ(ReadThrough("data/b.txt"), "b1");
    EXPECT_EQ(ReadThrough("data/only_disk.txt"), "loose");
    EXPECT_EQ(ReadThrough("DATA/ONLY_DISK.TXT"), "loose");  // through the case-insensitive resolver
    EXPECT_EQ(ReadThrough("data/missing.txt"), "<none>");

    // Writing always goes to the disk, also for a path a pack holds.
    PakFile* out = pak_fopen("data/a.txt", "wb");
    ASSERT_NE(out, nullptr);
    pak_fclose(out);
    // Opening for writing has emptied the disk file, yet reading the same path still gives the
    // pack's "two".
    EXPECT_EQ(ReadAll(root_ / "data" / "a.txt"), "");
    EXPECT_EQ(ReadThrough("data/a.txt"), "two");

    EXPECT_TRUE(pak_file_exists("data/b.txt"));
    EXPECT_TRUE(pak_file_exists("data/only_disk.txt"));
    EXPECT_FALSE(pak_file_exists("data/missing.txt"));
    // Contains asks only the packs, whereas pak_file_exists also accepts a file on the disk.
    EXPECT_TRUE(pak_->Contains("DATA/B.TXT"));
    EXPECT_FALSE(pak_->Contains("data/only_disk.txt"));
    EXPECT_TRUE(pak_->Contains("second.pak"));  // each pack is readable through itself
}

// The name a message gives a file looked for under several extensions, so that a player or
// packager can find it: the first that is there as it lies on disk, else the name resolved as far
// as its folders are, with the extension tried or all of them in braces.
TEST_F(PakTest, AFileLookedForUnderSeveralExtensionsIsNamedAsOnDisk) {
    // The folders and files use mixed case on purpose, so that an answer echoing the spelling
    // asked for would differ from the name on disk.
    WriteAll(root_ / "Data" / "Sounds" / "Click.ogg", "ogg");
    WriteAll(root_ / "Data" / "Sounds" / "click.au", "au");
    ASSERT_TRUE(Mount("main.pak", {{"data\\packed\\tone.wav", "wav"}}));
    const std::vector<std::string> sounds = {".wav", ".ogg", ".au"};
    const struct {
        const char* base;
        std::vector<std::string> extensions;
        const char* named;
    } cases[] = {
        {"data/sounds/click", sounds, "Data/Sounds/Click.ogg"},  // the first there, as on disk
        {"data\\sounds\\CLICK", {".au"}, "Data/Sounds/click.au"},
        {"data/sounds/gone", sounds, "Data/Sounds/gone.{wav,ogg,au}"},
        {"data/sounds/gone", {".wav"}, "Data/Sounds/gone.wav"},
        {"data/Voices/gone", sounds, "Data/Voices/gone.{wav,ogg,au}"},  // resolved as far as it exists
        {"data/packed/tone", sounds, "Data/packed/tone.wav"},           // only a pack holds it
    };
    for (const auto& c : cases)
        EXPECT_EQ(pak_file_name(c.base, c.extensions), c.named) << c.base;
}

// An extension is cut from both the asked path and the stored name before they are compared in
// full. So "img/logo.jpg" finds logo.png, but "img/log" is not accepted as a mere beginning of
// "logo". The dot in "img.d/x" belongs to a folder and must not be taken for the start of an
// extension.
TEST_F(PakTest, ContainsStemIgnoresTheExtension) {
    ASSERT_TRUE(Mount("main.pak", {{"img\\logo.png", "x"}, {"img\\plain", "y"}, {"img\\logo2.jpg", "z"}}));
    const struct {
        const char* path;
        bool found;
    } cases[] = {{"img/logo", true},   {"img/logo.jpg", true},  {"IMG\\LOGO2.gif", true},
                 {"img/plain", true},  {"img/plain.txt", true}, {"img/log", false},
                 {"img/logo3", false}, {"img.d/x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(pak_->ContainsStem(c.path), c.found) << c.path;
}

// Results are compared as ordered lists, so the order counts as well as the names: pack entries
// come first with their upper-case keys, then disk files with their own spelling.
TEST_F(PakTest, FindReportsThePackThenTheDisk) {
    ASSERT_TRUE(Mount("main.pak", {{"data\\a.png", "1"},
                                   {"data\\sub\\b.png", "22"},
                                   {"data\\c.txt", "333"},
                                   {"data\\sub\\d.png", "4444"}}));
    WriteAll(root_ / "data" / "e.png", "disk");

    auto find_all = [](const char* pattern) {
        std::vector<std::pair<std::string, bool>> found;  // name, folder
        WIN32_FIND_DATAA data;
        std::memset(&data, 0, sizeof data);
        HANDLE search = pak_find_first_file(pattern, &data);
        // A search without any match has no handle to close, so the empty list is returned
        // straight away.
        if (search == INVALID_HANDLE_VALUE)
            return found;
        do {
            found.emplace_back(data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        } while (pak_find_next_file(search, &data));
        EXPECT_TRUE(pak_find_close(search));
        return found;
    };

    using Found = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(find_all("data/*.png"), (Found{{"A.PNG", false}, {"e.png", false}}));
    // The disk reports "." and ".." of a folder as the system does.
    const Found everything{{"A.PNG", false}, {"C.TXT", false}, {"SUB", true},
                           {".", true},      {"..", true},     {"e.png", false}};
    // SUB is not stored as an entry; it is derived from the two files below it and must be listed
    // just once. The pack names come sorted, as SUB would be second if the order of the entries
    // were kept.
    EXPECT_EQ(find_all("DATA\\*"), everything);
    // "*.*" also has to match SUB, a name without a dot.
    EXPECT_EQ(find_all("data/*.*"), everything);
    EXPECT_EQ(find_all("data/c*"), (Found{{"C.TXT", false}}));
    // The disk has no data/sub folder, so the pack's two files are the full answer, without "."
    // and "..".
    EXPECT_EQ(find_all("data/sub/*"), (Found{{"B.PNG", false}, {"D.PNG", false}}));
    // Without a wildcard only the disk is asked.
    EXPECT_EQ(find_all("data/a.png"), Found{});
    EXPECT_EQ(find_all("data/e.png"), (Found{{"e.png", false}}));
    EXPECT_EQ(find_all("nothing/*"), Found{});
}

// A pack is accepted as a whole or not at all. Each image breaks one thing, and afterwards not
// even its intact entries may be found.
TEST_F(PakTest, BrokenPacksAreRejectedWhole) {
    const std::string good = PakImage({{"data\\a.txt", "hello"}, {"data\\b.txt", "world"}});
    std::string wrong_signature = good;
    // Changing one bit of a stored byte changes the same bit after the XOR, so the image needs no
    // decoding first. Byte 4 below is the first one after the four-byte signature.
    wrong_signature[0] = static_cast<char>(wrong_signature[0] ^ 1);
    std::string wrong_version = good;
    wrong_version[4] = static_cast<char>(wrong_version[4] ^ 1);
    // A record claiming more data than the file holds.
    std::string too_big = PakImage({{"data\\a.txt", "hello"}, {"data\\b.txt", std::string(1000, 'w')}});
    // One byte short: the second record claims 1000 bytes and 999 are left, while the first entry
    // is still complete.
    too_big.resize(too_big.size() - 1);
    // A directory cut off before its end flag.
    const std::string cut_directory = good.substr(0, 20);
    // Six bytes cover the signature and only half of the version. The 20 bytes above end right
    // after the first name: 8 of header, 2 for flag and name length, 10 for the name.
    const std::string header_only = good.substr(0, 6);

    const struct {
        const char* name;
        std::string image;
    } cases[] = {{"signature", wrong_signature}, {"version", wrong_version}, {"data", too_big},
                 {"directory", cut_directory},   {"header", header_only},    {"empty", ""}};
    for (const auto& c : cases) {
        const std::string file = std::string(c.name) + ".pak";
        WriteAll(root_ / file, c.image);
        EXPECT_FALSE(pak_->MountPak(file)) << c.name;
        // For the "data" image this is the entry whose bytes are all there, so finding it would
        // mean that records were added before the whole directory had been checked.
        EXPECT_FALSE(pak_->Contains("data/a.txt")) << c.name;
        EXPECT_FALSE(pak_->Contains("data/b.txt")) << c.name;
    }
    EXPECT_FALSE(pak_->MountPak("no_such.pak"));
    EXPECT_FALSE(pak_->MountPak("."));  // a folder

    // The reader still works for a good pack mounted afterwards.
    WriteAll(root_ / "good.pak", good);
    ASSERT_TRUE(pak_->MountPak("good.pak"));
    EXPECT_EQ(ReadThrough("data/b.txt"), "world");
}

// With no reader the same functions must fall through to the disk, still ignoring case. The pack
// is mounted first so that its "packed" text would show up if anything of it outlived the reader.
TEST_F(PakTest, WithoutAnInstanceTheDiskServesEverything) {
    ASSERT_TRUE(Mount("main.pak", {{"data\\a.txt", "packed"}}));
    WriteAll(root_ / "Data" / "A.txt", "loose\r\nline");
    delete pak_;
    // Cleared at once, because a failed assertion below returns early and the teardown would
    // otherwise delete the same object twice.
    pak_ = nullptr;
    ASSERT_EQ(shared_pak_interface(), nullptr);

    EXPECT_EQ(ReadThrough("data/a.txt"), "loose\r\nline");
    EXPECT_TRUE(pak_file_exists("DATA\\A.TXT"));
    EXPECT_FALSE(pak_file_exists("data/b.txt"));
    PakFile* file = pak_fopen("data\\a.txt", "rb");
    ASSERT_NE(file, nullptr);
    char line[32];
    // Unlike a read from a pack, a line read from the disk keeps its carriage return.
    EXPECT_STREQ(pak_fgets(line, sizeof line, file), "loose\r\n");
    // The next two bytes are 'l' and 'i', joined with the first as the low byte.
    EXPECT_EQ(pak_fgetwc(file), u'l' | (u'i' << 8));
    EXPECT_EQ(pak_fseek(file, -1, SEEK_END), 0);
    EXPECT_EQ(pak_fgetc(file), 'e');
    EXPECT_EQ(pak_fgetwc(file), 0xFFFF);
    EXPECT_NE(pak_feof(file), 0);
    EXPECT_EQ(pak_fclose(file), 0);

    WIN32_FIND_DATAA data;
    HANDLE search = pak_find_first_file("data/*.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "A.txt");
    EXPECT_FALSE(pak_find_next_file(search, &data));
    EXPECT_TRUE(pak_find_close(search));

    pak_ = new PakInterface;  // for the fixture's teardown
}

}  // namespace
