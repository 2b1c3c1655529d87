// Object records, factory references in both encodings, shared objects and pointers, skipped
// objects, raw blocks and the older record layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include "base/foundation/allocator.h"
#include "base/foundation/error_info.h"
#include "base/foundation/factory.h"
#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/io_registry.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/ptr.h"
#include "tests/base/foundation/archive_bytes.h"
#include "tests/support/temp_folder.h"

namespace ostra::io {
namespace {

using ostra::testing::Bytes;
using ostra::testing::kNoteName;
using ostra::testing::MemoryIn;
using ostra::testing::MemoryOut;
using ostra::testing::Note;
using ::testing::StartsWith;

// Reading finds the class through the name stored in the record, so writer and registration must
// use the same string. A name without a factory is skipped and yields a null object.
OSTRA_REGISTER_FACTORY(Note, kNoteName);

// Writes 8 bytes but reads only 4: its records do not match their lengths.
struct ShortReader : Object {
    void write(OStream& out) const override { out.write_int32(1).write_int32(2); }
    void read(IStream& in) override {
        std::int32_t v = 0;
        in.read_int32(v);
    }
};
OSTRA_REGISTER_FACTORY(ShortReader, "class ostra::testing::ShortReader");

// The full record of a new Note with the length prefix.
Bytes note_record(std::uint32_t id, const Note& note, bool first_of_class, std::uint32_t class_id = 1) {
    // The payload is built first because its size goes in front of it. For Note(7, "tea") that is
    // 4 bytes of value, 4 of text length and 3 of text: 11.
    Bytes payload;
    payload.u32(static_cast<std::uint32_t>(note.value)).str(note.text);
    Bytes record;
    // Tag, object id and reserved word. Id 0 stands for null and 1 for an unshared object, so
    // shared objects are numbered from 2.
    record.u32(0xFFFFFF01).u32(id).u32(0);
    // A class is named once per archive: a zero word and the name the first time, then its number.
    // Classes count from 1, separately from object ids.
    if (first_of_class)
        record.u32(0).str(kNoteName);
    else
        record.u32(class_id);
    // The length covers the payload alone, not the header or the class reference, so a reader that
    // has read it can jump straight to the next record.
    return record.u32(static_cast<std::uint32_t>(payload.str().size())).raw(payload);
}

TEST(ArchiveRecords, SharedObjectWrittenTwiceIsOneRecordAndATwelveByteReference) {
    Note note(7, "tea");
    MemoryOut memory;
    memory.out.write_object(&note, kNoteName);
    memory.out.write_object(&note, kNoteName);
    memory.out.write_object(nullptr, kNoteName);
    // The first shared object gets id 2. The second write finds the note already numbered and
    // stops after the reserved word, without class, length or payload: three words, 12 bytes. Null
    // has the same short form with id 0.
    const std::string expected = Bytes()
                                     .raw(note_record(2, note, true))
                                     .u32(0xFFFFFF01)
                                     .u32(2)
                                     .u32(0)  // the reference
                                     .u32(0xFFFFFF01)
                                     .u32(0)
                                     .u32(0);  // the null object
    EXPECT_EQ(memory.bytes(), expected);

    MemoryIn back(expected);
    Object* first = back.in.read_object();
    Object* second = back.in.read_object();
    Object* null = back.in.read_object();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(null, nullptr);
    EXPECT_TRUE(back.in.good());
    auto* read = dynamic_cast<Note*>(first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 7);
    EXPECT_EQ(read->text, "tea");
    // The caller owns what read_object returns. Both reads gave the same address, so it is deleted
    // once; a smart pointer for each would free it twice.
    delete first;
}

TEST(ArchiveRecords, UnsharedObjectsAreWrittenInFullAndReadAsDistinctObjects) {
    Note note(1, "a");
    MemoryOut memory;
    memory.out.write_object(&note, kNoteName, true);
    memory.out.write_object(&note, kNoteName, true);
    // Both records carry id 1, so neither can be referred to later. The class is still shared
    // between them: the second record gives class number 1 in place of the name.
    const std::string expected = Bytes().raw(note_record(1, note, true)).raw(note_record(1, note, false, 1));
    EXPECT_EQ(memory.bytes(), expected);

    // Each unshared record makes its own object, so here each result can have its own unique_ptr.
    MemoryIn back(expected);
    std::unique_ptr<Object> first(back.in.read_object());
    std::unique_ptr<Object> second(back.in.read_object());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

// Notes written as unshared records inside one record of its own: nested lengths.
struct Shelf : Object {
    std::vector<Note> notes;
    void write(OStream& out) const override {
        out.write_int32(static_cast<std::int32_t>(notes.size()));
        for (const Note& note : notes)
            out.write_object(&note, kNoteName, true);
    }
    void read(IStream& in) override {
        std::int32_t count = 0;
        in.read_int32(count);
        // Testing the stream as well as the count ends the loop at the first failure, even if a
        // damaged count asks for many more notes.
        for (std::int32_t i = 0; i < count && in; ++i) {
            std::unique_ptr<Object> object(in.read_object());
            // The cast gives null for a null or skipped record as well as for another class. Such
            // records are dropped, so notes can end up shorter than the stored count.
            if (auto* note = dynamic_cast<Note*>(object.get()))
                notes.push_back(*note);
        }
    }
};
constexpr char kShelfName[] = "class ostra::testing::Shelf";
OSTRA_REGISTER_FACTORY(Shelf, kShelfName);

// A file buffer with an area of the given size (0: the default area).
std::unique_ptr<FileBuf> file_buffer(const std::string& path, int mode, std::size_t area,
                                     std::vector<char>& storage) {
    // The area lies in the caller's vector, which must outlive the buffer and stay unchanged while
    // the buffer is in use. A failed open is reported as a test failure, but the buffer is
    // returned all the same.
    auto buffer = std::make_unique<FileBuf>();
    if (area > 0) {
        storage.assign(area, 0);
        buffer->pubsetbuf(storage.data(), static_cast<std::streamsize>(area));
    }
    EXPECT_TRUE(buffer->open(path.c_str(), mode));
    return buffer;
}

// A record's length is known only after its payload is written, so the writer has to go back and
// fill it in. With a tiny area the length word may already have left memory by then, or may lie
// across two areas. The outer record and the twelve inner ones must still come out byte for byte
// as in memory.
TEST(ArchiveRecords, LengthsAreTheSameWhereverARecordMeetsTheEndOfTheBufferArea) {
    Shelf shelf;
    // Text lengths run from 0 to 33 in steps of 3, so the inner payloads take 8 to 41 bytes and
    // their length words fall at shifting offsets within an area.
    for (int i = 0; i < 12; ++i)
        shelf.notes.emplace_back(i, std::string(static_cast<std::size_t>(i) * 3, 'a' + i));
    Bytes payload;
    payload.u32(static_cast<std::uint32_t>(shelf.notes.size()));
    // The shelf's class reference comes before its payload and takes number 1. Note is therefore
    // class 2, named in the first inner record and given by number in the other eleven.
    for (std::size_t i = 0; i < shelf.notes.size(); ++i)
        payload.raw(note_record(1, shelf.notes[i], i == 0, 2));
    const std::string expected = Bytes()
                                     .header()
                                     .u32(0xFFFFFF01)
                                     .u32(1)
                                     .u32(0)
                                     .u32(0)
                                     .str(kShelfName)
                                     .u32(static_cast<std::uint32_t>(payload.str().size()))
                                     .raw(payload)
                                     .u32(7);

    // The trailing 7 shows that writing goes on at the end of the archive after the lengths have
    // been filled in, not at the place of the last one.
    MemoryOut memory;
    memory.out.write_header();
    memory.out.write_object(&shelf, kShelfName, true);
    memory.out.write_int32(7);
    EXPECT_EQ(memory.bytes(), expected);

    test_support::TempFolder folder;
    const std::string path = folder / "shelf.dat";
    // 0 keeps the default area. With 1, each four-byte word crosses area boundaries; 5 and 13 are
    // not multiples of four, so the boundaries drift through the words; 64 holds several fields at
    // once.
    for (std::size_t area :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{13}, std::size_t{64}}) {
        SCOPED_TRACE("area " + std::to_string(area));
        std::vector<char> storage;
        {
            auto buffer =
                file_buffer(path, open_mode::out | open_mode::trunc | open_mode::binary, area, storage);
            // The stream is declared after its buffer and so is destroyed before it. The enclosing
            // block ends both before the same storage is handed to the reading buffer.
            OStream out(static_cast<StreamBufEx*>(buffer.get()));
            out.write_header();
            out.write_object(&shelf, kShelfName, true);
            out.write_int32(7);
            EXPECT_TRUE(out.good());
            EXPECT_EQ(out.tell(), static_cast<std::int64_t>(expected.size()));
            // Closing comes before the comparison below because bytes may still wait in the area,
            // and the file is complete only once they are written out.
            EXPECT_TRUE(buffer->close());
        }
        EXPECT_EQ(test_support::read_file(path), expected);

        auto buffer = file_buffer(path, open_mode::in | open_mode::binary, area, storage);
        IStream in(static_cast<StreamBufEx*>(buffer.get()));
        in.read_header();
        std::unique_ptr<Object> object(in.read_object());
        std::int32_t tail = 0;
        // Reading 7 here proves that the shelf's read stopped exactly at the end of its record;
        // one byte more or less would garble this value.
        in.read_int32(tail);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(tail, 7);
        EXPECT_EQ(in.tell(), static_cast<std::int64_t>(expected.size()));
        auto* back = dynamic_cast<Shelf*>(object.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->notes.size(), shelf.notes.size());
        for (std::size_t i = 0; i < shelf.notes.size(); ++i) {
            EXPECT_EQ(back->notes[i].value, shelf.notes[i].value);
            EXPECT_EQ(back->notes[i].text, shelf.notes[i].text);
        }
    }
}

// A put area of fixed size over a buffer that cannot tell its position.
struct UnseekableArea : std::streambuf {
    char bytes[256] = {};
    // Only the put area is set. The seek functions inherited from std::streambuf report failure,
    // so the writer can't learn where a length word lies, and output beyond 256 bytes is refused.
    UnseekableArea() { setp(bytes, bytes + sizeof bytes); }
    std::string written() const { return std::string(bytes, static_cast<std::size_t>(pptr() - pbase())); }
};

TEST(ArchiveRecords, WithoutPositionsTheLengthStaysUnknownAndTheStreamSaysSo) {
    UnseekableArea area;
    OStream out(static_cast<std::streambuf*>(&area));
    const Note note(3, "xy");
    out.write_object(&note, kNoteName, true);
    // The skipped state is not a failure: the stream still tests true and the payload is written.
    // A caller who cares about the missing length has to look at state().
    EXPECT_TRUE(out);
    EXPECT_EQ(out.state(), Stream::skipped);
    // 0xFFFFFFFF in the length position marks the length as unknown; the payload, value 3 and then
    // the text, follows as usual.
    const std::string expected =
        Bytes().u32(0xFFFFFF01).u32(1).u32(0).u32(0).str(kNoteName).u32(0xFFFFFFFF).u32(3).str("xy");
    EXPECT_EQ(area.written(), expected);
}

TEST(ArchiveRecords, LegacyReferencesAreNameLengthFirstAndZeroBeforeAnId) {
    Note a(1, "x"), b(2, "y");
    // The registry is declared before the stream that uses it, so it is destroyed after it.
    Registry1 legacy;
    MemoryOut memory;
    memory.out.init(static_cast<std::streambuf*>(&memory.buffer), &legacy);
    // With the flags at 0 no length is written, so each payload directly follows its class
    // reference.
    memory.out.set_flags(0);
    memory.out.write_object(&a, kNoteName);
    memory.out.write_object(&b, kNoteName);
    // In this encoding a nonzero first word is the length of a class name that follows, which
    // leaves zero free to announce a class number. The first note gives length and name, the
    // second 0 and then 1. The newer encoding puts the zero before the name and writes a number on
    // its own.
    const std::string expected = Bytes()
                                     .u32(0xFFFFFF01)
                                     .u32(2)
                                     .u32(0)
                                     .str(kNoteName)
                                     .u32(1)
                                     .str("x")
                                     .u32(0xFFFFFF01)
                                     .u32(3)
                                     .u32(0)
                                     .u32(0)
                                     .u32(1)
                                     .u32(2)
                                     .str("y");
    EXPECT_EQ(memory.bytes(), expected);

    // A headerless archive is read with these references.
    MemoryIn back(expected, true);
    std::unique_ptr<Object> first(back.in.read_object());
    std::unique_ptr<Object> second(back.in.read_object());
    EXPECT_TRUE(back.in.good());
    ASSERT_TRUE(first && second);
    // Casting to a reference throws std::bad_cast if the object is of another class, so a wrong
    // type can't go unnoticed.
    EXPECT_EQ(dynamic_cast<Note&>(*second).text, "y");
}

TEST(ArchiveRecords, OlderRecordLayoutWithoutTagIsRead) {
    Note note(3, "old");
    // No tag and no reserved word: the first word is the id.
    const std::string bytes = Bytes().u32(1).u32(0).str(kNoteName).u32(11).u32(3).str("old");
    // The first word is 1, not one of the tag values, so it is taken as the id of an unshared
    // object. The length 11 is 4 bytes of value, 4 of text length and 3 of text.
    MemoryIn back(bytes);
    std::unique_ptr<Object> object(back.in.read_object());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dynamic_cast<Note&>(*object).text, "old");
    // Tags 0xFFFFFF00 and 0xFFFFFF02 carry no reserved word.
    for (std::uint32_t tag : {0xFFFFFF00u, 0xFFFFFF02u}) {
        // A reader that expected a reserved word here would swallow the 1 and take the following 0
        // as the id. It would return null, which the check below catches.
        MemoryIn tagged(Bytes().u32(tag).u32(1).u32(0).str(kNoteName).u32(11).u32(3).str("old"));
        std::unique_ptr<Object> read(tagged.in.read_object());
        EXPECT_NE(read, nullptr);
        EXPECT_TRUE(tagged.in.good());
    }
}

TEST(ArchiveRecords, UnknownFactoryIsSkippedAndTheStreamStaysUsable) {
    // Object 5 belongs to a class without a factory. Its length of 4 lets the reader step over the
    // word 99 and land on the next tag.
    const std::string unknown =
        Bytes().u32(0xFFFFFF01).u32(5).u32(0).u32(0).str("class ostra::Unknown").u32(4).u32(99);
    Note note(4, "next");
    const std::string bytes = Bytes()
                                  .raw(unknown)
                                  .raw(note_record(6, note, true, 0).str())
                                  .u32(0xFFFFFF01)
                                  .u32(5)
                                  .u32(0);  // a reference to the skipped one
    MemoryIn back(bytes);
    EXPECT_EQ(back.in.read_object(), nullptr);
    EXPECT_EQ(back.in.state(), Stream::skipped);
    std::unique_ptr<Object> next(back.in.read_object());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(dynamic_cast<Note&>(*next).text, "next");
    // The id of a skipped object stays known: a later reference to 5 gives null and the skipped
    // state again, not a failure for an unknown id.
    EXPECT_EQ(back.in.read_object(), nullptr);
    EXPECT_EQ(back.in.state(), Stream::skipped);

    // Without lengths the record cannot be skipped.
    MemoryIn unskippable(Bytes().u32(0xFFFFFF01).u32(5).u32(0).u32(0).str("class ostra::Unknown").u32(99));
    // The flags must match how the archive was written. Now 99 is payload of unknown extent, so
    // there is no way to find the next record and the stream has to fail.
    unskippable.in.set_flags(0);
    EXPECT_EQ(unskippable.in.read_object(), nullptr);
    EXPECT_FALSE(unskippable.in);
}

TEST(ArchiveRecords, BadFactoryReferencesFailTheStream) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* failure;  // null: the stream stays good (or skipped)
    };
    const std::string long_name(4096, 'n');
    // A name may have 1 to 4096 characters. The 4096 case passes that check, but no such factory
    // exists, so its empty payload is skipped: null is returned and the stream stays usable. A
    // class number must not exceed the count of classes read so far, which is 0 here.
    const Case cases[] = {
        {"name length 0", Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(0),
         "Invalid factory name length (0)."},
        {"name length 4097", Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).u32(4097),
         "Invalid factory name length (4097)."},
        {"name length 4096", Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).str(long_name).u32(0), nullptr},
        {"id above the factories read", Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(1).u32(0),
         "Invalid factory id (1) while loading object. There are 0 factories loaded at this time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each bad record is read twice: without a mask, where the failure shows only in the
        // stream state, and with fail in the mask, where it is thrown and its message can be
        // checked.
        MemoryIn quiet(c.bytes);
        EXPECT_EQ(quiet.in.read_object(), nullptr);
        EXPECT_EQ(static_cast<bool>(quiet.in), c.failure == nullptr);
        if (!c.failure)
            continue;
        MemoryIn loud(c.bytes);
        loud.in.exceptions(Stream::fail);
        try {
            loud.in.read_object();
            ADD_FAILURE() << "no failure thrown";
        } catch (const Failure& failure) {
            EXPECT_THAT(failure.what(), StartsWith(c.failure));
        }
    }
}

