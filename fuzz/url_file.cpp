// Feeds arbitrary bytes to the internet-shortcut reader of the exit-time files: whatever it
// answers is empty or a web address without spaces, quotes or control characters.
#include <cctype>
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
    // "http://" or "https://" in any case, with something after it.
    const auto starts = [&](const std::string& prefix) {
        if (url.size() <= prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    if (!starts("http://") && !starts("https://"))
        std::abort();
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == '"' || c == '\'' || c == '\\' || c == '`')
            std::abort();
    return 0;
}
