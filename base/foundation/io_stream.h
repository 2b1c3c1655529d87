// Binary archive streams: a fixed header followed by the values and object records a user writes,
// in the order written. Integers are little-endian; nothing is aligned or padded.
//
// No operation reports failure by its return value alone: the state carries it, and the
// exception mask decides whether a failure throws ostra::io::Failure. With the default mask 0
// the caller tests the stream after a sequence of reads:
//
//     ostra::io::IFStream in;
//     in.open("saves/profiles.dat");
//     std::int32_t version = 0;
//     in.read_int32(version);
//     if (!in) ...
//
// A stream reads and writes its buffer's get and put areas directly and knows positions from
// them; while it is attached, move the buffer's position through the stream (seek), not on the
// buffer itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/foundation/io_object.h"

namespace ostra {
class ErrorInfo;
class AbstractFactory;
}  // namespace ostra

namespace ostra::io {

class StreamBufEx;
class FileBuf;
class Registry;
struct ObjectRef;
namespace stream {
class BoostRegistry;
}

namespace detail {
// The standard buffer's area pointers are protected; pointers to those members, taken in a
// class derived from it, reach them on any buffer. The streams move values through the areas
// directly and leave only what does not fit to the buffer's virtual calls.
struct BufferAreas : std::streambuf {
    static constexpr char* (std::streambuf::*get_base)() const = &BufferAreas::eback;
    static constexpr char* (std::streambuf::*get_next)() const = &BufferAreas::gptr;
    static constexpr char* (std::streambuf::*get_end)() const = &BufferAreas::egptr;
    static constexpr void (std::streambuf::*get_bump)(int) = &BufferAreas::gbump;
    static constexpr char* (std::streambuf::*put_base)() const = &BufferAreas::pbase;
    static constexpr char* (std::streambuf::*put_next)() const = &BufferAreas::pptr;
    static constexpr char* (std::streambuf::*put_end)() const = &BufferAreas::epptr;
    static constexpr void (std::streambuf::*put_bump)(int) = &BufferAreas::pbump;
    // Moves in an area stay below this, so that the int of gbump and pbump holds them.
    static constexpr std::size_t max_move = std::size_t{1} << 30;
};
}  // namespace detail

// The header's first 17 bytes.
inline constexpr char kHeaderText[] = "ostra::io::Stream";
inline constexpr std::size_t kHeaderTextSize = sizeof(kHeaderText) - 1;

class Stream {
public:
    // State bits.
    static constexpr std::uint32_t bad = 1;      // the stream has no buffer
    static constexpr std::uint32_t eof = 2;      // fewer bytes transferred than asked
    static constexpr std::uint32_t fail = 4;     // the operation failed
    static constexpr std::uint32_t skipped = 8;  // soft failure: the stream stays usable
    // Flag bits (also stored in the header).
    static constexpr std::uint32_t flag_ignored = 1;
    static constexpr std::uint32_t flag_length_prefix = 2;  // object records carry lengths
    static constexpr std::uint32_t flag_no_header = 4;      // opening neither reads nor writes it

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A text hook; empty for every stream kind.
    virtual std::string text() const;
    virtual ~Stream();

    // True exactly when the fail bit is clear.
    explicit operator bool() const noexcept { return (state_ & fail) == 0; }
    bool operator!() const noexcept { return (state_ & fail) != 0; }
    // Good for further operations: no bit other than skipped.
    bool good() const noexcept { return (state_ & ~skipped) == 0; }

    std::uint32_t state() const noexcept { return state_; }
    // Adds bits to the state (bad too when there is no buffer is up to the caller), then the
    // mask test with the detail.
    void set_state(std::uint32_t bits, const ErrorInfo* detail = nullptr);
    // Replaces the state (bad is kept when there is no buffer), then the mask test.
    void clear(std::uint32_t state = 0);
    // Sets fail, and bad when there is no buffer, then the mask test with the detail.
    void set_failed(const ErrorInfo* detail = nullptr);

    std::uint32_t exceptions() const noexcept { return mask_; }
    // Sets the exception mask, then the mask test.
    void exceptions(std::uint32_t mask);

    std::uint32_t flags() const noexcept { return flags_; }
    void set_flags(std::uint32_t flags) noexcept { flags_ = flags; }

