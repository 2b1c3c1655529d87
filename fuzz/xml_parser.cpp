// Fuzz target: the engine XML parser over arbitrary bytes, then the flat attribute map over the
// same file. Neither may crash, hang or read out of bounds; the parser must end every run with
// a clean end or a failure text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ostra/properties/attribute_map.h"
#include "ostra/properties/xml_parser.h"

namespace {

const std::string& scratch_file()
{
    static const std::string path = "/tmp/varnwick_fuzz_xml_parser_" + std::to_string(::getpid()) + ".xml";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratch_file();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    Lark::XMLParser parser;
    if (parser.OpenFile(path)) {
        Lark::XMLElement element;
        std::size_t elements = 0;
        while (parser.NextElement(&element)) {
            if (element.type < Lark::ElementStart || element.type > Lark::ElementInstruction) std::abort();
            if (++elements > size + 1) std::abort();  // every element consumes input
        }
        if (parser.failed == parser.error_text.empty()) std::abort();
        parser.NarrowText(element.value);
    }

    ostra::lark::xml::AttributeMap map(path.c_str());
    for (const auto& [key, value] : map.entries()) {
        if (key.find("/@") == std::string::npos) std::abort();
        map.get_bool(key, false);
    }
    std::remove(path.c_str());
    return 0;
}
