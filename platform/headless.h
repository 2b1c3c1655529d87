// Controls and records of the headless back-end, for tests: each subsystem has its own section
// and its own reset.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::headless {

// ---- sound ----
// The mix as it leaves the software mixer (44100 Hz, interleaved 16-bit stereo), kept from
// start_sound_capture on, up to the given length; on the SDL back-end too. Headless, time passes
// with the (virtual) clock and the mix is made whenever a sound or music call looks at it.
void start_sound_capture(double max_seconds);
std::vector<std::int16_t> captured_sound();
// Frames mixed since the output opened.
std::uint64_t mixed_sound_frames();
// Stops the capture and sets the mixer volume back to full.
void reset_sound();
// ---- sound ----

}  // namespace platform::headless