    // The descriptive name, used in failure messages only when the stream has no buffer.
    const std::string& name() const noexcept { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    std::streambuf* buffer() const noexcept { return buffer_; }
    StreamBufEx* buffer_ex() const noexcept { return buffer_ex_; }

    // The numbering of factories and objects; null until first needed.
    Registry* registry() const noexcept { return registry_; }
    // Replaces the registry (the old one is deleted when owned); the side tables go with it.
    void set_registry(Registry* registry, bool owned);
    // The registry, made (a default one the stream owns) when missing.
    Registry& ensure_registry() { return registry_ ? *registry_ : make_registry_(); }

    // The shared-owner table, created on first use.
    stream::BoostRegistry& boost_registry();

    // Two side tables for users of the stream: created on demand, destroyed with the stream.
    std::shared_ptr<void>& side_table(int index) noexcept { return side_tables_[index & 1]; }

    // Builds the failure from the detail (or "i/o error") with the stream's display name,
    // reports it and throws ostra::io::Failure.
    [[noreturn]] void throw_failure_(const ErrorInfo* detail = nullptr) const;

protected:
    Stream() noexcept;

    // Attaches the buffer and the registry (not owned): state bad without a buffer else 0,
    // mask 0, flags 2, header length 0.
    void attach_(std::streambuf* buffer, StreamBufEx* buffer_ex, Registry* registry);
    void attach_(StreamBufEx* buffer, Registry* registry);
    // The position in the read or write sequence; -1 without a buffer or with fail set.
    std::int64_t tell_(std::ios_base::openmode which);
    bool seek_(std::int64_t position, std::ios_base::openmode which);
    // Frees the side tables and the shared-owner table; clears the registry's tables.
    void reset_tables_();
    void mask_test_(const ErrorInfo* detail = nullptr);
    // Makes a default registry the stream owns.
    Registry& make_registry_();
    // Opening a file stream: begin_open_ clears the state and applies the caller's exception
    // mask (bad added without a buffer); fail_open_ fails the stream naming the path.
    void begin_open_(std::uint32_t mask);
    void fail_open_(const char* path, const ErrorInfo* error);

    // Values move through the buffer's get and put areas directly while they have room; only
    // the rest goes through the buffer's virtual calls. A mark remembers the stream position of
    // one place in an area, so that positions inside it are known without asking the buffer.
    // Every call that lets the buffer refill, flush or move its areas starts a new epoch, and
    // marks of an older epoch are no longer trusted.
    struct AreaMark {
        std::uint64_t epoch = 0;
        const char* base = nullptr;
        const char* at = nullptr;
        std::int64_t position = 0;
    };
    void new_epoch_() noexcept { ++area_epoch_; }
    // The position in the read or write sequence (tell_) and a new mark of that sequence's area
    // (the get area for reading, the put area for writing) for the positions after it.
    std::int64_t tell_marking_(std::ios_base::openmode which, AreaMark& mark);

    std::string name_;
    std::streambuf* buffer_ = nullptr;
    StreamBufEx* buffer_ex_ = nullptr;
    Registry* registry_ = nullptr;
    bool owns_registry_ = false;
    std::uint32_t state_ = bad;
    std::uint32_t mask_ = 0;
    std::uint32_t flags_ = flag_length_prefix;
    std::unique_ptr<stream::BoostRegistry> boost_registry_;
    std::shared_ptr<void> side_tables_[2];
    std::int64_t header_length_ = 0;
    std::uint64_t area_epoch_ = 1;
};

class IStream : public virtual Stream {
public:
    IStream() noexcept;
    // Over a buffer with the library's extended interface, or over a plain standard buffer.
    explicit IStream(StreamBufEx* buffer, Registry* registry = nullptr);
    explicit IStream(std::streambuf* buffer, Registry* registry = nullptr);
    ~IStream() override;

    // Attach the buffer and the registry (not owned); state bad without a buffer else 0, mask 0,
    // flags 2, header length 0.
    void init(StreamBufEx* buffer, Registry* registry = nullptr) { attach_(buffer, registry); }
    void init(std::streambuf* buffer, Registry* registry = nullptr) { attach_(buffer, nullptr, registry); }

    // Reads the archive header, or switches to the legacy layout when there is none.
    void read_header();
    // Bytes from the start of the stream to the first byte after the header.
    std::int64_t header_length() const noexcept { return header_length_; }

