// Archive streams: header, primitive encodings, state and exception mask, typed values,
// versioned blocks, containers, file and archive streams.
#include "base/foundation/io_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "base/foundation/error_info.h"
#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/io_registry.h"
#include "tests/base/foundation/archive_bytes.h"
#include "tests/support/temp_folder.h"

namespace ostra::io {
namespace {

using ostra::testing::Bytes;
using ostra::testing::MemoryIn;
using ostra::testing::MemoryOut;
using ::testing::StartsWith;

// The header is the 17 characters of the class name followed by a four-byte little-endian flags
// word, 17 + 4 = 21. Readers recognise an archive by exactly these bytes, so a change here makes
// existing files unreadable as current archives.
TEST(ArchiveHeader, NewFileStartsWithTheTwentyOneHeaderBytes) {
    test_support::TempFolder folder;
    const std::string path = folder / "new.dat";
    {
        // The stream lives only in this block, so it is destroyed before the file is compared. No
        // value is written, which shows that opening with trunc alone produces the header.
        OFStream out(path.c_str(), open_mode::trunc);
        ASSERT_TRUE(out.good());
        EXPECT_EQ(out.header_length(), 21);
    }
    const std::string expected = Bytes().raw("ostra::io::Stream").raw({2, 0, 0, 0});
    EXPECT_EQ(test_support::read_file(path), expected);

    IFStream in;
    in.open(path.c_str());
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.header_length(), 21);
    // The stored word 2 comes back as the length-prefix flag, the one a legacy archive lacks.
    EXPECT_EQ(in.flags(), Stream::flag_length_prefix);
}

// A failed header probe must leave no trace: the position is back at 0, the state is good even
// when the data ended during the probe, and the bytes already looked at are still there to be read
// as values.
TEST(ArchiveHeader, WithoutHeaderTheArchiveIsReadAsLegacyFromItsFirstByte) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cases stop the probe at different points: before four bytes are there, at a mismatch in
    // the first four, inside the text (14 of 17 characters), and inside the flags word (2 of 4
    // bytes).
    const Case cases[] = {
        {"shorter than four bytes", Bytes().raw({7, 0})},
        {"other leading bytes", Bytes().u32(7).u32(8)},
        {"header text without flags word", Bytes().raw("ostra::io::Stream").raw({2, 0})},
        {"header text cut short", Bytes().raw("ostra::io::Str")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIn memory(c.bytes, true);
        EXPECT_TRUE(memory.in.good());
        EXPECT_EQ(memory.in.flags() & Stream::flag_length_prefix, 0u);
        EXPECT_EQ(memory.in.tell(), 0);
        EXPECT_EQ(memory.in.header_length(), 0);
        // Only the legacy path attaches a registry by itself; with a valid header the stream has
        // none, as the next test checks.
        EXPECT_NE(dynamic_cast<Registry1*>(memory.in.registry()), nullptr);
    }
}

// Bit 0 of the stored word is dropped and the others are kept: 3 (binary 11) becomes 2, while 6
// (binary 110) stays 6. A word of 0 still counts as a valid header, so the length is 21 and no
// legacy registry appears.
TEST(ArchiveHeader, StoredFlagsWordIsTakenWithoutItsFirstBit) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{3, 2}, {2, 2}, {0, 0}, {6, 6}};
    for (auto [stored, flags] : cases) {
        MemoryIn memory(Bytes().header(stored), true);
        EXPECT_TRUE(memory.in.good());
        EXPECT_EQ(memory.in.flags(), flags) << "stored " << stored;
        EXPECT_EQ(memory.in.header_length(), 21);
        EXPECT_EQ(memory.in.registry(), nullptr);
    }
}

// Two eight-byte members fill 16 bytes without padding, so every byte of the stored form is
// determined and can be compared.
struct Pair16 {
    double a;
    std::int64_t b;
};

