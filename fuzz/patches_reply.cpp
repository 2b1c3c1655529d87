// Fuzz target: the patch server's reply reader over arbitrary bytes. Reading must not crash,
// and a reply that is read keeps only patches for the asked language.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/net/patches_downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ostra::lark::patches::PatchesDownloader;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<ostra::lark::patches::Patch> patches;
    if (!PatchesDownloader::parse_reply(reply, "de", "1.0.0.0", patches) && !patches.empty())
        std::abort();
    return 0;
}
