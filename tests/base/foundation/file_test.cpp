// Files, the fallback opener and the file stream buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/foundation/arc_formats_manager.h"
#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/open_for_writing.h"
#include "base/foundation/path.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
namespace mode = ostra::open_mode;

std::string read_some(ostra::File& file, int count) {
    std::string buffer(static_cast<std::size_t>(count), '\0');
    const int got = file.read(buffer.data(), count);
    buffer.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return buffer;
}

TEST(File, TextModeReadsTranslateLineEndsAndStopAtCtrlZ) {
    TempFolder dir;
    struct Case {
        const char* label;
        std::string bytes;
        int first_count;
        std::string first;
        std::string second;  // the next read of up to 16 bytes
    };
    const Case cases[] = {
        {"CR LF becomes LF", "a\r\nb", 16, "a\nb", ""},
        {"a read ending right after the CR", "a\r\nb", 2, "a", "\nb"},
        {"a lone CR stays", "a\rb\r", 16, "a\rb\r", ""},
        {"a CR before other text at the end of a read", "a\rb", 2, "a\r", "b"},
        {"Ctrl-Z ends the data",
         std::string("ab\x1a"
                     "cd",
                     5),
         16, "ab", ""},
        {"Ctrl-Z first",
         std::string("\x1a"
                     "cd",
                     3),
         16, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(dir / "t.txt", c.bytes);
        ostra::File file;
        ASSERT_TRUE(file.open((dir / "t.txt").c_str(), mode::in));
        EXPECT_EQ(read_some(file, c.first_count), c.first);
        EXPECT_EQ(read_some(file, 16), c.second);
    }
    // Binary mode delivers the bytes as they are.
    write_file(dir / "b.bin", std::string("a\r\n\x1a", 4));
    ostra::File binary;
    ASSERT_TRUE(binary.open((dir / "b.bin").c_str(), mode::in | mode::binary));
    EXPECT_EQ(read_some(binary, 16), std::string("a\r\n\x1a", 4));
}

TEST(File, OpenModesSeeksAndLengths) {
    TempFolder dir;
    const std::string path = dir / "m.bin";
    ostra::File file;
    EXPECT_FALSE(file.open((dir / "missing").c_str(), mode::in));
    EXPECT_FALSE(file.open(path.c_str(), mode::in | mode::app));  // not a known mode
    ASSERT_TRUE(file.open(path.c_str(), mode::out | mode::trunc | mode::binary));
    EXPECT_FALSE(file.open(path.c_str(), mode::out));  // already open
    EXPECT_EQ(file.write("hello", 5), 5);
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file.size(), 5u);
    EXPECT_EQ(file.seek(-1, 0), -1);
    EXPECT_EQ(file.seek(-6, 2), -1);
    EXPECT_EQ(file.seek(0, 7), -1);
    EXPECT_EQ(file.seek(-2, 2), 3);
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.is_open());

    // Append writes at the end; "ate" starts there; write-and-truncate empties.
    ASSERT_TRUE(file.open(path.c_str(), mode::out | mode::app | mode::binary));
    EXPECT_EQ(file.write("!", 1), 1);
    file.close();
    EXPECT_EQ(read_file(path), "hello!");
    ASSERT_TRUE(file.open(path.c_str(), mode::in | mode::out | mode::ate | mode::binary));
    EXPECT_EQ(file.seek(0, 1), 6);
    file.close();
    const char text[] = "ab\n";  // its newline takes two bytes in text mode
    ASSERT_TRUE(file.open(path.c_str(), mode::in | mode::out | mode::trunc));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.text_length(text, text + 3), 4u);
    file.close();
    ASSERT_TRUE(file.open(path.c_str(), mode::in | mode::binary));
    EXPECT_EQ(file.text_length(text, text + 3), 3u);
    EXPECT_EQ(file.write("x", 1), 0);  // the descriptor does not write
}

