// Fuzz target: the configuration file reader over arbitrary bytes. Loading must not crash;
// what was loaded is saved, loaded and saved again, and the two saved files must be the same
// bytes (the writer escapes texts and nests sections so that its files read back).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ostra/properties/config_registry.h"

namespace {

std::string scratch(const char* name)
{
    return "/tmp/varnwick_fuzz_config_" + std::to_string(::getpid()) + "_" + name;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names the writer cannot spell as XML (blanks, quotes, markup) come only from names that were
// never a plain identifier; the round trip is checked for plain names.
bool plain(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '=' || c == '&' || c == '/' || c == '?' ||
            c == '!' || c >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = scratch("in.xml");
    const std::string first = scratch("first.xml");
    const std::string second = scratch("second.xml");
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    ostra::lark::ConfigRegistry loaded;
    loaded.load(input.c_str());
    bool checkable = true;
    for (const auto& [section, attributes] : loaded.sections()) {
        std::size_t start = 0;
        for (std::size_t slash; (slash = section.find('/', start)) != std::string::npos; start = slash + 1)
            checkable = checkable && plain(section.substr(start, slash - start));
        checkable = checkable && plain(section.substr(start));
        for (const auto& [name, value] : attributes) {
            checkable = checkable && plain(name);
            loaded.get_bool((section + "/@" + name).c_str(), false);
        }
    }
    if (checkable && loaded.save(first.c_str())) {
        ostra::lark::ConfigRegistry reloaded;
        if (!reloaded.load(first.c_str())) std::abort();
        if (!reloaded.save(second.c_str())) std::abort();
        if (read_all(first) != read_all(second)) std::abort();
    }
    std::remove(input.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
    return 0;
}
