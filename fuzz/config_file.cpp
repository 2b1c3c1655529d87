// Fuzz target: the configuration file reader over arbitrary bytes. Loading must not crash;
// what was loaded is saved, loaded and saved again, and the two saved files must be the same
// bytes (the writer escapes texts and nests sections so that its files read back).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/properties/config_registry.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::read_all;

std::string config_scratch(const char* name) {
    return fuzz_support::scratch_path("config", name);
}

// Names the writer cannot spell as XML (blanks, quotes, markup) come only from names that were
// never a plain identifier; the round trip is checked for plain names.
bool plain(const std::string& name) {
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '=' || c == '&' || c == '/' || c == '?' ||
            c == '!' || c >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = config_scratch("in.xml");
    const std::string first = config_scratch("first.xml");
    const std::string second = config_scratch("second.xml");
    if (!fuzz_support::write_file(input, data, size))
        return 0;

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
        if (!reloaded.load(first.c_str()))
            std::abort();
        if (!reloaded.save(second.c_str()))
            std::abort();
        if (read_all(first) != read_all(second))
            std::abort();
    }
    std::remove(input.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
    return 0;
}
