/*
 * Opens the file, lets the animation write itself through a callback, and reports success only if
 * opening, writing and closing all went well.
 */
#include "framework/a3d/writer.h"

#include "base/foundation/io_stream.h"
#include "framework/a3d/animation.h"

namespace ostra::lark::a3d {

namespace {

constexpr int kTruncate = 16;  // replace a longer file

template <class Write>
bool save(const std::string& path, Write write) {
    io::OFStream out;
    out.open(path, kTruncate);
    if (!out.is_open() || !out)
        return false;
    write(out);
    // Taken before closing; close() stands first in the result so that it runs even after a failed
    // write.
    const bool written = static_cast<bool>(out);
    return out.close() && written;
}

}  // namespace

bool save_animation(const std::string& path, const Animation& animation) {
    return save(path, [&](io::OStream& out) { animation.write(out); });
}

bool save_sound_list(const std::string& path, const Animation& animation) {
    return save(path, [&](io::OStream& out) { animation.write_sounds(out); });
}

}  // namespace ostra::lark::a3d