TEST(File, WritersExcludeEachOtherButNotReaders) {
    TempFolder dir;
    const std::string path = dir / "w.txt";
    ostra::File writer;
    ASSERT_TRUE(writer.open(path.c_str(), mode::out));
    ostra::File second;
    EXPECT_FALSE(second.open(path.c_str(), mode::out));
    char why[256];
    second.error().describe(why, sizeof why);
    EXPECT_STRNE(why, "");
    ostra::File reader;
    EXPECT_TRUE(reader.open(path.c_str(), mode::in));
    writer.close();
    EXPECT_TRUE(second.open(path.c_str(), mode::out));
}

TEST(FallbackOpener, KeepsThePreviousFileAndNumbersNamesInUse) {
    TempFolder dir;
    write_file(dir / "shop.log", "first");
    ostra::File first;
    ASSERT_TRUE(ostra::open_file(first, (dir / "shop.log").c_str(), mode::out | mode::trunc));
    EXPECT_EQ(read_file(dir / "shop.prev.log"), "first");
    EXPECT_EQ(first.path(), dir / "shop.log");

    ostra::File second;
    ASSERT_TRUE(ostra::open_file(second, (dir / "shop.log").c_str(), mode::out | mode::trunc));
    EXPECT_EQ(second.path(), dir / "shop_1.log");
    ostra::File third;
    ASSERT_TRUE(ostra::open_in_folder(third, dir.path(), "shop", ".log", mode::out | mode::trunc));
    EXPECT_EQ(third.path(), dir / "shop_2.log");
    EXPECT_EQ(read_file(dir / "shop.prev.log"), "first");

    // Reading tries only the given folder: a file elsewhere is not found.
    ostra::File reader;
    EXPECT_FALSE(ostra::open_file(reader, (dir / "sub/shop.log").c_str(), mode::in));
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    EXPECT_TRUE(ostra::open_file(reader, (dir / "SHOP.LOG").c_str(), mode::in));
}

TEST(FallbackOpener, ANameWithoutFolderForReadingLooksOnlyBesideTheProgram) {
    TempFolder dir;
    write_file(dir / "only-here.ini", "x");
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ostra::File file;
    EXPECT_FALSE(ostra::open_file(file, "only-here.ini", mode::in));
    std::filesystem::current_path(here);
}

TEST(FallbackOpener, AnUnwritableFolderFallsBackToTheProgramsFolder) {
    TempFolder dir;
    ostra::File file;
    ASSERT_TRUE(ostra::open_file(file, "/proc/ostra-nowhere/fallback-test.log", mode::out | mode::trunc));
    ostra::PathBuffer module;
    ostra::module_file_name(module);
    const std::string folder = std::filesystem::path(module.str()).parent_path().string();
    EXPECT_EQ(std::filesystem::path(file.path()).parent_path().string(), folder);
    const std::string opened = file.path();
    file.close();
    std::filesystem::remove(opened);
}

TEST(FileBuf, StreamsWriteReadPutBackAndSeek) {
    TempFolder dir;
    const std::string path = dir / "s.bin";
    {
        ostra::io::FileBuf buffer(path.c_str(), mode::out | mode::trunc | mode::binary);
        ASSERT_TRUE(buffer.is_open());
        EXPECT_STREQ(buffer.name(), path.c_str());
        std::ostream out(&buffer);
        for (int i = 0; i < 3000; ++i)
            out << "line " << i << '\n';
        EXPECT_TRUE(out.good());
    }
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(read_file(path), expected);

    ostra::io::FileBuf buffer(path.c_str(), mode::in | mode::binary);
    std::istream in(&buffer);
    EXPECT_EQ(buffer.in_avail() >= 0, true);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "line");
    EXPECT_EQ(in.tellg(), 4);
    in.seekg(-2, std::ios::cur);
    EXPECT_EQ(in.get(), 'n');
    in.seekg(static_cast<std::streamoff>(expected.size()) - 5, std::ios::beg);
    std::getline(in, word);
    EXPECT_EQ(word, "2999");
    in.clear();
    in.seekg(0, std::ios::beg);
    EXPECT_EQ(in.get(), 'l');
    EXPECT_TRUE(in.unget());
    EXPECT_EQ(in.get(), 'l');
    // Output on an input buffer fails.
    EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
    EXPECT_TRUE(buffer.close());
    EXPECT_FALSE(buffer.close());
}

