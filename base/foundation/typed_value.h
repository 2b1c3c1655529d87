// Typed values of debug symbols: the text "type name = value(pointed-to value)" that call-stack
// logs write for every parameter of a frame. Types come from a symbol source; values are read
// from the stopped thread's memory through probes that never fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/foundation/ptr.h"

namespace ostra {

// Symbol tags and the parameter flag, in the numbering of the debug-symbol format.
inline constexpr std::uint32_t kSymbolTagUserType = 11;
inline constexpr std::uint32_t kSymbolTagPointer = 14;
inline constexpr std::uint32_t kSymbolTagBasicType = 16;
inline constexpr std::uint32_t kSymbolFlagParameter = 0x40;

// Basic type codes with a name of their own.
inline constexpr std::uint32_t kBasicChar = 2;
inline constexpr std::uint32_t kBasicWchar = 3;
inline constexpr std::uint32_t kBasicInt = 6;
inline constexpr std::uint32_t kBasicUint = 7;
inline constexpr std::uint32_t kBasicFloat = 8;
inline constexpr std::uint32_t kBasicBool = 10;
inline constexpr std::uint32_t kBasicLong = 13;
inline constexpr std::uint32_t kBasicUlong = 14;
inline constexpr std::uint32_t kBasicHresult = 31;

// One debug symbol: a variable or parameter of a frame.
struct SymbolRecord {
    std::uint32_t type_index = 0;
    std::uint64_t module_base = 0;
    std::uint32_t flags = 0;
    std::uint64_t address = 0;
    std::string name;
};

// A frame of a stack walk as the symbol source sees it.
struct CallFrame {
    std::uint64_t instruction = 0;
    std::uint64_t return_address = 0;
    std::uint64_t frame_pointer = 0;
    std::uint64_t stack_pointer = 0;
};

// Where type information comes from. Every query answers false when it has no answer.
class SymbolSource {
public:
    struct FrameSymbol {
        SymbolRecord symbol;
        std::uintptr_t value_address = 0;  // where the value lies in memory
    };

    virtual ~SymbolSource();
    virtual bool type_tag(std::uint64_t module_base, std::uint32_t type, std::uint32_t& tag) const = 0;
    virtual bool pointer_target(std::uint64_t module_base, std::uint32_t type,
                                std::uint32_t& target) const = 0;
    // The name of a user-defined type.
    virtual bool type_name(std::uint64_t module_base, std::uint32_t type, std::string& name) const = 0;
    virtual bool basic_type(std::uint64_t module_base, std::uint32_t type, std::uint32_t& code) const = 0;
    // The symbols of a frame (parameters and locals).
    virtual std::vector<FrameSymbol> frame_symbols(const CallFrame& frame) const = 0;
};

// The source of this platform: the program's symbol tables name functions but carry no types,
// so it knows no type and no frame symbol.
class UntypedSymbolSource final : public SymbolSource {
public:
    bool type_tag(std::uint64_t, std::uint32_t, std::uint32_t&) const override { return false; }
    bool pointer_target(std::uint64_t, std::uint32_t, std::uint32_t&) const override { return false; }
    bool type_name(std::uint64_t, std::uint32_t, std::string&) const override { return false; }
    bool basic_type(std::uint64_t, std::uint32_t, std::uint32_t&) const override { return false; }
    std::vector<FrameSymbol> frame_symbols(const CallFrame&) const override { return {}; }

    static const UntypedSymbolSource& instance();
};

// Full type name to the short name shown in call stacks.
using TypeNameTable = std::map<std::string, std::string>;
void add_default_type_names(TypeNameTable& table);
// The full name of the standard string in the table.
extern const char* const kStandardStringTypeName;

// The name of a basic type code: "int", "UINT", ... "unknown_type".
const char* basic_type_name(std::uint32_t code);

// Copies count bytes of this process's memory; false (nothing copied) when any of them cannot
// be read. Never faults.
bool read_memory(void* to, const void* from, std::size_t count) noexcept;

// One symbol as type, name and values.
class TypeAndValue {
public:
    TypeAndValue(const SymbolSource& source, const SymbolRecord& symbol, std::uintptr_t value_address,
                 const TypeNameTable* type_names);

    // The short type name, one "*" per pointer level, a blank and the symbol name; empty when
    // the type is unknown.
    const std::string& description() const;
    // The value, then for pointers the values pointed to, outermost first.
    const std::vector<std::string>& values() const;

    // description, then " = " and the first value, then "(" second value ")".
    std::string text() const;

private:
    struct Impl;
    Ptr<Impl> impl_;
};

}  // namespace ostra
