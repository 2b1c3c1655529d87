// Shared-pointer records when reading or writing fails part way, with and without the exception
// mask: whatever a failing read made is freed exactly once (never while the stream still names
// it), and a failing write leaves the pointer's counts as they were.
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <streambuf>
#include <vector>

#include "base/foundation/error_info.h"
#include "base/foundation/factory.h"
#include "base/foundation/io_registry.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/ptr.h"
#include "tests/base/foundation/archive_bytes.h"

namespace ostra::io {
namespace {

using ostra::testing::Bytes;
using ostra::testing::MemoryIn;
using ostra::testing::MemoryOut;

// Counts its live instances, so a test sees leaks and double frees alike.
struct Counted : Object {
    static inline int live = 0;
    std::int32_t value = 0;
    Counted() { ++live; }
    explicit Counted(std::int32_t v) : value(v) { ++live; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() override { --live; }
    void write(OStream& out) const override { out.write_int32(value); }
    void read(IStream& in) override { in.read_int32(value); }
};
constexpr char kCountedName[] = "class ostra::testing::Counted";
OSTRA_REGISTER_FACTORY(Counted, kCountedName);

// The record of a new Counted (the first of its class) with the length prefix.
Bytes counted_record(std::uint32_t id, std::int32_t value) {
    return Bytes()
        .u32(0xFFFFFF01)
        .u32(id)
        .u32(0)
        .u32(0)
        .str(kCountedName)
        .u32(4)
        .u32(static_cast<std::uint32_t>(value));
}
// The head of a new counter record: tag, id, reserved word, the factory name "long".
Bytes counter_head(std::uint32_t id) {
    return Bytes().u32(0xFFFFFF01).u32(id).u32(0).u32(0).str("long");
}

// Reads one pointer of either kind; false when it stayed null. A stream failure thrown by the
// mask counts as a failed read.
bool read_one(IStream& in, bool boost_pointer, bool& threw) {
    try {
        if (boost_pointer) {
            boost::shared_ptr<Counted> pointer;
            return read_shared(in, pointer) && pointer;
        }
        Ptr<Counted> pointer;
        return read_ptr(in, pointer) && pointer;
    } catch (const Failure&) {
        threw = true;
        return false;
    }
}

TEST(ArchiveSharedPointerFailures, FailedReadsFreeWhatTheyMadeWhateverTheMask) {
    const Bytes object = counted_record(2, 5);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"data ends after the object record", object},
        {"counter record cut inside its header", Bytes().raw(object).u32(0xFFFFFF01).u32(3)},
        {"counter length missing", Bytes().raw(object).raw(counter_head(3))},
        {"counter cut short after two bytes", Bytes().raw(object).raw(counter_head(3)).u32(4).raw({0, 0})},
        {"counter names a factory id never read", Bytes().raw(object).u32(0xFFFFFF01).u32(3).u32(0).u32(7)},
        {"counter longer than its destination",
         Bytes().raw(object).raw(counter_head(3)).u32(8).u32(0).u32(0)},
        {"stored count not 0", Bytes().raw(object).raw(counter_head(3)).u32(4).u32(1)},
        {"object payload cut short",
         Bytes().u32(0xFFFFFF01).u32(2).u32(0).u32(0).str(kCountedName).u32(4).raw({5, 0})},
    };
    const std::uint32_t masks[] = {0, Stream::fail, Stream::eof, Stream::bad | Stream::eof | Stream::fail};
    for (const Case& c : cases) {
        for (std::uint32_t mask : masks) {
            for (bool boost_pointer : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.what << ", mask " << mask << (boost_pointer ? ", boost pointer" : ""));
                const int before = Counted::live;
                {
                    MemoryIn back(c.bytes);
                    back.in.exceptions(mask);
                    bool threw = false;
                    EXPECT_FALSE(read_one(back.in, boost_pointer, threw));
                    EXPECT_FALSE(back.in);
                    if (mask & Stream::fail) {
                        EXPECT_TRUE(threw);
                    } else if (!mask) {
                        EXPECT_FALSE(threw);
                    }
                }
                EXPECT_EQ(Counted::live, before);
            }
        }
    }
}