// Each row pairs a writer and a reader with one literal byte string. Checking both sides against
// the literal catches a change made to writer and reader alike, which a plain round trip would
// miss.
TEST(ArchivePrimitives, EachValueHasItsExactBytesAndReadsBack) {
    struct Case {
        const char* what;
        std::function<void(OStream&)> write;
        std::string bytes;
        std::function<void(IStream&)> read_and_check;
    };
    const Case cases[] = {
        {"byte", [](OStream& o) { write_byte(o, 0xAB); }, Bytes().raw({0xAB}),
         [](IStream& i) {
             std::uint8_t v = 0;
             read_byte(i, v);
             EXPECT_EQ(v, 0xAB);
         }},
        {"int16", [](OStream& o) { write_int16(o, -2); }, Bytes().raw({0xFE, 0xFF}),
         [](IStream& i) {
             // Multi-byte integers are stored low byte first: -2 is 0xFFFE and is written as FE
             // FF.
             std::int16_t v = 0;
             read_int16(i, v);
             EXPECT_EQ(v, -2);
         }},
        {"int32", [](OStream& o) { o.write_int32(0x01020304); }, Bytes().raw({4, 3, 2, 1}),
         [](IStream& i) {
             std::int32_t v = 0;
             i.read_int32(v);
             EXPECT_EQ(v, 0x01020304);
         }},
        {"pod8 double", [](OStream& o) { write_pod8(o, 1.0); }, Bytes().raw({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
         [](IStream& i) {
             // 1.0 has the bit pattern 0x3FF0000000000000, so the six zero bytes come first and F0
             // 3F last.
             double v = 0;
             read_pod8(i, v);
             EXPECT_EQ(v, 1.0);
         }},
        {"pod16 structure",
         [](OStream& o) {
             write_pod16(o, Pair16{2.0, -1});
         },
         Bytes().raw({0, 0, 0, 0, 0, 0, 0, 0x40}).u32(0xFFFFFFFF).u32(0xFFFFFFFF),
         [](IStream& i) {
             // The members follow each other in declaration order: 2.0 is 0x4000000000000000,
             // hence the single 0x40 in the eighth byte, and -1 is eight bytes of FF.
             Pair16 v{};
             read_pod16(i, v);
             EXPECT_EQ(v.a, 2.0);
             EXPECT_EQ(v.b, -1);
         }},
        {"string", [](OStream& o) { o.write_string("abc"); }, Bytes().u32(3).raw("abc"),
         [](IStream& i) {
             std::string v;
             i.read_string(v);
             EXPECT_EQ(v, "abc");
         }},
        {"empty string", [](OStream& o) { o.write_string(""); }, Bytes().u32(0),
         [](IStream& i) {
             // The target starts non-empty so that a reader which returns early on length 0
             // without clearing it is noticed.
             std::string v = "x";
             i.read_string(v);
             EXPECT_EQ(v, "");
         }},
        {"wide string as UTF-16 units", [](OStream& o) { o.write_wstring(L"A\u20AC\U0001D11E"); },
         Bytes().u32(4).raw({0x41, 0, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD}),
         [](IStream& i) {
             // The length counts UTF-16 units, not characters or bytes. The three characters need
             // four units because U+1D11E is stored as the pair D834 DD1E, so eight bytes follow
             // the count. The reader has to join the pair again where wchar_t is 32 bits wide.
             std::wstring v;
             i.read_wstring(v);
             EXPECT_EQ(v, L"A\u20AC\U0001D11E");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryOut memory;
        c.write(memory.out);
        EXPECT_TRUE(memory.out.good());
        EXPECT_EQ(memory.bytes(), c.bytes);
        // The reader gets the expected bytes rather than the writer's output, so a writer error
        // does not hide or cause a reader error.
        MemoryIn back(c.bytes);
        c.read_and_check(back.in);
        EXPECT_TRUE(back.in.good());
        // The reader must stop exactly at the end of the value; taking too few or too many bytes
        // would shift everything stored after it.
        EXPECT_EQ(back.in.tell(), static_cast<std::int64_t>(c.bytes.size()));
    }
}

TEST(ArchivePrimitives, LengthAllOnesReadsAsEmptyTextAndConsumesFourBytes) {
    // The 5 behind the marker must stay unread: all ones stands for empty text, not for a length,
    // so only the four length bytes are consumed.
    MemoryIn memory(Bytes().u32(0xFFFFFFFF).u32(5));
    std::string text = "old";
    std::wstring wide = L"old";
    memory.in.read_string(text);
    EXPECT_TRUE(memory.in.good());
    EXPECT_EQ(text, "");
    EXPECT_EQ(memory.in.tell(), 4);

    MemoryIn wide_memory(Bytes().u32(0xFFFFFFFF));
    wide_memory.in.read_wstring(wide);
    EXPECT_TRUE(wide_memory.in.good());
    EXPECT_EQ(wide, L"");
}

TEST(ArchivePrimitives, StoredLengthBeyondTheDataFailsWithoutAllocatingIt) {
    // A length near 4 GiB with three bytes behind it: the reader must not try to make room.
    MemoryIn memory(Bytes().u32(0xFFFFFFF0).raw("abc"));
    std::string text;
    memory.in.read_string(text);
    EXPECT_EQ(memory.in.state(), Stream::eof | Stream::fail);
    EXPECT_TRUE(text.empty());

    // For wide text the length is in two-byte units, so 0x7FFFFFFF announces 0xFFFFFFFE bytes
    // while a single unit is present. The size check has to take the unit width into account.
    MemoryIn wide(Bytes().u32(0x7FFFFFFF).raw({'a', 0}));
    std::wstring wide_text;
    wide.in.read_wstring(wide_text);
    EXPECT_FALSE(wide.in);
    EXPECT_TRUE(wide_text.empty());
}

TEST(ArchiveState, AfterAFailedReadWritesAreSkippedAndReadsFailAgain) {
    // Two bytes are too few for a four-byte integer, so the read sets eof together with fail.
    MemoryIn memory(Bytes().raw({1, 2}));
    std::int32_t value = 0;
    memory.in.read_int32(value);
    EXPECT_EQ(memory.in.state(), Stream::eof | Stream::fail);
    EXPECT_FALSE(memory.in);
    std::uint8_t byte = 0;
    read_byte(memory.in, byte);
    EXPECT_EQ(memory.in.state(), Stream::eof | Stream::fail);
    // While the stream is failed, tell() gives -1 instead of a position, so a caller must check
    // for it before using the result in a seek.
    EXPECT_EQ(memory.in.tell(), -1);

    MemoryOut out;
    // eof alone, without fail, is enough to stop writing. The skipped writes add no bit of their
    // own, unlike reads, which set fail.
    out.out.set_state(Stream::eof);
    out.out.write_int32(7);
    out.out.write_string("abc");
    EXPECT_EQ(out.out.state(), Stream::eof);
    EXPECT_EQ(out.bytes(), "");

    // The skipped bit leaves the stream usable.
    MemoryOut soft;
    soft.out.set_state(Stream::skipped);
    soft.out.write_int32(7);
    EXPECT_EQ(soft.bytes(), Bytes().u32(7).str());
}

// Reading and writing differ here too: the read adds fail to bad, whereas the write leaves the
// state at bad alone.
TEST(ArchiveState, StreamWithoutBufferIsBadAndFailsEveryOperation) {
    IStream in;
    EXPECT_EQ(in.state(), Stream::bad);
    std::int32_t value = 0;
    in.read_int32(value);
    EXPECT_EQ(in.state(), Stream::bad | Stream::fail);

    OStream out;
    out.write_int32(1);
    EXPECT_EQ(out.state(), Stream::bad);

    // Without buffer and name the failure text is the detail alone.
    in.clear();
    try {
        // Setting the mask is inside the try block because exceptions() itself throws when a bit
        // in the new mask is already set.
        in.exceptions(Stream::fail);
        in.read_int32(value);
        FAIL() << "no failure thrown";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "i/o error");
    }
}

TEST(ArchiveState, ExceptionMaskDecidesWhetherReadingPastTheEndThrows) {
    MemoryIn quiet(Bytes().raw({1}));
    std::int32_t value = 0;
    // With nothing in the mask the caller learns of the failure only through the state.
    EXPECT_NO_THROW(quiet.in.read_int32(value));
    EXPECT_EQ(quiet.in.state(), Stream::eof | Stream::fail);

    MemoryIn loud(Bytes().raw({1}));
    loud.in.exceptions(Stream::fail);
    try {
        loud.in.read_int32(value);
        FAIL() << "no failure thrown";
    } catch (const Failure& failure) {
        // Only the beginning is compared, since the quoted name that follows belongs to the memory
        // buffer.
        EXPECT_THAT(failure.what(), StartsWith("i/o error ('"));
    }
    // A bit already set throws at the next change once it is in the mask.
    MemoryIn later(Bytes().raw({1}));
    later.in.read_int32(value);
    // The throw comes from exceptions() itself, with no further read: the earlier short read left
    // eof set, and the new mask now covers it.
    EXPECT_THROW(later.in.exceptions(Stream::eof), Failure);
}

// The width picks how many bytes are read, the value is sign-extended to 32 bits, and only then
// compared with the inclusive bounds. That is why the byte FF is -1, which fails for 0..2 and
// passes for -1..2.
TEST(ArchiveValues, TypedValuesAreRangeCheckedWithTheirNameInTheFailure) {
    struct Case {
        const char* what;
        std::string bytes;
        int width;
        std::int32_t minimum, maximum;
        bool ok;
        std::int32_t value;
        const char* failure;
    };
    // A failing row expects 9, the value preset below, because a rejected read must leave the
    // target untouched. The bytes 00 80 are 0x8000, so -32768 as int16; the minimum of -40000 lets
    // it through and shows the sign extension.
    const Case cases[] = {
        {"byte in range", Bytes().raw({2}), 1, 0, 2, true, 2, nullptr},
        {"byte above range", Bytes().raw({3}), 1, 0, 2, false, 9, "Invalid value while reading Mood."},
        {"byte FF is -1", Bytes().raw({0xFF}), 1, 0, 2, false, 9, "Invalid value while reading Mood."},
        {"negative byte allowed", Bytes().raw({0xFF}), 1, -1, 2, true, -1, nullptr},
        {"int16 sign-extended", Bytes().raw({0x00, 0x80}), 2, -40000, 0, true, -32768, nullptr},
        {"int32", Bytes().u32(100), 4, 0, 100, true, 100, nullptr},
        {"unsupported width", Bytes().u32(1), 3, 0, 2, false, 9,
         "Unsupported representation while reading Mood."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIn memory(c.bytes);
        ValueToRead value{9, c.minimum, c.maximum, c.width, "Mood"};
        EXPECT_EQ(read_value(memory.in, value), c.ok);
        EXPECT_EQ(value.value, c.value);
        if (c.failure) {
            // The rejected read is repeated with fail in the mask, as the text with the value's
            // name is visible only in the exception. A fresh stream and target are needed because
            // the first ones are already used up.
            MemoryIn loud(c.bytes);
            loud.in.exceptions(Stream::fail);
            ValueToRead again{9, c.minimum, c.maximum, c.width, "Mood"};
            try {
                read_value(loud.in, again);
                ADD_FAILURE() << "no failure thrown";
            } catch (const Failure& failure) {
                EXPECT_THAT(failure.what(), StartsWith(c.failure));
            }
        }
    }
    MemoryOut out;
    EXPECT_TRUE(write_value(out.out, ValueToWrite{0x1234, 2, "Mood"}));
    EXPECT_TRUE(write_value(out.out, ValueToWrite{-1, 1, "Mood"}));
    // The width cuts the value down to its low bytes: 0x1234 in two bytes is 34 12, and -1 in one
    // byte is FF.
    EXPECT_EQ(out.bytes(), Bytes().raw({0x34, 0x12, 0xFF}).str());
    // Width 8 is refused by the return value, so callers have to look at it when the mask is
    // empty.
    EXPECT_FALSE(write_value(out.out, ValueToWrite{1, 8, "Mood"}));
}

// The version error is an exception of its own type and is thrown although this test sets no
// exception mask. A quiet stream therefore still needs a handler around read_version.
TEST(ArchiveValues, NewerVersionThrowsWithBothNumbers) {
    MemoryIn memory(Bytes().u32(3));
    try {
        read_version(memory.in, 2, "grm_version");
        FAIL() << "no version error";
    } catch (const IOVersionException& error) {
        EXPECT_STREQ(error.what(),
                     "Attempt to load a newer version (3) of io-block grm_version. The maximum "
                     "supported loadable version: 2");
    }
    MemoryIn same(Bytes().u32(2));
    // The limit is inclusive: stored version 2 with maximum 2 is accepted and returned.
    EXPECT_EQ(read_version(same.in, 2, "grm_version"), 2);
    // Only the upper bound is checked, so a negative version passes.
    EXPECT_NO_THROW(check_version(-5, 0, "ws_version"));
}

TEST(ArchiveContainers, VectorCountEscapeAndEmptyVector) {
    const std::vector<std::string> texts = {"a", "bc", ""};
    const std::string body = Bytes().str("a").str("bc").str("");
    MemoryOut out;
    write_item(out.out, texts);
    EXPECT_EQ(out.bytes(), Bytes().u32(3).raw(body).str());

    // Both forms must read alike: the count directly, or the marker 0xFFFFFFFE followed by the
    // real count. The writer above uses the short form for three elements.
    const std::string forms[] = {Bytes().u32(3).raw(body), Bytes().u32(0xFFFFFFFE).u32(3).raw(body)};
    for (const std::string& bytes : forms) {
        MemoryIn in(bytes);
        // The old element must be gone afterwards, since reading replaces the contents instead of
        // appending.
        std::vector<std::string> back = {"old"};
        read_item(in.in, back);
        EXPECT_TRUE(in.in.good());
        EXPECT_EQ(back, texts);
    }
    // The 99 behind the zero count belongs to whatever comes next, so the position must stop at 4.
    MemoryIn empty(Bytes().u32(0).u32(99));
    std::list<std::int32_t> none = {1};
    read_item(empty.in, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(empty.in.tell(), 4);
}

TEST(ArchiveContainers, TruncatedDataKeepsWhatTheRulesSay) {
    // A sequence goes on appending defaults after the data ends.
    MemoryIn vector_in(Bytes().u32(3).str("first"));
    std::vector<std::string> texts;
    read_item(vector_in.in, texts);
    EXPECT_FALSE(vector_in.in);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "", ""}));

    // A keyed container stops at the first failed read.
    MemoryIn map_in(Bytes().u32(2).str("k1").str("v1").str("k2"));
    std::map<std::string, std::string> entries;
    read_string_map(map_in.in, entries);
    EXPECT_FALSE(map_in.in);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"k1", "v1"}}));

    // Repeated keys: a map keeps the value read last, a set one copy.
    MemoryIn repeated(Bytes().u32(2).str("k").str("1").str("k").str("2"));
    // The map still holds k1 from the truncated read, so the result also shows that reading
    // empties it first.
    read_string_map(repeated.in, entries);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"k", "2"}}));
    MemoryIn set_in(Bytes().u32(3).u32(5).u32(5).u32(1));
    std::set<std::int32_t> keys;
    read_item(set_in.in, keys);
    EXPECT_EQ(keys, (std::set<std::int32_t>{1, 5}));
}

