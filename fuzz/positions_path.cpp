// Reads arbitrary bytes as the binary form of a positions path (its count, and the escape to a
// second count, come from the input), then writes what was read and reads it back, which must
// give the same path, and follows the path for a few steps forwards, backwards and looped. No
// input may crash, allocate by its stated count, or make the follower loop for ever.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "framework/app/positions_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ostra::lark::PositionsPath;
    using ostra::lark::PositionsPathFollower;

    std::stringbuf input(std::string(reinterpret_cast<const char*>(data), size));
    ostra::io::IStream in(&input);
    PositionsPath path;
    path.read(in);

    std::stringbuf stored;
    ostra::io::OStream out(&stored);
    path.write(out);
    std::stringbuf again_input(stored.str());
    ostra::io::IStream again_in(&again_input);
    PositionsPath again;
    again.read(again_in);
    if (again.points() != path.points() || again.width() != path.width() || again.height() != path.height())
        __builtin_trap();

    // The first input byte picks the follower's speed.
    const float speed = size > 0 ? static_cast<float>(data[0]) * 7.0f : 1.0f;
    for (int mode = 0; mode < 3; ++mode) {
        PositionsPathFollower follower(&path);
        follower.set_speed(speed);
        follower.set_looped(mode == 2);
        follower.start(mode == 1);
        for (int step = 0; step < 8 && !follower.is_finished(); ++step)
            follower.update(step == 3 ? 1000.0f : 0.032f);
    }
    path.rotate(0.5f, {3, 4});
    path.scale(2.0f, 0.5f, {0, 0});
    path.mirror_horizontally();
    path.mirror_vertically();
    return 0;
}
