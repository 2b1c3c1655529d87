/*
 * Times frames in stopwatch ticks: restart_frame marks a start, and tick takes the time since
 * then, updates the window's extremes and, once a period has passed, the rate.
 */
#include "base/foundation/fps_meter.h"

namespace ostra {

FpsMeter::FpsMeter()
    : half_second_(static_cast<std::uint64_t>(Stopwatch::frequency()) / 2),
      two_seconds_(static_cast<std::uint64_t>(Stopwatch::frequency()) * 2) {}

void FpsMeter::tick() {
    const auto frame = static_cast<std::uint64_t>(frame_.elapsed_ticks());
    if (static_cast<std::uint64_t>(window_.elapsed_ticks()) > two_seconds_) {
        // The frame that finds the window expired becomes the first of the new one.
        shortest_ = longest_ = frame;
        window_.restart();
    } else {
        if (frame < shortest_)
            shortest_ = frame;
        if (frame > longest_)
            longest_ = frame;
    }

    ++frames_;
    if (static_cast<std::uint64_t>(period_.elapsed_ticks()) <= half_second_)
        return;
    // 30 frames in 510 ms give about 58.8.
    fps_ =
        static_cast<float>(static_cast<double>(frames_) * 1000.0 / static_cast<double>(period_.elapsed_ms()));
    frames_ = 0;
    period_.restart();
}

void FpsMeter::restart_frame() {
    frame_.restart();
}

float FpsMeter::longest_frame() const {
    return static_cast<float>(static_cast<double>(longest_) / static_cast<double>(Stopwatch::frequency()));
}

}  // namespace ostra
