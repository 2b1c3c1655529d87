// Reads arbitrary bytes as an animation's ".snd" sound list and loop flag.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "framework/a3d/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Rejected input is the common case here: keep the log quiet.
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    ostra::io::IStream in(static_cast<std::streambuf*>(&buffer));
    in.read_header();
    ostra::lark::a3d::Animation animation;
    animation.read_sounds(in);
    animation.is_looped();
    return 0;
}