// Each element type: a vector's bytes are the ones a list of the same values writes element by
// element, and they read back.
template <class T>
void expect_vector_as_list(const std::vector<T>& values) {
    MemoryOut as_vector;
    MemoryOut as_list;
    write_item(as_vector.out, values);
    write_item(as_list.out, std::list<T>(values.begin(), values.end()));
    EXPECT_EQ(as_vector.bytes(), as_list.bytes());
    MemoryIn in(as_vector.bytes());
    // Starting with one default element shows that the read replaces it, even when the stored
    // vector is empty.
    std::vector<T> back = {T{}};
    read_item(in.in, back);
    EXPECT_TRUE(in.in.good());
    EXPECT_EQ(back, values);
    EXPECT_EQ(in.in.tell(), static_cast<std::int64_t>(as_vector.bytes().size()));
}

TEST(ArchiveContainers, VectorsOfPlainValuesKeepTheElementByElementBytes) {
    expect_vector_as_list<std::int32_t>({-1, 0, 0x01020304, 7});
    // The first element equals the count escape. It stands right behind the count 2 and must be
    // taken as data.
    expect_vector_as_list<std::uint32_t>({0xFFFFFFFEu, 3});
    expect_vector_as_list<std::int64_t>({-5, 0x0102030405060708});
    expect_vector_as_list<std::uint8_t>({0, 1, 0xFF});
    // Comparing values cannot tell -0.0f from 0.0f, so the sign is guarded only by the byte
    // comparison with the list.
    expect_vector_as_list<float>({1.5f, -0.0f});
    expect_vector_as_list<double>({2.25, -1e300});
    expect_vector_as_list<std::int32_t>({});
    // Large enough, at 400,000 bytes of elements, to go through a block transfer in earnest. The
    // cast keeps the low 32 bits of each product, which gives positive and negative values with
    // all four bytes in use.
    std::vector<std::int32_t> many(100000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::int32_t>(i * 2654435761u);
    expect_vector_as_list(many);
}

// However a vector of plain values is read, a short read must leave the same elements and state as
// the list's element-by-element read. Three elements would need twelve bytes, yet six are accepted
// here, so the early count check must not insist on count times element size.
TEST(ArchiveContainers, TruncatedVectorOfPlainValuesEndsAsAListDoes) {
    // Three elements announced, six bytes of data: one whole, one half, one default.
    const std::string bytes = Bytes().u32(3).raw({1, 2, 3, 4, 5, 6});
    for (std::uint32_t mask : {0u, Stream::fail}) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        MemoryIn vector_in(bytes);
        MemoryIn list_in(bytes);
        vector_in.in.exceptions(mask);
        list_in.in.exceptions(mask);
        std::vector<std::int32_t> values;
        std::list<std::int32_t> expected;
        // The lambda turns the outcome into a bool, so the read must throw exactly when the mask
        // is set. The vector is declared outside and can be inspected after the throw.
        EXPECT_EQ(mask != 0, [&] {
            try {
                read_item(vector_in.in, values);
            } catch (const Failure&) {
                return true;
            }
            return false;
        }());
        // Whether the list read throws is left unchecked; its contents and state serve only as the
        // reference for the vector.
        try {
            read_item(list_in.in, expected);
        } catch (const Failure&) {
        }
        EXPECT_EQ(values, std::vector<std::int32_t>(expected.begin(), expected.end()));
        EXPECT_EQ(vector_in.in.state(), list_in.in.state());
        // With the mask set, the throw comes at the second element, which has already been added,
        // so two remain. Without it the loop goes on and adds the third as a default.
        EXPECT_EQ(values.size(), mask ? 2u : 3u);
        // A failed EXPECT does not end the test, so this guard keeps the indexing below within the
        // vector.
        if (values.size() >= 2) {
            EXPECT_EQ(values[0], 0x04030201);
            // The half element keeps the two bytes that arrived, 05 06, over zeros: 0x00000605.
            EXPECT_EQ(values[1], 0x0605);
        }
    }
}

