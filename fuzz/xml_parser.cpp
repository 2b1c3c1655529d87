// Fuzz target: the engine XML parser over arbitrary bytes, then the flat attribute map over the
// same file. Neither may crash, hang or read out of bounds; the parser must end every run with
// a clean end or a failure text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/properties/attribute_map.h"
#include "base/properties/xml_parser.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::write_file;

std::string scratch_file(const char* name) {
    return fuzz_support::scratch_path("xml_parser", name);
}

// Every element and the end state as one text.
std::wstring trace(const std::string& path, std::size_t size) {
    std::wstring out;
    Lark::XMLParser parser;
    if (!parser.OpenFile(path))
        return L"unopened";
    Lark::XMLElement element;
    std::size_t elements = 0;
    while (parser.NextElement(&element)) {
        if (element.type < Lark::ElementStart || element.type > Lark::ElementInstruction)
            std::abort();
        if (++elements > size + 1)
            std::abort();  // every element consumes input
        out +=
            wchar_t(L'0' + element.type) + element.path + L'|' + element.value + L'|' + element.instruction;
        for (const auto& entry : element.attribute_order)
            out += L'|' + entry->first + L'=' + entry->second;
        out += L'\n';
    }
    if (parser.failed == parser.error_text.empty())
        std::abort();
    parser.NarrowText(element.value);
    return out + (parser.failed ? parser.error_text : L"OK");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = scratch_file("in.xml");
    if (!write_file(path, bytes))
        return 0;
    const std::wstring result = trace(path, size);

    // ASCII text reads alike as 8 bits, UTF-8 and UTF-16: the byte readers' fast paths must
    // agree with the character-by-character rules.
    bool ascii = true;
    for (unsigned char c : bytes)
        ascii = ascii && c < 0x80;
    if (ascii) {
        std::string utf16 = "\xFF\xFE";
        for (char c : bytes)
            utf16 += std::string{c, '\0'};
        const std::string other = scratch_file("other.xml");
        if (write_file(other, "\xEF\xBB\xBF" + bytes) && trace(other, size) != result)
            std::abort();
        if (write_file(other, utf16) && trace(other, size) != result)
            std::abort();
        std::remove(other.c_str());
    }

    ostra::lark::xml::AttributeMap map(path.c_str());
    for (const auto& [key, value] : map.entries()) {
        if (key.find("/@") == std::string::npos)
            std::abort();
        map.get_bool(key, false);
    }
    std::remove(path.c_str());
    return 0;
}