TEST(ArchiveRecords, PayloadNotMatchingItsLengthFailsTheStream) {
    ShortReader object;
    MemoryOut memory;
    memory.out.write_object(&object, "class ostra::testing::ShortReader");
    MemoryIn back(memory.bytes());
    // The record says 8 bytes and read() takes 4. The object is returned although the stream has
    // failed, so a caller must free it even after an error.
    std::unique_ptr<Object> read(back.in.read_object());
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(back.in.state(), Stream::bad | Stream::fail);
}

TEST(ArchiveRecords, RawBlocksRoundTripAndNeverOverrunTheirDestination) {
    const char data[] = "block";
    MemoryOut memory;
    memory.out.write_block(data, 5, "raw");
    memory.out.write_block(data, 5, "raw");
    // The third argument is stored where a class name goes. str("block") supplies both the length
    // word 5 and the five bytes. The second write of the same address becomes a reference to id 2.
    EXPECT_EQ(memory.bytes(), Bytes()
                                  .u32(0xFFFFFF01)
                                  .u32(2)
                                  .u32(0)
                                  .u32(0)
                                  .str("raw")
                                  .str("block")
                                  .u32(0xFFFFFF01)
                                  .u32(2)
                                  .u32(0)
                                  .str());
    MemoryIn back(memory.bytes());
    void* first = back.in.read_block();
    void* second = back.in.read_block();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(static_cast<char*>(first), 5), "block");
    // An object read where the block was loaded is refused.
    MemoryIn mixed(memory.bytes());
    void* block = mixed.in.read_block();
    // The second record refers to id 2, which the stream holds as plain bytes. Handing that
    // address out as an Object would let callers use a virtual table that isn't there.
    EXPECT_EQ(mixed.in.read_object(), nullptr);
    EXPECT_FALSE(mixed.in);
    // Blocks are released through Allocator, not delete. first and second are one address, so one
    // call covers both, while block comes from another stream and needs its own.
    Allocator::free(first);
    Allocator::free(block);

    // Five bytes into a destination of four: refused.
    Factory<std::int32_t>& int_factory = Factory<std::int32_t>::instance("int");
    MemoryIn overrun(memory.bytes());
    EXPECT_EQ(overrun.in.read_block(&int_factory), nullptr);
    EXPECT_FALSE(overrun.in);
}