TEST(ArchiveSharedPointerFailures, ObjectOfAFailedRecordStaysValidWhileTheStreamReadsOn) {
    // The counter record fails on its factory id; after the failure the reader clears the stream
    // and meets a pointer to the same object with a new counter, then a plain reference to it.
    const std::string bytes = Bytes()
                                  .raw(counted_record(2, 42))
                                  .u32(0xFFFFFF01)
                                  .u32(3)
                                  .u32(0)
                                  .u32(7)
                                  .u32(0xFFFFFF01)
                                  .u32(2)
                                  .u32(0)
                                  .raw(counter_head(4))
                                  .u32(4)
                                  .u32(0)
                                  .u32(0xFFFFFF01)
                                  .u32(2)
                                  .u32(0);
    for (std::uint32_t mask : {0u, static_cast<std::uint32_t>(Stream::fail)}) {
        SCOPED_TRACE(::testing::Message() << "mask " << mask);
        const int before = Counted::live;
        {
            MemoryIn back(bytes);
            back.in.exceptions(mask);
            bool threw = false;
            EXPECT_FALSE(read_one(back.in, false, threw));
            back.in.clear(0);
            EXPECT_FALSE(read_one(back.in, false, threw));
            EXPECT_FALSE(back.in);
            back.in.clear(0);
            back.in.exceptions(0);
            Object* again = back.in.read_object();
            auto* counted = dynamic_cast<Counted*>(again);
            ASSERT_NE(counted, nullptr);
            EXPECT_EQ(counted->value, 42);
            EXPECT_EQ(Counted::live, before + 1);  // still the stream's until it is destroyed
        }
        EXPECT_EQ(Counted::live, before);
    }
}

// Holds a pointer, then a versioned block; a stored version above 1 makes its read throw after
// the pointer was read.
struct Holder : Object {
    Ptr<Counted> child;
    std::int32_t version = 1;
    void write(OStream& out) const override {
        write_ptr(out, child, kCountedName);
        out.write_int32(version);
    }
    void read(IStream& in) override {
        read_ptr(in, child);
        read_version(in, 1, "holder_version");
    }
};
constexpr char kHolderName[] = "class ostra::testing::Holder";
OSTRA_REGISTER_FACTORY(Holder, kHolderName);

TEST(ArchiveSharedPointerFailures, RecordsReadInsideAnObjectWhoseReadThrowsStayValid) {
    // A newer version inside the holder throws whatever the mask; the pointer it read first is
    // referenced again by the next record.
    const int before = Counted::live;
    std::string bytes;
    {
        Holder holder;
        holder.child = Ptr<Counted>(new Counted(8));
        holder.version = 9;
        MemoryOut memory;
        memory.out.write_object(&holder, kHolderName);
        write_ptr(memory.out, holder.child, kCountedName);
        bytes = memory.bytes();
    }
    ASSERT_EQ(Counted::live, before);
    for (std::uint32_t mask : {0u, static_cast<std::uint32_t>(Stream::fail)}) {
        SCOPED_TRACE(::testing::Message() << "mask " << mask);
        Ptr<Counted> again;
        {
            MemoryIn back(bytes);
            back.in.exceptions(mask);
            EXPECT_THROW(back.in.read_object(), IOVersionException);
            back.in.clear(0);
            EXPECT_TRUE(read_ptr(back.in, again));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->value, 8);
        }
        EXPECT_EQ(again->value, 8);  // the pointer read shares the object's ownership
        again.reset();
        EXPECT_EQ(Counted::live, before);
    }
}