TEST(FileBuf, OnePutBackBeyondTheStartOfTheInput) {
    TempFolder dir;
    const std::string path = dir / "p.txt";
    write_file(path, "xyz");
    ostra::io::FileBuf buffer;
    ASSERT_TRUE(buffer.open(path.c_str(), mode::in));
    EXPECT_EQ(buffer.sbumpc(), 'x');
    EXPECT_EQ(buffer.sputbackc('x'), 'x');
    // The start of the buffered input is reached; one more goes to the separate area.
    EXPECT_EQ(buffer.sputbackc('w'), 'w');
    EXPECT_EQ(buffer.sputbackc('v'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.sbumpc(), 'w');
    EXPECT_EQ(buffer.sbumpc(), 'x');
    EXPECT_EQ(buffer.sbumpc(), 'y');
    EXPECT_EQ(buffer.sbumpc(), 'z');
    EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
    // A text file refuses seeks by a non-zero offset.
    EXPECT_EQ(buffer.pubseekoff(1, std::ios::beg), std::streampos(-1));
    EXPECT_EQ(buffer.pubseekoff(0, std::ios::beg), std::streampos(0));
}

// A binary file held in memory that counts the calls that would be system calls on a real file.
class CountingFile : public ostra::AbstractFile {
public:
    explicit CountingFile(std::string bytes) : bytes_(std::move(bytes)) {
        set_mode_(mode::in | mode::binary);
    }
    void append(const std::string& more) { bytes_ += more; }
    int reads = 0, seeks = 0, sizes = 0;

protected:
    // Opening stands at the start, or at the end with the move to the end.
    bool do_open(const char*, int mode) override {
        at_ = (mode & mode::ate) ? bytes_.size() : 0;
        return true;
    }
    bool do_close() override { return true; }
    std::uint64_t do_size() const override {
        ++const_cast<CountingFile*>(this)->sizes;
        return bytes_.size();
    }
    bool do_flush() override { return true; }
    int do_read(void* buffer, int count) override {
        ++reads;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }
    int do_write(const void*, int) override { return 0; }
    std::int64_t do_seek(std::int64_t offset, int origin) override {
        ++seeks;
        const std::int64_t base = origin == 0   ? 0
                                  : origin == 1 ? static_cast<std::int64_t>(at_)
                                                : static_cast<std::int64_t>(bytes_.size());
        if (base + offset < 0)
            return -1;
        at_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
    const ostra::ErrorInfo& do_error() const override { return error_; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    ostra::ErrorInfo error_;
};

// Texts of every length from 1 to 299 written as counted strings, so that many of them cross
// the end of a 4 KB block.
std::vector<std::string> archived_texts(std::string& bytes) {
    std::vector<std::string> texts;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
    for (int i = 0; i < 600; ++i) {
        texts.push_back(std::string(static_cast<std::size_t>(1 + i % 299), static_cast<char>('a' + i % 26)));
        out.write_string(texts.back());
    }
    bytes = buffer.str();
    return texts;
}

// Reading an archive reads each block of the file once, in order: checking that a stored length
// fits the file neither seeks back nor reads a block again, and the file's size is asked once.
TEST(FileBuf, ArchiveReadsEachBlockOnceWithoutSeeking) {
    std::string bytes;
    const std::vector<std::string> texts = archived_texts(bytes);
    ASSERT_GT(bytes.size(), 20u * 4096);
    CountingFile file(bytes);
    ostra::io::BasicFileBuf buffer(&file, "counted");
    ostra::io::IStream in(static_cast<ostra::io::StreamBufEx*>(&buffer));
    for (const std::string& text : texts) {
        std::string back;
        in.read_string(back);
        ASSERT_TRUE(in.good());
        ASSERT_EQ(back, text);
    }
    const int blocks = static_cast<int>((bytes.size() + 4095) / 4096);
    EXPECT_EQ(file.reads, blocks);
    EXPECT_LE(file.seeks, 1);
    EXPECT_LE(file.sizes, 1);
}

// A buffer that opens its file itself, as the file stream buffer does, over a counted file.
class OpeningFileBuf : public ostra::io::BasicFileBuf {
public:
    explicit OpeningFileBuf(ostra::AbstractFile* file) : BasicFileBuf(file, "opened") {}
    bool open(int mode) { return open_file_("opened", mode); }
};

// A file just opened stands at its start, or at its end with the move to the end: opening an
// archive and reading it through asks the file for no position, and the positions reported
// are those of the file.
TEST(FileBuf, AFileJustOpenedKnowsItsPositionWithoutSeeking) {
    std::stringbuf head(std::ios::out | std::ios::binary);
    {
        ostra::io::OStream out(static_cast<std::streambuf*>(&head));
        out.write_header();
        out.write_string("first").write_string(std::string(5000, 's'));
    }
    const std::string bytes = head.str();
    CountingFile file(bytes);
    OpeningFileBuf buffer(&file);
    ASSERT_TRUE(buffer.open(mode::in | mode::binary));
    ostra::io::IStream in(static_cast<ostra::io::StreamBufEx*>(&buffer));
    in.read_header();
    std::string first, second;
    in.read_string(first).read_string(second);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, std::string(5000, 's'));
    EXPECT_EQ(in.tell(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(file.seeks, 0);

    CountingFile at_end(bytes);
    OpeningFileBuf end_buffer(&at_end);
    ASSERT_TRUE(end_buffer.open(mode::in | mode::binary | mode::ate));
    EXPECT_EQ(end_buffer.pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(bytes.size()));
    EXPECT_EQ(end_buffer.sgetc(), std::char_traits<char>::eof());

    // The same through the file stream buffer over a real file.
    TempFolder dir;
    const std::string path = dir / "opened.dat";
    write_file(path, bytes);
    for (const int extra : {0, mode::ate}) {
        ostra::io::FileBuf real(path.c_str(), mode::in | mode::binary | extra);
        const std::streampos expected(extra ? static_cast<std::streamoff>(bytes.size()) : 0);
        EXPECT_EQ(real.pubseekoff(0, std::ios::cur, std::ios::in), expected) << extra;
    }
}

// The remembered size is only a shortcut: a length beyond it asks the file again (it may have
// grown), and a length beyond the file still fails the stream as at its end.
TEST(FileBuf, LengthChecksAskAgainBeforeRefusing) {
    const std::string first(5000, 'f'), second(9000, 'g');
    std::stringbuf head(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&head));
    out.write_string(first).write_string(second);
    const std::string all = head.str();
    const std::size_t first_end = 4 + first.size();
    // The first text is longer than a block, so its length is checked against the file's size.
    CountingFile file(all.substr(0, first_end));
    ostra::io::BasicFileBuf buffer(&file, "growing");
    ostra::io::IStream in(static_cast<ostra::io::StreamBufEx*>(&buffer));
    std::string text;
    in.read_string(text);
    EXPECT_EQ(text, first);
    EXPECT_EQ(file.sizes, 1);
    file.append(all.substr(first_end));
    in.read_string(text);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(text, second);

    CountingFile cut(all.substr(0, first_end + 4 + 100));
    ostra::io::BasicFileBuf cut_buffer(&cut, "cut");
    ostra::io::IStream cut_in(static_cast<ostra::io::StreamBufEx*>(&cut_buffer));
    cut_in.read_string(text);
    cut_in.read_string(text);
    EXPECT_EQ(cut_in.state() & (ostra::io::Stream::eof | ostra::io::Stream::fail),
              ostra::io::Stream::eof | ostra::io::Stream::fail);
}

// Short texts that cross the end of a block are read without asking the file's size (a system
// call for every file read): a text the data cannot hold fails the stream as at the end of the
// file and reads as empty, as a longer one does.
TEST(FileBuf, ShortTextsAcrossBlocksAskNoSize) {
    std::stringbuf head(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&head));
    std::vector<std::string> texts;
    for (int i = 0; texts.size() < 2000; ++i)
        texts.push_back("item-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), '+'));
    for (const std::string& text : texts)
        out.write_string(text);
    const std::string all = head.str();
    for (const std::size_t cut : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        CountingFile file(all.substr(0, all.size() - cut));
        ostra::io::BasicFileBuf buffer(&file, "texts");
        ostra::io::IStream in(static_cast<ostra::io::StreamBufEx*>(&buffer));
        std::string text;
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            in.read_string(text);
            ASSERT_EQ(text, texts[i]) << i;
        }
        in.read_string(text);
        if (cut) {
            EXPECT_EQ(in.state(), ostra::io::Stream::eof | ostra::io::Stream::fail);
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(in.good());
            EXPECT_EQ(text, texts.back());
        }
        EXPECT_GT(file.reads, 2);
        EXPECT_EQ(file.sizes, 0);
    }
}

TEST(FileBuf, ReportsItsFileAndError) {
    ostra::io::FileBuf closed;
    EXPECT_FALSE(closed.is_open());
    EXPECT_STREQ(closed.name(), "");
    ASSERT_NE(closed.last_error(), nullptr);
    EXPECT_FALSE(closed.open("/nonexistent-folder/x", mode::in));
    EXPECT_STREQ(closed.name(), "/nonexistent-folder/x");
    char text[256];
    closed.last_error()->describe(text, sizeof text);
    EXPECT_STRNE(text, "");
}

TEST(ArcFormatsManager, OpensExistingFilesForBinaryReading) {
    TempFolder dir;
    write_file(dir / "a.dat", std::string("\r\n\x1a!", 4));
    std::unique_ptr<ostra::io::FileBuf> buffer(
        ostra::ArcFormatsManager::instance().open((dir / "a.dat").c_str()));
    ASSERT_NE(buffer, nullptr);
    std::istream in(buffer.get());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, std::string("\r\n\x1a!", 4));
    EXPECT_EQ(ostra::ArcFormatsManager::instance().open((dir / "missing.dat").c_str()), nullptr);
    // An archive input stream turns the missing file into a failure when its mask asks.
    ostra::io::IArcStream archive;
    try {
        archive.open((dir / "missing.dat").c_str(), 0, ostra::io::Stream::bad);
        FAIL() << "no throw";
    } catch (const ostra::io::Failure& failure) {
        EXPECT_STREQ(failure.what(), "i/o error");
    }
    EXPECT_EQ(&ostra::ArcFormatsManager::instance(), &ostra::ArcFormatsManager::instance());
}

}  // namespace

namespace {

TEST(OpenForWriting, CreatesTheFoldersFirst) {
    TempFolder dir;
    ostra::io::OFStream stream;
    ASSERT_TRUE(ostra::open_for_writing(stream, (dir / "saves/deep/profiles.dat").c_str()));
    EXPECT_TRUE(stream.close());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "saves/deep/profiles.dat"));

    // A file where a folder should be: nothing is opened.
    write_file(dir / "blocker", "");
    ostra::io::OFStream blocked;
    EXPECT_FALSE(ostra::open_for_writing(blocked, (dir / "blocker/inner/x.dat").c_str()));
    EXPECT_FALSE(blocked.is_open());
}

}  // namespace