    IStream& read_raw(void* destination, std::size_t size) {
        if (const char* at = take_(size)) {
            std::memcpy(destination, at, size);
            return *this;
        }
        return read_raw_(destination, size);
    }
    // The same, telling how many bytes arrived (also when a short read throws).
    IStream& read_raw(void* destination, std::size_t size, std::size_t& got);
    // Up to size bytes; count receives how many were read.
    IStream& read_some(void* destination, std::size_t size, std::size_t& count);
    IStream& read_int32(std::int32_t& value) { return read_raw(&value, 4); }
    IStream& read_int32(std::uint32_t& value) { return read_raw(&value, 4); }
    // u32 length, then the bytes. A length of 0xFFFFFFFF reads as an empty text. A length the
    // remaining data cannot hold fails the stream without allocating.
    IStream& read_string(std::string& text);
    // u32 count, then that many UTF-16 code units.
    IStream& read_wstring(std::wstring& text);
    IStream& read_wstring(std::u16string& text);

    // The read position; -1 without a buffer or with the fail bit set.
    std::int64_t tell() {
        using Areas = detail::BufferAreas;
        if (buffer_ && !(state_ & fail) && mark_.epoch == area_epoch_) {
            const char* const at = (buffer_->*Areas::get_next)();
            if (at && at >= mark_.at && (buffer_->*Areas::get_base)() == mark_.base)
                return mark_.position + (at - mark_.at);
        }
        return tell_marking_(std::ios_base::in, mark_);
    }
    // Moves the read position; false when the buffer refuses (the state is not changed).
    bool seek(std::int64_t position);

    // Whether count items of at least one byte each fit in the data that remains; when not,
    // fails the stream (end of data and fail). Container readers bound stored counts by it.
    bool check_count(std::uint64_t count);

    // Object records: the object (new, or the one loaded before for a reference), or null for a
    // null record, a skipped object or a failure. New objects belong to the caller. The factory
    // given overrides the one the archive names.
    Object* read_object(AbstractFactory* factory = nullptr);
    // The same, telling whether the object is new (made by this call).
    Object* read_object(AbstractFactory* factory, bool& created);
    // Raw block records: the data, or null. Without a factory the memory comes from
    // ostra::Allocator and belongs to the caller.
    void* read_block(AbstractFactory* factory = nullptr);
    void* read_block(AbstractFactory* factory, bool& created);
    // Skips the payload of the current record by its stored length.
    bool skip_object();

private:
    // The registries read a record's fixed words in one step where the get area holds them.
    friend class BasicRegistry;

    // The rest of the get area, not consumed, and how many bytes it holds (below max_move);
    // null when the stream is not good or the area is empty.
    const char* peek_all_(std::size_t& available) noexcept {
        using Areas = detail::BufferAreas;
        if ((state_ & ~skipped) != 0 || !buffer_)
            return nullptr;
        const char* const at = (buffer_->*Areas::get_next)();
        if (!at)
            return nullptr;
        available =
            std::min(static_cast<std::size_t>((buffer_->*Areas::get_end)() - at), Areas::max_move - 1);
        return at;
    }
    // The next size bytes of the get area, not consumed; null when the stream is not good or
    // the area holds fewer.
    const char* peek_(std::size_t size) noexcept {
        std::size_t available = 0;
        const char* const at = peek_all_(available);
        return at && size <= available ? at : nullptr;
    }
    // Consumes size bytes that peek_ showed.
    void skip_peeked_(std::size_t size) noexcept {
        (buffer_->*detail::BufferAreas::get_bump)(static_cast<int>(size));
    }
    // The next size bytes of the get area, consumed; null when the stream is not good or the
    // area holds fewer.
    const char* take_(std::size_t size) noexcept {
        const char* const at = peek_(size);
        if (at)
            skip_peeked_(size);
        return at;
    }
    IStream& read_raw_(void* destination, std::size_t size);
    bool begin_read_();
    std::size_t get_(void* destination, std::size_t size);
    // Reads a record header; false when no payload follows (ref.object is then the object
    // loaded before, or null). A reference to a record of a kind the test refuses fails.
    template <class KindTest>
    bool read_record_header_(AbstractFactory* factory, ObjectRef& ref, std::uint32_t& id, KindTest accepts);
    // Reads size bytes into a growing text, a chunk at a time.
    template <class Text>
    void read_text_(Text& text, std::uint32_t count);
    // Empties the text, reads its u32 count (0xFFFFFFFF reads as empty), then the units.
    template <class Text>
    void read_counted_(Text& text);

    std::unique_ptr<Registry> legacy_registry_;
    AreaMark mark_;
};

class OStream : public virtual Stream {
public:
    OStream() noexcept;
    explicit OStream(StreamBufEx* buffer, Registry* registry = nullptr);
    explicit OStream(std::streambuf* buffer, Registry* registry = nullptr);
    ~OStream() override;