TEST(ArchiveContainers, CountsTheDataCannotHoldFailBeforeAnythingIsMade) {
    // The byte sizes go beyond 32 bits: 0x40000000 elements of four bytes make 0x100000000, which
    // would wrap to 0 in 32-bit arithmetic and look as if it fitted. 0xFFFFFFFD is -3 as a signed
    // count, one below the escape value -2.
    const std::string cases[] = {
        Bytes().u32(0x7FFFFFFF).u32(1),           // two billion elements, four bytes of data
        Bytes().u32(0xFFFFFFFE).u32(0x40000000),  // the same behind the escape
        Bytes().u32(0xFFFFFFFD).u32(1),           // a negative count
    };
    for (const std::string& bytes : cases) {
        MemoryIn in(bytes);
        // The old element must be removed even though the read fails, so the caller never takes
        // stale contents for loaded ones.
        std::vector<std::int32_t> values = {1};
        read_item(in.in, values);
        EXPECT_FALSE(in.in);
        EXPECT_TRUE(values.empty());
        MemoryIn keyed(bytes);
        std::map<std::int32_t, std::int32_t> entries;
        read_item(keyed.in, entries);
        EXPECT_FALSE(keyed.in);
        EXPECT_TRUE(entries.empty());
    }
}

TEST(ArchiveFiles, OpeningAMissingFileFailsWithTheSystemTextAndThePath) {
    test_support::TempFolder folder;
    const std::string path = folder / "missing.dat";

    IArcStream quiet;
    // The last argument is the exception mask; with 0 the failed open shows up only in the state,
    // as bad together with fail.
    quiet.open(path.c_str(), 0, 0);
    EXPECT_EQ(quiet.state(), Stream::bad | Stream::fail);

    IArcStream loud;
    try {
        loud.open(path.c_str(), 0, Stream::bad | Stream::fail | Stream::skipped);
        FAIL() << "no failure thrown";
    } catch (const Failure& failure) {
        // The archive stream reports a failed open with the bare text, without path or system
        // message, unlike the file stream below.
        EXPECT_STREQ(failure.what(), "i/o error");
    }

    IFStream file;
    try {
        file.open(path.c_str(), 0, Stream::fail);
        FAIL() << "no failure thrown";
    } catch (const Failure& failure) {
        // The system's text for the missing file, then the path.
        EXPECT_THAT(failure.what(), ::testing::EndsWith(". ('" + path + "')"));
        EXPECT_THAT(failure.what(), ::testing::Not(StartsWith("i/o error")));
    }
}

