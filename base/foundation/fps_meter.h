// The application's frame-rate meter: frames per second over half-second periods and the
// longest frame over two-second windows.
#pragma once

#include <cstdint>

#include "base/foundation/stopwatch.h"

namespace ostra {

class FpsMeter {
public:
    FpsMeter();

    // Counts the frame that just ended (the time since restart_frame).
    void tick();
    // Starts timing the next frame; called right after tick.
    void restart_frame();

    // The longest frame of the current window, in seconds.
    float longest_frame() const;
    // The frame rate of the last completed half-second period; 0 before the first one.
    float fps() const noexcept { return fps_; }

private:
    Stopwatch frame_;
    float fps_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t shortest_ = 10'000'000'000'000ULL;
    std::uint64_t longest_ = 0;
    std::uint64_t half_second_;
    std::uint64_t two_seconds_;
    Stopwatch period_;
    Stopwatch window_;
};

}  // namespace ostra
