// The single-instance notice arrives through a socket any process of the user can write to:
// parsing any bytes must not crash, and whatever parses must survive being written and read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/window/window_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string name;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    if (!platform::detail::parse_notice(data, size, name, wparam, lparam))
        return 0;
    if (name.empty() || name.size() > 128)
        std::abort();
    const std::string again = platform::detail::make_notice(name, wparam, lparam);
    std::u16string name2;
    std::uint64_t wparam2 = 0;
    std::int64_t lparam2 = 0;
    if (!platform::detail::parse_notice(again.data(), again.size(), name2, wparam2, lparam2))
        std::abort();
    if (name2 != name || wparam2 != wparam || lparam2 != lparam)
        std::abort();
    return 0;
}