    void init(StreamBufEx* buffer, Registry* registry = nullptr) { attach_(buffer, registry); }
    void init(std::streambuf* buffer, Registry* registry = nullptr) { attach_(buffer, nullptr, registry); }

    // Writes the 17 header characters and the flags word.
    void write_header();
    std::int64_t header_length() const noexcept { return header_length_; }

    OStream& write_raw(const void* source, std::size_t size) {
        if (char* at = make_room_(size)) {
            std::memcpy(at, source, size);
            return *this;
        }
        return write_raw_(source, size);
    }
    OStream& write_int32(std::int32_t value) { return write_raw(&value, 4); }
    OStream& write_int32(std::uint32_t value) { return write_int32(static_cast<std::int32_t>(value)); }
    OStream& write_string(const std::string& text);
    OStream& write_string(const char* text, std::size_t length);
    OStream& write_wstring(const std::wstring& text);
    OStream& write_wstring(const std::u16string& text);

    std::int64_t tell() {
        using Areas = detail::BufferAreas;
        if (buffer_ && !(state_ & fail) && mark_.epoch == area_epoch_) {
            const char* const at = (buffer_->*Areas::put_next)();
            if (at && at >= mark_.at && (buffer_->*Areas::put_base)() == mark_.base)
                return mark_.position + (at - mark_.at);
        }
        return tell_marking_(std::ios_base::out, mark_);
    }
    bool seek(std::int64_t position);

    // An object record: a null record for a null object, a 12-byte reference for a shared
    // object already written to this stream, else the factory reference and the payload. The
    // name is a view, so a caller's literal or type name is not copied for each record.
    void write_object(const Object* object, std::string_view factory_name, bool unshared = false);
    // A raw block record of the bytes under the factory name.
    void write_block(const void* data, std::uint32_t length, std::string_view factory_name,
                     bool unshared = false);

private:
    // Room for size bytes in the put area, taken; null when the stream is not good or the area
    // has less.
    char* make_room_(std::size_t size) noexcept {
        using Areas = detail::BufferAreas;
        if ((state_ & ~skipped) != 0 || !buffer_)
            return nullptr;
        char* const at = (buffer_->*Areas::put_next)();
        if (!at || size > static_cast<std::size_t>((buffer_->*Areas::put_end)() - at) ||
            size >= Areas::max_move)
            return nullptr;
        (buffer_->*Areas::put_bump)(static_cast<int>(size));
        return at;
    }
    OStream& write_raw_(const void* source, std::size_t size);
    bool begin_write_();
    // The payload of an object record behind its length word.
    void write_with_length_(const Object& object);

