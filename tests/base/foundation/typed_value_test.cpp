/*
 * Checks how a variable known only by a type index, a name and an address is turned into readable
 * text. A small in-memory table plays the symbol source: TypeAndValue asks it for tags, pointer
 * targets and names, and reads the value from the test's own variables. The type indexes tie the
 * two together, since the table is keyed by them and each case picks one. A page without access
 * rights supplies addresses that would crash a plain read, and the last test tries the guarded
 * memory copy on it directly.
 */
#include "base/foundation/typed_value.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ostra::SymbolRecord;
using ostra::TypeAndValue;

// A symbol source over a small fixed table of types.
class TableSource : public ostra::SymbolSource {
public:
    // The tag decides which of the other two fields means anything, so the lookups below check it
    // before handing one out.
    struct Type {
        std::uint32_t tag;
        std::uint32_t target_or_basic;  // pointer target, or the basic type code
        std::string name;               // user-defined types
    };
    std::map<std::uint32_t, Type> types;

    // An index that is not in the table gives false and leaves the output alone. The first
    // argument is ignored, as one table answers for everything.
    bool type_tag(std::uint64_t, std::uint32_t type, std::uint32_t& tag) const override {
        auto it = types.find(type);
        if (it == types.end())
            return false;
        tag = it->second.tag;
        return true;
    }
    // The tag check matters because the field is shared: without it, the basic type code of an int
    // would be taken for a type index. Each call goes down one level, so kIntPtrPtr leads to
    // kIntPtr and that to kInt.
    bool pointer_target(std::uint64_t, std::uint32_t type, std::uint32_t& target) const override {
        auto it = types.find(type);
        if (it == types.end() || it->second.tag != ostra::kSymbolTagPointer)
            return false;
        target = it->second.target_or_basic;
        return true;
    }
    bool type_name(std::uint64_t, std::uint32_t type, std::string& name) const override {
        auto it = types.find(type);
        if (it == types.end() || it->second.tag != ostra::kSymbolTagUserType)
            return false;
        name = it->second.name;
        return true;
    }
    bool basic_type(std::uint64_t, std::uint32_t type, std::uint32_t& code) const override {
        auto it = types.find(type);
        if (it == types.end() || it->second.tag != ostra::kSymbolTagBasicType)
            return false;
        code = it->second.target_or_basic;
        return true;
    }
    // The tests build TypeAndValue straight from a symbol, so no frame needs to list any.
    std::vector<FrameSymbol> frame_symbols(const ostra::CallFrame&) const override { return {}; }
};

// The numbers are only keys into the table of make_source. kUnknown must stay without an entry
// there, because its case tests a failed lookup.
enum TypeIndex : std::uint32_t {
    kInt = 1,
    kChar,
    kCharPtr,
    kIntPtr,
    kBool,
    kCustomer,
    kVector3F,
    kIntPtrPtr,
    kWchar,
    kWcharPtr,
    kFloat,
    kString,
    kVector3I,
    kUnknown = 99,
};

// kVector3I is registered as Point3<int>, which is why its case expects the short name "Point3I".
TableSource make_source() {
    using ostra::kSymbolTagBasicType;
    using ostra::kSymbolTagPointer;
    using ostra::kSymbolTagUserType;
    TableSource s;
    s.types = {
        {kInt, {kSymbolTagBasicType, ostra::kBasicInt, ""}},
        {kChar, {kSymbolTagBasicType, ostra::kBasicChar, ""}},
        {kCharPtr, {kSymbolTagPointer, kChar, ""}},
        {kIntPtr, {kSymbolTagPointer, kInt, ""}},
        {kBool, {kSymbolTagBasicType, ostra::kBasicBool, ""}},
        {kCustomer, {kSymbolTagUserType, 0, "ostra::varnwick::logic::Customer"}},
        {kVector3F, {kSymbolTagUserType, 0, "ostra::math::Vector3<float>"}},
        {kVector3I, {kSymbolTagUserType, 0, "ostra::math::Point3<int>"}},
        {kIntPtrPtr, {kSymbolTagPointer, kIntPtr, ""}},
        {kWchar, {kSymbolTagBasicType, ostra::kBasicWchar, ""}},
        {kWcharPtr, {kSymbolTagPointer, kWchar, ""}},
        {kFloat, {kSymbolTagBasicType, ostra::kBasicFloat, ""}},
        {kString, {kSymbolTagUserType, 0, ostra::kStandardStringTypeName}},
    };
    return s;
}

// Addresses differ from run to run, so the expected text is made at run time. The null pointer
// does not go through here: its case spells out "0x00000000".
std::string pointer_text(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Memory that cannot be read: a page with no access rights.
struct NoAccessPage {
    char* base;
    NoAccessPage() {
        const long page = sysconf(_SC_PAGESIZE);
        // Two pages are mapped side by side and only the second loses its access rights. Data can
        // therefore end exactly at the border, and the very next byte is unreadable.
        base = static_cast<char*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base + page, page, PROT_NONE);
    }
    // The length must cover both pages, as in the constructor.
    ~NoAccessPage() { munmap(base, 2 * sysconf(_SC_PAGESIZE)); }
    char* readable_end() const { return base + sysconf(_SC_PAGESIZE); }  // first unreadable byte
};

