// Feeds arbitrary bytes to the internet-shortcut reader of the exit-time files: whatever it
// answers is empty or a web address without spaces, quotes or control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/varnwick/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url =
        ostra::varnwick::parse_url_file(std::string(reinterpret_cast<const char*>(data), size));
    if (url.empty())
        return 0;
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        bool web = url.size() > 8;
        for (std::size_t i = 0; web && i < 8; ++i)
            web = std::tolower(static_cast<unsigned char>(url[i])) == "https://"[i] ||
                  (i < 7 && std::tolower(static_cast<unsigned char>(url[i])) == "http://"[i]);
        if (!web)
            std::abort();
    }
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == '"' || c == '\'' || c == '\\' || c == '`')
            std::abort();
    return 0;
}