// Positions must be logical ones that count bytes still held in the buffer. Areas of 1 and 3 bytes
// are smaller than the four-byte length, so even a single length is split over several refills; 0
// keeps the buffer's own default area.
TEST(ArchiveFiles, PositionsFollowEveryValueWhateverTheBufferArea) {
    test_support::TempFolder folder;
    const std::string path = folder / "positions.dat";
    for (std::size_t area : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        SCOPED_TRACE("area " + std::to_string(area));
        // Declared before the buffers that use it, so the memory outlives them and is still valid
        // when they are closed or destroyed.
        std::vector<char> storage(area ? area : 1);
        std::vector<std::int64_t> positions;
        {
            FileBuf buffer;
            if (area)
                buffer.pubsetbuf(storage.data(), static_cast<std::streamsize>(area));
            ASSERT_TRUE(buffer.open(path.c_str(), open_mode::out | open_mode::trunc | open_mode::binary));
            OStream out(static_cast<StreamBufEx*>(&buffer));
            // An OStream placed directly on a buffer writes no header here, so positions count
            // from 0.
            std::int64_t expected = 0;
            for (int i = 0; i < 40; ++i) {
                out.write_string(std::string(static_cast<std::size_t>(i % 9), 'p'));
                expected += 4 + i % 9;
                // Entry i is the end of value i and thus the start of value i + 1. Values 0 to 8
                // take 9 * 4 + 36 = 72 bytes, so value 9, an empty string, ends at 76 and value 10
                // at 81.
                positions.push_back(out.tell());
                EXPECT_EQ(positions.back(), expected);
            }
            // Going back and writing over a value leaves the rest in place.
            ASSERT_TRUE(out.seek(positions[9]));
            out.write_string("q");
            EXPECT_EQ(out.tell(), positions[10]);
            // The overwritten value may still be in the buffer when the position moves on, so the
            // seek and the close must carry it to the file. The reading loop below checks this at
            // i == 10.
            ASSERT_TRUE(out.seek(positions.back()));
            EXPECT_TRUE(buffer.close());
        }
        FileBuf buffer;
        if (area)
            buffer.pubsetbuf(storage.data(), static_cast<std::streamsize>(area));
        ASSERT_TRUE(buffer.open(path.c_str(), open_mode::in | open_mode::binary));
        IStream in(static_cast<StreamBufEx*>(&buffer));
        std::string text;
        for (int i = 0; i < 40; ++i) {
            in.read_string(text);
            EXPECT_EQ(text, std::string(static_cast<std::size_t>(i % 9), i == 10 ? 'q' : 'p'));
            EXPECT_EQ(in.tell(), positions[static_cast<std::size_t>(i)]);
        }
        // The last read ended exactly at the end of the data without going past it, so no eof bit
        // is set and seeking back works without clear().
        ASSERT_TRUE(in.seek(positions[9]));
        in.read_string(text);
        EXPECT_EQ(text, "q");
        EXPECT_EQ(in.tell(), positions[10]);
        EXPECT_TRUE(in.good());
    }
}

TEST(ArchiveFiles, ArchiveStreamReadsWhatAFileStreamWrote) {
    test_support::TempFolder folder;
    const std::string path = folder / "values.dat";
    {
        OFStream out(path.c_str(), open_mode::trunc);
        out.write_int32(42).write_string("shop");
        write_item(out, std::vector<std::int32_t>{1, 2});
        // Closing explicitly gives a result to check, which a destructor could not report.
        EXPECT_TRUE(out.close());
    }
    IArcStream in;
    // The file begins with the 21 header bytes, so the first integer is 42 only if open() has
    // already consumed them.
    in.open(path.c_str());
    std::int32_t number = 0;
    std::string text;
    std::vector<std::int32_t> values;
    in.read_int32(number).read_string(text);
    read_item(in, values);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, "shop");
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2}));
    // Reading past the end names the file.
    in.exceptions(Stream::fail);
    try {
        in.read_int32(number);
        FAIL() << "no failure thrown";
    } catch (const Failure& failure) {
        // Once the file is open, the archive stream does add its path to the failure text, in
        // contrast to a failed open.
        EXPECT_EQ(std::string(failure.what()), "i/o error ('" + path + "')");
    }
}

}  // namespace
}  // namespace ostra::io