TEST(TypeAndValue, DescribesAndFormatsParameters) {
    const TableSource source = make_source();
    ostra::TypeNameTable names;
    ostra::add_default_type_names(names);
    NoAccessPage page;

    int minus_three = -3;
    const char* abc = "abc";
    int five = 5;
    int* to_five = &five;
    // Following this gives three values: the address of to_five, the address of five, and then 5.
    int** to_to_five = &to_five;
    int* null_int = nullptr;
    bool yes = true;
    // A user type with no text form of its own: the description is still given, but the list of
    // values stays empty.
    struct {
        int x;
    } customer{};
    float vector[3] = {1.5f, -2, 3};
    std::int32_t point[3] = {7, -8, 9};
    char x = 'x';
    float half = 0.5f;
    // WCHAR text is read in 16-bit units, so the sample is char16_t; wchar_t is 32 bits wide on
    // Linux.
    const char16_t* wide = u"hi";
    const char* unreadable_text = page.readable_end();
    // Only the target is unreadable. The pointer variable itself can be read, so its address is
    // printed first and "<bad ptr>" follows.
    int* unreadable_int = reinterpret_cast<int*>(page.readable_end());
    char* cut_text = page.readable_end() - 2;  // "ab" and then unreadable memory, no NUL
    std::memcpy(cut_text, "ab", 2);
    std::string hello = "hello";

    const struct {
        std::uint32_t type;
        const char* name;
        // The address of the variable, not its content: for a pointer type this is the address of
        // the pointer.
        const void* value;
        std::string description;
        std::vector<std::string> values;
    } cases[] = {
        {kInt, "a", &minus_three, "int a", {"-3"}},
        {kCharPtr, "s", &abc, "char* s", {"\"abc\""}},
        {kIntPtr, "p", &to_five, "int* p", {pointer_text(&five), "5"}},
        {kIntPtrPtr, "pp", &to_to_five, "int** pp", {pointer_text(&to_five), pointer_text(&five), "5"}},
        {kIntPtr, "none", &null_int, "int* none", {"0x00000000"}},
        {kBool, "flag", &yes, "bool flag", {"true"}},
        {kCustomer, "c", &customer, "ostra::varnwick::logic::Customer c", {}},
        {kVector3F, "v", vector, "Vector3F v", {"{1.5, -2, 3}"}},
        {kVector3I, "q", point, "Point3I q", {"{7, -8, 9}"}},
        {kChar, "x", &x, "char x", {"'x'"}},
        {kFloat, "f", &half, "float f", {"0.5"}},
        {kWcharPtr, "w", &wide, "WCHAR* w", {"\"hi\""}},
        {kString, "str", &hello, "string str", {"\"hello\""}},
        // Unreadable memory never faults.
        {kCharPtr, "bad", &unreadable_text, "char* bad", {"<bad ptr>"}},
        {kCharPtr, "cut", &cut_text, "char* cut", {"<bad string>"}},
        {kIntPtr, "dangling", &unreadable_int, "int* dangling", {pointer_text(unreadable_int), "<bad ptr>"}},
        {kInt, "gone", page.readable_end(), "int gone", {"<bad ptr>"}},
        {kUnknown, "mystery", &five, "", {}},
    };
    for (const auto& c : cases) {
        SymbolRecord symbol;
        symbol.type_index = c.type;
        symbol.name = c.name;
        const TypeAndValue typed(source, symbol, reinterpret_cast<std::uintptr_t>(c.value), &names);
        EXPECT_EQ(typed.description(), c.description) << c.name;
        EXPECT_EQ(typed.values(), c.values) << c.name;
    }
}

// The first value follows the equals sign and the second goes in parentheses, as in an address
// followed by (5). A single value, like the vector's, gets no parentheses.
TEST(TypeAndValue, TextJoinsDescriptionAndTheFirstTwoValues) {
    const TableSource source = make_source();
    int five = 5;
    int* to_five = &five;
    SymbolRecord symbol;
    symbol.type_index = kIntPtr;
    symbol.name = "p";
    EXPECT_EQ(TypeAndValue(source, symbol, reinterpret_cast<std::uintptr_t>(&to_five), nullptr).text(),
              "int* p = " + pointer_text(&five) + "(5)");

    // Without a table the full name stays.
    float vector[3] = {0, 0, 0};
    symbol.type_index = kVector3F;
    symbol.name = "v";
    EXPECT_EQ(TypeAndValue(source, symbol, reinterpret_cast<std::uintptr_t>(vector), nullptr).text(),
              "ostra::math::Vector3<float> v = {0, 0, 0}");
}

TEST(BasicTypeName, NamesKnownCodesAndNoOthers) {
    // The known codes have gaps. 4 falls into one and 32 is just past the last, and both must give
    // "unknown_type" rather than a neighbour's name.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "no_type"}, {1, "void"},      {2, "char"},     {3, "WCHAR"},        {6, "int"},
        {7, "UINT"},    {8, "float"},     {9, "BCD"},      {10, "bool"},        {13, "long"},
        {14, "ULONG"},  {25, "currency"}, {26, "date"},    {27, "variant"},     {28, "complex"},
        {29, "bit"},    {30, "BSTR"},     {31, "HRESULT"}, {4, "unknown_type"}, {32, "unknown_type"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(ostra::basic_type_name(code), name) << code;
}

TEST(ReadMemory, CopiesReadableBytesAndRefusesOthers) {
    NoAccessPage page;
    char* end = page.readable_end();
    // The four bytes end right at the border, so reading them touches the last readable byte and
    // nothing beyond. Starting two bytes later, only half of the request is readable and the whole
    // call reports failure.
    std::memcpy(end - 4, "wxyz", 4);
    char out[8] = {};
    EXPECT_TRUE(ostra::read_memory(out, end - 4, 4));
    EXPECT_EQ(std::string(out, 4), "wxyz");
    EXPECT_FALSE(ostra::read_memory(out, end - 2, 4));  // runs into the unreadable page
    EXPECT_FALSE(ostra::read_memory(out, nullptr, 1));
}

}  // namespace
