/*
 * Turns a symbol and the address of its value into readable text for a call-stack line, even when
 * the memory behind it is damaged. The TypeAndValue constructor does the work: read_type builds
 * the description and counts the pointer levels, read_final_type finds the type behind them, and
 * collect follows the pointers and appends what it finds to values. Type questions go to the
 * SymbolSource. The described memory is read through read_memory, which reports a bad address as
 * false instead of faulting, and such failures become marker texts like "<bad ptr>".
 */
#include "base/foundation/typed_value.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/text.h"

namespace ostra {

SymbolSource::~SymbolSource() = default;

// The shared source is built on the first call and lives until the program ends, so the reference
// may be kept.
const UntypedSymbolSource& UntypedSymbolSource::instance() {
    static const UntypedSymbolSource source;
    return source;
}

// Compared as a whole with the type name from the symbol source, both as a table key and in
// user_type_value, so every space counts.
const char* const kStandardStringTypeName =
    "_STL::basic_string<char,_STL::char_traits<char>,_STL::allocator<char> >";

// Overwrites entries already stored under these names. The short names affect the description
// alone, since user_type_value goes by the full name.
void add_default_type_names(TypeNameTable& table) {
    table[kStandardStringTypeName] = "string";
    table["ostra::math::Vector3<float>"] = "Vector3F";
    table["ostra::math::Vector3<int>"] = "Vector3I";
    table["ostra::math::Point3<float>"] = "Point3F";
    table["ostra::math::Point3<int>"] = "Point3I";
}

// Unlisted codes also give a literal, so the result is never null and name_type can assign it to a
// string directly.
const char* basic_type_name(std::uint32_t code) {
    switch (code) {
        case 0:
            return "no_type";
        case 1:
            return "void";
        case 2:
            return "char";
        case 3:
            return "WCHAR";
        case 6:
            return "int";
        case 7:
            return "UINT";
        case 8:
            return "float";
        case 9:
            return "BCD";
        case 10:
            return "bool";
        case 13:
            return "long";
        case 14:
            return "ULONG";
        case 25:
            return "currency";
        case 26:
            return "date";
        case 27:
            return "variant";
        case 28:
            return "complex";
        case 29:
            return "bit";
        case 30:
            return "BSTR";
        case 31:
            return "HRESULT";
        default:
            return "unknown_type";
    }
}

// ---- Memory probes -------------------------------------------------------------------------

namespace {

// Where the kernel refuses process_vm_readv (some sandboxes), memory is probed by writing it
// into a pipe: the write fails with EFAULT instead of faulting.
bool read_through_pipe(void* to, const void* from, std::size_t count) noexcept {
    // One pipe serves all callers, so a probe holds the lock from its first write to its last
    // read; otherwise two threads could read each other's bytes.
    static std::mutex lock;
    static int fds[2] = {-1, -1};
    std::lock_guard guard(lock);
    // The pipe is created on first use and kept open. O_NONBLOCK makes a full or empty pipe return
    // an error instead of hanging the caller.
    if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* out = static_cast<char*>(to);
    auto* in = static_cast<const char*>(from);
    while (count > 0) {
        const std::size_t chunk = count < 512 ? count : 512;  // fits the pipe buffer
        const ssize_t written = write(fds[1], in, chunk);
        if (written <= 0)
            return false;
        // Taking back exactly what was written empties the pipe for the next chunk and the next
        // caller.
        if (read(fds[0], out, static_cast<std::size_t>(written)) != written)
            return false;
        in += written;
        out += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool read_memory(void* to, const void* from, std::size_t count) noexcept {
    // An empty read succeeds even from null, so a string of size 0 is accepted whatever its data
    // pointer holds.
    if (count == 0)
        return true;
    if (from == nullptr)
        return false;
    iovec local{to, count};
    iovec remote{const_cast<void*>(from), count};
    // The process reads its own memory through the kernel, so an unmapped address gives an error
    // or a short count rather than a signal. After a short count the target may be partly filled,
    // yet the result is false.
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == static_cast<ssize_t>(count))
        return true;
    // These errors mean that the call itself is refused and say nothing about the address, so the
    // pipe decides. Other errors, such as EFAULT, are final.
    if (got < 0 && (errno == ENOSYS || errno == EPERM))
        return read_through_pipe(to, from, count);
    return false;
}

namespace {

// Copies raw bytes over the value, so T must be trivially copyable.
template <class T>
bool read_value(std::uintptr_t address, T& value) {
    return read_memory(&value, reinterpret_cast<const void*>(address), sizeof value);
}

// A NUL-terminated text of units of type C, read unit by unit in small blocks. Texts longer
// than the limit are cut: a call-stack line is no place for more.
template <class C>
bool read_text(std::uintptr_t address, std::basic_string<C>& text) {
    constexpr std::size_t kLimit = 4096;
    constexpr std::size_t kBlock = 64;
    text.clear();
    // The limit is tested between blocks, so a cut text can run slightly over it: a first read of
    // 10 units followed by 64 blocks of 64 ends at 4106.
    while (text.size() < kLimit) {
        C block[kBlock];
        // Read up to the end of the page first so a text just before unmapped memory still reads.
        const std::uintptr_t page_left = 4096 - (address % 4096);
        // For a char text starting 10 bytes before a page end, the first read takes 10 units. The
        // next page is touched only if no NUL was among them.
        std::size_t units = std::min(kBlock, page_left / sizeof(C));
        // A 2-byte unit on the last byte of a page gives 1 / 2 = 0 units; reading one across the
        // boundary keeps the loop advancing.
        if (units == 0)
            units = 1;
        if (!read_memory(block, reinterpret_cast<const void*>(address), units * sizeof(C)))
            return false;
        for (std::size_t i = 0; i < units; ++i) {
            if (block[i] == C(0))
                return true;
            text += block[i];
        }
        address += units * sizeof(C);
    }
    return true;
}

std::string quoted(const std::string& text) {
    return '"' + text + '"';
}

}  // namespace

// ---- TypeAndValue --------------------------------------------------------------------------

struct TypeAndValue::Impl {
    // Borrowed, and used while the constructor runs; the accessors need just the stored texts.
    const SymbolSource* source;
    SymbolRecord symbol;
    std::string description;
    struct {
        std::string full_name;
        std::string short_name;
        std::string symbol_name;
        // Number of pointer steps between the symbol's value and its final type; collect starts
        // from it.
        int pointer_depth = 0;
    } type;
    std::uintptr_t value_address;
    std::uint32_t symbol_tag = 0;
    // 0 stands for no basic type and sends collect to user_type_value.
    std::uint32_t basic_type = 0;
    // Outermost value first: the pointers passed on the way, then the final value or a marker.
    std::vector<std::string> values;

    bool name_type(std::uint32_t tag, std::uint32_t type_index, std::string& name) const;
    bool read_type(const TypeNameTable* type_names);
    void read_final_type();
    void collect(int depth, std::uintptr_t address);
    std::string basic_value(std::uintptr_t address) const;
    void user_type_value(std::uintptr_t address);
};

// Names user and basic types. Any other tag, a pointer included, returns false, and read_type then
// leaves the full name empty.
bool TypeAndValue::Impl::name_type(std::uint32_t tag, std::uint32_t type_index, std::string& name) const {
    const std::uint64_t base = symbol.module_base;
    if (tag == kSymbolTagUserType)
        return source->type_name(base, type_index, name);
    if (tag == kSymbolTagBasicType) {
        std::uint32_t code = 0;
        if (!source->basic_type(base, type_index, code))
            return false;
        name = basic_type_name(code);
        return true;
    }
    return false;
}

// Returns false when the symbol's own tag can't be read or is neither user type, basic type nor
// pointer. An unresolved name is no failure: the description is then built without it.
bool TypeAndValue::Impl::read_type(const TypeNameTable* type_names) {
    const std::uint64_t base = symbol.module_base;
    std::uint32_t tag = 0;
    if (!source->type_tag(base, symbol.type_index, tag))
        return false;
    type.pointer_depth = 0;
    type.symbol_name = symbol.name;
    type.short_name.clear();

    if (tag == kSymbolTagUserType || tag == kSymbolTagBasicType) {
        if (!name_type(tag, symbol.type_index, type.full_name))
            type.full_name.clear();
    } else if (tag == kSymbolTagPointer) {
        std::uint32_t index = symbol.type_index;
        std::uint32_t current = tag;
        while (current == kSymbolTagPointer) {
            std::uint32_t target = 0;
            // On a failed lookup current is still the pointer tag, so name_type refuses it and the
            // name stays empty, while the depth counted so far is kept.
            if (!source->pointer_target(base, index, target))
                break;
            ++type.pointer_depth;
            index = target;
            if (!source->type_tag(base, index, current))
                break;
        }
        if (!name_type(current, index, type.full_name))
            type.full_name.clear();
    } else {
        return false;
    }

    type.short_name = type.full_name;
    if (type_names) {
        const auto entry = type_names->find(type.full_name);
        if (entry != type_names->end())
            type.short_name = entry->second;
    }
    // A symbol pos of type pointer to ostra::math::Vector3<float>, with the default names, becomes
    // "Vector3F* pos".
    description = type.short_name + std::string(static_cast<std::size_t>(type.pointer_depth), '*') + " " +
                  type.symbol_name;
    return true;
}

// Walks the same pointer chain as read_type, this time to keep the tag and basic type code at its
// end.
void TypeAndValue::Impl::read_final_type() {
    const std::uint64_t base = symbol.module_base;
    std::uint32_t index = symbol.type_index;
    if (!source->type_tag(base, index, symbol_tag))
        return;
    while (symbol_tag == kSymbolTagPointer) {
        std::uint32_t target = 0;
        if (!source->pointer_target(base, index, target) || !source->type_tag(base, target, symbol_tag))
            break;
        index = target;
    }
    if (!source->basic_type(base, index, basic_type))
        basic_type = 0;
}

// Returns an empty text for a basic type it has no format for; collect adds no value then.
std::string TypeAndValue::Impl::basic_value(std::uintptr_t address) const {
    unsigned char bytes[4];
    if (!read_memory(bytes, reinterpret_cast<const void*>(address), sizeof bytes))
        return "<bad ptr>";
    std::int32_t as_int;
    std::uint32_t as_uint;
    float as_float;
    // memcpy gives the bytes a type without alignment or aliasing trouble.
    std::memcpy(&as_int, bytes, 4);
    std::memcpy(&as_uint, bytes, 4);
    std::memcpy(&as_float, bytes, 4);
    std::ostringstream text;
    switch (basic_type) {
        case kBasicChar:
            text << '\'' << static_cast<char>(bytes[0]) << '\'';
            break;
        case kBasicWchar:
            // A wide character is shown as the number of its 16-bit unit: 'A' prints 65.
            text << (as_uint & 0xFFFFu);
            break;
        case kBasicInt:
        case kBasicLong:
        case kBasicHresult:
            text << as_int;
            break;
        case kBasicUint:
        case kBasicUlong:
            text << as_uint;
            break;
        case kBasicFloat:
            text << as_float;
            break;
        case kBasicBool:
            // Only the first byte belongs to the bool; the other three are its neighbours in
            // memory.
            text << (bytes[0] != 0 ? "true" : "false");
            break;
        default:
            break;
    }
    return text.str();
}

// Handles the standard string and the four vector and point types, matched by full name. For any
// other type nothing is appended, so the line shows no final value.
void TypeAndValue::Impl::user_type_value(std::uintptr_t address) {
    const std::string& name = type.full_name;
    if (name == kStandardStringTypeName) {
        // The standard string of this platform: the character pointer, then the length.
        struct {
            const char* data;
            std::size_t size;
        } object;
        std::string text;
        // In a damaged object the size can be any number; the cap of 65536 keeps it from causing a
        // huge allocation below.
        if (!read_value(address, object) || object.size > (1u << 16)) {
            values.push_back("<bad ptr>");
            return;
        }
        text.resize(object.size);
        if (!read_memory(text.data(), object.data, object.size)) {
            values.push_back("<bad ptr>");
            return;
        }
        values.push_back(quoted(text));
        return;
    }
    const bool floats = name == "ostra::math::Vector3<float>" || name == "ostra::math::Point3<float>";
    const bool ints = name == "ostra::math::Vector3<int>" || name == "ostra::math::Point3<int>";
    if (!floats && !ints)
        return;
    // Three components of 4 bytes, read in one go, printed for example as "{1, 2.5, 3}".
    unsigned char bytes[12];
    if (!read_memory(bytes, reinterpret_cast<const void*>(address), sizeof bytes)) {
        values.push_back("<bad ptr>");
        return;
    }
    std::ostringstream text;
    text << '{';
    for (int i = 0; i < 3; ++i) {
        if (i)
            text << ", ";
        if (floats) {
            float f;
            std::memcpy(&f, bytes + 4 * i, 4);
            text << f;
        } else {
            std::int32_t n;
            std::memcpy(&n, bytes + 4 * i, 4);
            text << n;
        }
    }
    text << '}';
    values.push_back(text.str());
}

// Each round that follows a pointer appends its address and moves one level down. For an int** the
// values are the outer pointer, the inner pointer and the int.
void TypeAndValue::Impl::collect(int depth, std::uintptr_t address) {
    for (;;) {
        // The last pointer before a character is taken as a text and its address is not listed: a
        // char* gives one quoted value, a char** an address and then the text.
        if (depth == 1 && (basic_type == kBasicChar || basic_type == kBasicWchar)) {
            std::uintptr_t text_address = 0;
            unsigned char first[2];
            // Probing the first unit separates a bad pointer from a text that becomes unreadable
            // further on, marked "<bad string>". A null character pointer fails here too and gives
            // "<bad ptr>".
            if (!read_value(address, text_address) ||
                !read_memory(first, reinterpret_cast<const void*>(text_address),
                             basic_type == kBasicChar ? 1 : 2)) {
                values.push_back("<bad ptr>");
                return;
            }
            std::string narrow;
            bool readable;
            if (basic_type == kBasicChar) {
                readable = read_text(text_address, narrow);
            } else {
                std::u16string wide;
                readable = read_text(text_address, wide);
                if (readable)
                    narrow = platform::cp1251_from_wide(platform::wide_from_utf16(wide));
            }
            values.push_back(readable ? quoted(narrow) : "<bad string>");
            return;
        }
        if (depth == 0) {
            if (basic_type != 0) {
                std::string text = basic_value(address);
                if (!text.empty())
                    values.push_back(std::move(text));
            } else {
                user_type_value(address);
            }
            return;
        }
        std::uintptr_t pointer = 0;
        if (!read_value(address, pointer)) {
            values.push_back("<bad ptr>");
            return;
        }
        if (pointer == 0) {
            // Nothing lies behind a null pointer: it is the last value.
            values.push_back("0x00000000");
            return;
        }
        std::ostringstream text;
        text << reinterpret_cast<const void*>(pointer);
        values.push_back(text.str());
        --depth;
        address = pointer;
    }
}

// The braces fill Impl by position, so they must follow the order of its fields.
TypeAndValue::TypeAndValue(const SymbolSource& source, const SymbolRecord& symbol,
                           std::uintptr_t value_address, const TypeNameTable* type_names)
    : impl_(new Impl{&source, symbol, {}, {}, value_address, 0, 0, {}}) {
    Impl& impl = *impl_;
    // When the type can't be read, the description and values stay empty and text() returns an
    // empty string.
    if (!impl.read_type(type_names))
        return;
    impl.read_final_type();
    // Must run last: it needs the depth and full name from read_type and the basic type from
    // read_final_type.
    impl.collect(impl.type.pointer_depth, value_address);
}

const std::string& TypeAndValue::description() const {
    return impl_->description;
}

const std::vector<std::string>& TypeAndValue::values() const {
    return impl_->values;
}

// Shows at most two values, the second in parentheses, as in "int* p = 0x1000(7)". Deeper levels
// are available through values().
std::string TypeAndValue::text() const {
    std::string text = impl_->description;
    const auto& values = impl_->values;
    if (!values.empty())
        text += " = " + values[0];
    if (values.size() > 1)
        text += "(" + values[1] + ")";
    return text;
}

}  // namespace ostra