TEST(ArchiveSharedPointers, PointerWrittenTwiceReadsBackSharingOneCounter) {
    Ptr<Note> note(new Note(5, "shared"));
    Ptr<Note> copy = note;
    MemoryOut memory;
    // Each pointer is written as two records, the object and then its counter. On the second write
    // both are already numbered and shrink to references; an empty pointer gives two null
    // references.
    write_ptr(memory.out, note, kNoteName);
    write_ptr(memory.out, copy, kNoteName);
    write_ptr(memory.out, Ptr<Note>(), kNoteName);
    EXPECT_EQ(note.use_count(), 2);  // restored after being written as 0
    // The counter is stored as a four-byte "long" of value 0, not as the live count of 2. Each
    // pointer read adds itself, so the count ends up matching the reader's own pointers.
    const std::string counter = Bytes().u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("long").u32(4).u32(0);
    const std::string expected = Bytes()
                                     .raw(note_record(2, *note, true))
                                     .raw(counter)
                                     .u32(0xFFFFFF01)
                                     .u32(2)
                                     .u32(0)
                                     .u32(0xFFFFFF01)
                                     .u32(3)
                                     .u32(0)
                                     .u32(0xFFFFFF01)
                                     .u32(0)
                                     .u32(0)
                                     .u32(0xFFFFFF01)
                                     .u32(0)
                                     .u32(0);
    EXPECT_EQ(memory.bytes(), expected);

    MemoryIn back(expected);
    Ptr<Note> a, b, null;
    EXPECT_TRUE(read_ptr(back.in, a));
    EXPECT_TRUE(read_ptr(back.in, b));
    // False here means that the pointer is null, not that reading failed. The stream state tells
    // the two apart.
    EXPECT_FALSE(read_ptr(back.in, null));
    EXPECT_TRUE(back.in.good());
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    // Equal addresses are not enough: with a counter each, a and b would both delete the note. One
    // counter, raised from 0 by the two reads, gives the count of 2.
    EXPECT_EQ(a.refs(), b.refs());
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a->text, "shared");
    EXPECT_FALSE(null);
}