    AreaMark mark_;
};

// Fixed-size values: little-endian integers, IEEE floats, structures of such fields.
template <class T>
concept Pod = std::is_trivially_copyable_v<T>;

IStream& read_byte(IStream& in, std::uint8_t& value);
IStream& read_byte(IStream& in, std::int8_t& value);
IStream& read_byte(IStream& in, char& value);
IStream& read_byte(IStream& in, bool& value);
IStream& read_int16(IStream& in, std::int16_t& value);
IStream& read_int16(IStream& in, std::uint16_t& value);
template <Pod T>
requires(sizeof(T) == 8) IStream& read_pod8(IStream& in, T& value) {
    return in.read_raw(&value, 8);
}
template <Pod T>
requires(sizeof(T) == 16) IStream& read_pod16(IStream& in, T& value) {
    return in.read_raw(&value, 16);
}

OStream& write_byte(OStream& out, std::uint8_t value);
OStream& write_int16(OStream& out, std::int16_t value);
template <Pod T>
requires(sizeof(T) == 8) OStream& write_pod8(OStream& out, const T& value) {
    return out.write_raw(&value, 8);
}
template <Pod T>
requires(sizeof(T) == 16) OStream& write_pod16(OStream& out, const T& value) {
    return out.write_raw(&value, 16);
}

// Typed values with a width of 1, 2 or 4 bytes; the name is the value's type name, used in
// failure texts.
struct ValueToWrite {
    std::int32_t value = 0;
    int width = 4;
    std::string name;
};
struct ValueToRead {
    std::int32_t value = 0;  // written on success only
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    int width = 4;
    std::string name;
};
// Whether the fail bit is still clear.
bool write_value(OStream& out, const ValueToWrite& value);
// Whether a valid value (minimum <= value <= maximum, signed) was stored into the record.
bool read_value(IStream& in, ValueToRead& value);

// Enumerations: one byte, range-checked on reading.
template <class E>
requires std::is_enum_v<E>
bool write_enum(OStream& out, E value, const std::string& name) {
    return write_value(out, ValueToWrite{static_cast<std::int32_t>(value), 1, name});
}
template <class E>
requires std::is_enum_v<E>
bool read_enum(IStream& in, E& value, E minimum, E maximum, const std::string& name) {
    ValueToRead record{static_cast<std::int32_t>(value), static_cast<std::int32_t>(minimum),
                       static_cast<std::int32_t>(maximum), 1, name};
    if (!read_value(in, record))
        return false;
    value = static_cast<E>(record.value);
    return true;
}

// Versioned blocks: a stored version above the supported one throws IOVersionException
// "Attempt to load a newer version (v) of io-block name. The maximum supported loadable
// version: s" (without a failure report).
void check_version(std::int32_t stored, std::int32_t supported, const char* block_name);
// Reads the version word and checks it; the version read (0 when the read failed).
std::int32_t read_version(IStream& in, std::int32_t supported, const char* block_name);

// Values inside containers: each element in its own encoding.
inline void write_item(OStream& out, const std::string& value) {
    out.write_string(value);
}
inline void write_item(OStream& out, const std::wstring& value) {
    out.write_wstring(value);
}
inline void write_item(OStream& out, std::int32_t value) {
    out.write_int32(value);
}
inline void write_item(OStream& out, std::uint32_t value) {
    out.write_int32(value);
}
inline void write_item(OStream& out, std::uint8_t value) {
    write_byte(out, value);
}
inline void write_item(OStream& out, bool value) {
    write_byte(out, value ? 1 : 0);
}
inline void write_item(OStream& out, float value) {
    out.write_raw(&value, 4);
}
inline void write_item(OStream& out, double value) {
    write_pod8(out, value);
}
inline void write_item(OStream& out, std::int64_t value) {
    write_pod8(out, value);
}
inline void read_item(IStream& in, std::string& value) {
    in.read_string(value);
}
inline void read_item(IStream& in, std::wstring& value) {
    in.read_wstring(value);
}
inline void read_item(IStream& in, std::int32_t& value) {
    in.read_int32(value);
}
inline void read_item(IStream& in, std::uint32_t& value) {
    in.read_int32(value);
}
inline void read_item(IStream& in, std::uint8_t& value) {
    read_byte(in, value);
}
inline void read_item(IStream& in, bool& value) {
    read_byte(in, value);
}
inline void read_item(IStream& in, float& value) {
    in.read_raw(&value, 4);
}
inline void read_item(IStream& in, double& value) {
    read_pod8(in, value);
}
inline void read_item(IStream& in, std::int64_t& value) {
    read_pod8(in, value);
}
template <class A, class B>
void write_item(OStream& out, const std::pair<A, B>& value) {
    write_item(out, value.first);
    write_item(out, value.second);
}
template <class A, class B>
void read_item(IStream& in, std::pair<A, B>& value) {
    read_item(in, value.first);
    read_item(in, value.second);
}

namespace detail {
// The count of a sequence (vector or list): int32, or -2 followed by the real count. False when
// the stream failed, the count is negative or the data cannot hold it.
bool read_sequence_count(IStream& in, std::uint32_t& count);
// The count of a keyed container: int32 without escape.
bool read_keyed_count(IStream& in, std::uint32_t& count);

template <class Container>
void write_container(OStream& out, const Container& items) {
    out.write_int32(static_cast<std::int32_t>(items.size()));
    for (const auto& item : items) {
        if (!out)
            break;
        write_item(out, item);
    }
}

// Appends count default elements, reading each in place; an element after a failure keeps its
// default value (the stream stays failed).
template <class Sequence>
void read_sequence(IStream& in, Sequence& items) {
    items.clear();
    std::uint32_t count = 0;
    if (!read_sequence_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        items.emplace_back();
        read_item(in, items.back());
    }
}
}  // namespace detail

namespace detail {
// Element types whose encoding is their own bytes: a vector of them moves in one block.
template <class T>
inline constexpr bool kBulkItem =
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t> ||
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, float> || std::is_same_v<T, double>;
}  // namespace detail

template <class T, class A>
void write_item(OStream& out, const std::vector<T, A>& items) {
    if constexpr (detail::kBulkItem<T>) {
        out.write_int32(static_cast<std::int32_t>(items.size()));
        if (out && !items.empty())
            out.write_raw(items.data(), items.size() * sizeof(T));
    } else {
        detail::write_container(out, items);
    }
}
template <class T, class A>
void read_item(IStream& in, std::vector<T, A>& items) {
    if constexpr (detail::kBulkItem<T>) {
        // The same result as reading element by element: the elements the data holds, a partly
        // read one, default ones after it; when a short read throws, the vector ends with the
        // element it failed on.
        items.clear();
        std::uint32_t count = 0;
        if (!detail::read_sequence_count(in, count) || count == 0)
            return;
        items.resize(count);
        std::size_t got = 0;
        try {
            in.read_raw(items.data(), items.size() * sizeof(T), got);
        } catch (...) {
            const std::size_t reached = got / sizeof(T) + 1;
            items.resize(reached < count ? reached : count);
            throw;
        }
    } else {
        detail::read_sequence(in, items);
    }
}
template <class T, class A>
void write_item(OStream& out, const std::list<T, A>& items) {
    detail::write_container(out, items);
}
template <class T, class A>
void read_item(IStream& in, std::list<T, A>& items) {
    detail::read_sequence(in, items);
}
template <class T, class C, class A>
void write_item(OStream& out, const std::set<T, C, A>& items) {
    detail::write_container(out, items);
}
// Reads up to count keys, stopping at the first failed read; a repeated key is kept once.
template <class T, class C, class A>
void read_item(IStream& in, std::set<T, C, A>& items) {
    items.clear();
    std::uint32_t count = 0;
    if (!detail::read_keyed_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        T key{};
        read_item(in, key);
        if (!in)
            return;
        items.insert(std::move(key));
    }
}
template <class K, class V, class C, class A>
void write_item(OStream& out, const std::map<K, V, C, A>& items) {
    detail::write_container(out, items);
}
// Reads up to count entries (key, then value), stopping at the first failed read; a key read
// twice keeps the value read last.
template <class K, class V, class C, class A>
void read_item(IStream& in, std::map<K, V, C, A>& items) {
    items.clear();
    std::uint32_t count = 0;
    if (!detail::read_keyed_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        K key{};
        read_item(in, key);
        if (!in)
            return;
        V value{};
        read_item(in, value);
        if (!in)
            return;
        items[std::move(key)] = std::move(value);
    }
}

void read_string_map(IStream& in, std::map<std::string, std::string>& items);

// File streams: each owns a file stream buffer.
class FStreamMixin {
public:
    FStreamMixin();
    ~FStreamMixin();
    FileBuf& file_buffer() noexcept { return *file_buffer_; }

protected:
    std::unique_ptr<FileBuf> file_buffer_;
};

// The open-mode bits of ostra/file.h: 1 read, 2 write, 4 at end, 8 append, 16 truncate, 32 binary.
class IFStream : public IStream, public FStreamMixin {
public:
    IFStream();
    ~IFStream() override;
    // Opens the file for binary reading and reads the header (unless the no-header flag is
    // set). A failed open sets fail and carries the system error and the path.
    void open(const char* path, int mode = 0, std::uint32_t mask = 0);
    void open(const std::string& path, int mode = 0, std::uint32_t mask = 0) {
        open(path.c_str(), mode, mask);
    }
    bool is_open() const;
    void close();
};

class OFStream : public OStream, public FStreamMixin {
public:
    OFStream();
    OFStream(const char* path, int mode = 0, std::uint32_t mask = 0);
    ~OFStream() override;
    // Opens the file for binary writing with the mode's further bits (add truncate, 16, to
    // replace a longer file) and writes the header (unless the no-header flag is set).
    void open(const char* path, int mode = 0, std::uint32_t mask = 0);
    void open(const std::string& path, int mode = 0, std::uint32_t mask = 0) {
        open(path.c_str(), mode, mask);
    }
    bool is_open() const;
    // Flushes and closes; false when either failed (and the stream fails).
    bool close();
};

class ArcStreamMixin {
public:
    ArcStreamMixin();
    ~ArcStreamMixin();

protected:
    std::unique_ptr<FileBuf> arc_buffer_;
};

// Reads an archive through the archive formats manager.
class IArcStream : public IStream, public ArcStreamMixin {
public:
    IArcStream();
    ~IArcStream() override;
    void open(const char* path, int mode = 0, std::uint32_t mask = 0);
    void open(const std::string& path, int mode = 0, std::uint32_t mask = 0) {
        open(path.c_str(), mode, mask);
    }
};

}  // namespace ostra::io
