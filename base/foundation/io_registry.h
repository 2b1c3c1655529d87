// The numbering of one archive stream: which objects and factories were written or read, so that
// an object written twice is stored once and read back as one object.
//
// An object record is the tag 0xFFFFFF01, the object id (0 null, 1 unshared, else the object's
// key), a reserved word 0, and for a new object its factory reference, the payload length (with
// the length-prefix flag) and the payload. Keys are numbered per stream as objects are first
// written, so they never depend on memory addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/foundation/io_registry_base.h"

namespace ostra::io {

inline constexpr std::uint32_t kTagNoReserved = 0xFFFFFF00;
inline constexpr std::uint32_t kTagObject = 0xFFFFFF01;
inline constexpr std::uint32_t kTagNoReserved2 = 0xFFFFFF02;
inline constexpr std::uint32_t kIdNull = 0;
inline constexpr std::uint32_t kIdUnshared = 1;
inline constexpr std::uint32_t kMaxFactoryNameLength = 4096;

// The kind of io::Object entries and of blocks made by ostra::Allocator.
const void* object_kind() noexcept;
const void* raw_block_kind() noexcept;

class BasicRegistry : public Registry {
public:
    BasicRegistry();
    ~BasicRegistry() override;

    void reset() override;
    void clear_objects() override;
    void clear_factories() override;
    bool write_object_header(OStream& out, const void* object, std::string_view factory_name,
                             bool unshared) override;
    bool read_object_header(IStream& in, ObjectRef& ref, std::uint32_t& id) override;
    void register_object(void* object, std::uint32_t id, const void* kind) override;
    void forget_object(std::uint32_t id) override;
    std::size_t loaded_count() const noexcept override { return loaded_.size(); }
    bool skip_object_header(IStream& in) override;

    virtual bool write_factory(OStream& out, std::string_view name) = 0;
    virtual AbstractFactory* read_factory(IStream& in, bool report_missing) = 0;

    std::size_t factories_read() const noexcept { return factories_read_.size(); }

protected:
    struct Loaded {
        void* object;
        const void* kind;
    };

    // Reads a name of the given length and looks its factory up; the result, found or not, is
    // appended to the factories read.
    AbstractFactory* read_factory_name_(IStream& in, std::uint32_t length, bool report_missing);
    // The factory at id (1 based) among those read; an invalid id fails the stream.
    AbstractFactory* factory_by_id_(IStream& in, std::uint32_t id);
    // The id of a known name, or 0; enter_name_ gives a new name the next id.
    std::uint32_t known_name_(std::string_view name) const;
    void enter_name_(std::string_view name);
    // A name written for the first time: (u32 0 unless legacy) u32 length and the bytes. An
    // empty name is a programming error and throws.
    bool write_new_name_(OStream& out, std::string_view name, bool legacy);
    // Whether the stream is still good; else logs the problem.
    static bool written_ok_(OStream& out, const char* problem);
    // Reads the tag and the id (and the reserved word); false on failure.
    bool read_tag_and_id_(IStream& in, std::uint32_t& id);
    // read_object_header for any record, one word at a time (the common record takes a shorter
    // way).
    [[gnu::noinline]] bool read_header_by_words_(IStream& in, ObjectRef& ref, std::uint32_t& id);

    // Whether a non-zero factory word is the id of a factory read before (else it is the length
    // of a name that follows).
    bool factory_ids_first_ = false;
    std::unordered_map<std::uint32_t, Loaded> loaded_;
    std::vector<AbstractFactory*> factories_read_;
    std::unordered_map<const void*, std::uint32_t> written_;
    std::map<std::string, std::uint32_t, std::less<>> names_written_;
    // The name found last: a stream mostly writes runs of records of one class.
    mutable std::string last_name_;
    mutable std::uint32_t last_name_id_ = 0;
};

// The current encoding: a new name is u32 0, u32 length and the bytes; a known one its id.
class Registry2 : public BasicRegistry {
public:
    Registry2() { factory_ids_first_ = true; }
    bool write_factory(OStream& out, std::string_view name) override;
    AbstractFactory* read_factory(IStream& in, bool report_missing) override;
};

// The legacy encoding of headerless archives: a new name is u32 length and the bytes; a known
// one u32 0 and its id.
class Registry1 : public BasicRegistry {
public:
    bool write_factory(OStream& out, std::string_view name) override;
    AbstractFactory* read_factory(IStream& in, bool report_missing) override;
};

}  // namespace ostra::io
