// Reads arbitrary bytes as a resource description (the engine's resource manager over a scratch
// file), then counts and releases what it defined. Nothing may crash, leak or loop; a failed read
// leaves an error text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/foundation/log.h"
#include "engine/resources/ResourceManager.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        ostra::disable_log_levels(7, 0);
        return fuzz_support::scratch_path("resources_xml", "resources.xml");
    }();
    if (!fuzz_support::write_file(path, data, size))
        return 0;
    Lark::ResourceManager manager;
    const bool read = manager.ParseResourcesFile(path);
    if (!read && manager.GetErrorText().empty() && manager.HadError() == false)
        std::abort();  // a failure always leaves its flag
    const int all = manager.CountGroupResources("");
    if (all < 0)
        std::abort();
    manager.ReleaseGroup("");
    std::remove(path.c_str());
    return 0;
}