// A reader may let a pointer go at once (a record it does not want) while the records after it
// still name its object or its counter block. Those are checked against what the stream holds,
// never read through freed memory: a pointer whose readers all let it go is gone, and a record
// naming it is refused; while a reader keeps it, the same record again shares it.
TEST(ArchiveSharedPointerFailures, RecordsNamingAPointerItsReadersLetGoAreRefused) {
    // The first record: a new object (id 2) with its counter (id 3).
    const Bytes first = Bytes().raw(counted_record(2, 42)).raw(counter_head(3)).u32(4).u32(0);
    const Bytes to_object = Bytes().u32(0xFFFFFF01).u32(2).u32(0);
    const Bytes to_counter = Bytes().u32(0xFFFFFF01).u32(3).u32(0);
    struct Case {
        const char* what;
        std::string next;  // the record after the first
        bool first_kept;   // whether the reader keeps the first pointer
        bool shared;       // whether the next record is read, sharing the first pointer
    };
    const Case cases[] = {
        {"the same object and counter again", Bytes().raw(to_object).raw(to_counter), false, false},
        {"the same object and counter again, the first kept", Bytes().raw(to_object).raw(to_counter), true,
         true},
        {"a new object with the first one's counter", Bytes().raw(counted_record(4, 43)).raw(to_counter),
         false, false},
        {"the first object with a new counter", Bytes().raw(to_object).raw(counter_head(5)).u32(4).u32(0),
         false, false},
    };
    for (const Case& c : cases) {
        for (std::uint32_t mask : {0u, static_cast<std::uint32_t>(Stream::fail)}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", mask " << mask);
            const int before = Counted::live;
            {
                MemoryIn back(Bytes().raw(first).raw(c.next));
                back.in.exceptions(mask);
                Ptr<Counted> kept;
                ASSERT_TRUE(read_ptr(back.in, kept));
                if (!c.first_kept)
                    kept.reset();
                Ptr<Counted> next;
                bool threw = false;
                try {
                    EXPECT_EQ(read_ptr(back.in, next), c.shared);
                } catch (const Failure&) {
                    threw = true;
                }
                EXPECT_EQ(static_cast<bool>(back.in), c.shared);
                EXPECT_EQ(threw, !c.shared && mask != 0);
                if (c.shared) {
                    EXPECT_EQ(next.get(), kept.get());
                    EXPECT_EQ(kept.use_count(), 2);  // the reader's two pointers
                }
            }
            EXPECT_EQ(Counted::live, before);
        }
    }
}

// An output buffer that takes at most its limit of bytes.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(std::size_t limit) : data_(limit + 1) { setp(data_.data(), data_.data() + limit); }

private:
    std::vector<char> data_;
};

TEST(ArchiveSharedPointerFailures, WriteCutAnywhereLeavesThePointerCountsAlone) {
    const int before = Counted::live;
    Ptr<Counted> pointer(new Counted(3));
    boost::shared_ptr<Counted> shared(new Counted(4));
    const auto write_both = [&](OStream& out) {
        out.set_flags(0);
        write_ptr(out, pointer, kCountedName);
        write_shared(out, shared, kCountedName);
    };
    std::size_t size = 0;
    {
        MemoryOut full;
        write_both(full.out);
        ASSERT_TRUE(full.out.good());
        size = full.bytes().size();
    }
    for (std::uint32_t mask : {0u, static_cast<std::uint32_t>(Stream::fail)}) {
        for (std::size_t limit = 0; limit < size; ++limit) {
            SCOPED_TRACE(::testing::Message() << "mask " << mask << ", " << limit << " bytes taken");
            {
                LimitedBuf buffer(limit);
                OStream out(static_cast<std::streambuf*>(&buffer));
                out.exceptions(mask);
                try {
                    write_both(out);
                } catch (const Failure&) {
                }
                EXPECT_FALSE(out);
                EXPECT_EQ(pointer.use_count(), 1);
            }
            EXPECT_EQ(shared.use_count(), 1);
        }
    }
    pointer.reset();
    shared.reset();
    EXPECT_EQ(Counted::live, before);
}

}  // namespace
}  // namespace ostra::io
