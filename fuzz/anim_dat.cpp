// Reads arbitrary bytes as a sprite-sheet frame file ("_anim.dat") and asks for frames inside
// and outside the table.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "framework/a3d/animation_data.h"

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
    ostra::lark::AnimationOptimizedData table;
    if (table.load(in)) {
        for (int i : {-1, 0, table.frame_count() - 1, table.frame_count()})
            table.frame(i);
    }
    return 0;
}