TEST(ArchiveSharedPointers, BoostPointersShareOneCounterIdentity) {
    boost::shared_ptr<Note> note(new Note(9, "boost"));
    MemoryOut memory;
    write_shared(memory.out, note, kNoteName);
    write_shared(memory.out, note, kNoteName);
    MemoryIn back(memory.bytes());
    boost::shared_ptr<Note> a, b;
    EXPECT_TRUE(read_shared(back.in, a));
    EXPECT_TRUE(read_shared(back.in, b));
    EXPECT_TRUE(back.in.good());
    ASSERT_TRUE(a);
    // This compares addresses only. If a and b owned the note separately, it would be deleted
    // twice when they leave scope.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->value, 9);
}

TEST(ArchiveSharedPointers, InconsistentCounterRecordsFailInsteadOfSharingOwnership) {
    Note note(1, "n");
    const std::string object = note_record(2, note, true);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case starts with a sound object record of id 2. A bad count, a cut counter or an
    // overlong one fails the first read. The two mixed pairs fail the second: object 4 claims
    // counter 3, which belongs to object 2, or object 2 comes with a new counter 5.
    const Case cases[] = {
        {"stored count not 0",
         Bytes().raw(object).u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("long").u32(4).u32(1)},
        {"new object with a counter it does not own", Bytes()
                                                          .raw(object)
                                                          .u32(0xFFFFFF01)
                                                          .u32(3)
                                                          .u32(0)
                                                          .u32(0)
                                                          .str("long")
                                                          .u32(4)
                                                          .u32(0)
                                                          .raw(note_record(4, note, false))
                                                          .u32(0xFFFFFF01)
                                                          .u32(3)
                                                          .u32(0)},
        {"object read before with a new counter", Bytes()
                                                      .raw(object)
                                                      .u32(0xFFFFFF01)
                                                      .u32(3)
                                                      .u32(0)
                                                      .u32(0)
                                                      .str("long")
                                                      .u32(4)
                                                      .u32(0)
                                                      .u32(0xFFFFFF01)
                                                      .u32(2)
                                                      .u32(0)
                                                      .u32(0xFFFFFF01)
                                                      .u32(5)
                                                      .u32(0)
                                                      .u32(2)
                                                      .u32(4)
                                                      .u32(0)},
        {"counter cut short after two bytes",
         Bytes().raw(object).u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("long").u32(4).raw({0, 0x2D})},
        {"counter longer than its destination",
         Bytes().raw(object).u32(0xFFFFFF01).u32(3).u32(0).u32(0).str("long").u32(8).u32(0).u32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIn back(c.bytes);
        // Both pointers are declared after the stream, so they are released while it still exists.
        Ptr<Note> first, second;
        read_ptr(back.in, first);
        if (back.in)
            read_ptr(back.in, second);
        EXPECT_FALSE(back.in);
        // A refused pair may leave a pointer null, but two set pointers must share one counter.
        // Anything else would mean two owners for one object.
        EXPECT_TRUE(!first || !second || first.refs() == second.refs());
    }
}

}  // namespace
}  // namespace ostra::io
