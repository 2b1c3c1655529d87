// Reads arbitrary bytes as an ".a3d" animation, then evaluates it at a few times, asks its
// length, its rectangle and a pixel, and writes it back. Nothing may crash, leak, free twice,
// read out of bounds or hang on a damaged count.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/factories.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Rejected input is the common case here: keep the log quiet.
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    ostra::lark::a3d::register_factories();
    std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    ostra::io::IStream in(static_cast<std::streambuf*>(&buffer));
    in.read_header();
    ostra::lark::a3d::Animation animation;
    animation.read(in);
    for (float t : {0.0f, 0.5f, 3.0f, -1.0f})
        animation.set_time(t);
    animation.play_time();
    animation.dimensions(1.0f);
    animation.get_render_chunks_ut(2.0f, ostra::lark::a3d::identity_matrix());
    std::stringbuf out_buffer(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&out_buffer));
    out.write_header();
    animation.write(out);
    return 0;
}
