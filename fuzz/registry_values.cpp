// The registry's values file is read from disk and may be damaged or hand-edited: parsing any
// bytes must not crash, and whatever parses must survive writing and reading back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::RegistryValue> values;
    if (!platform::parse_registry_values(text, values))
        return 0;
    std::vector<platform::RegistryValue> again;
    if (!platform::parse_registry_values(platform::serialize_registry_values(values), again))
        std::abort();
    if (again.size() != values.size())
        std::abort();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (again[i].name != values[i].name || again[i].type != values[i].type ||
            again[i].bytes != values[i].bytes)
            std::abort();
    }
    return 0;
}
