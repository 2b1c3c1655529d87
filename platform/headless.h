// Every control of the headless back-end, for tests and tools: the virtual clock, scripted
// message-box answers and the record of boxes shown, and the documents the program asked to
// open. Each subsystem keeps its own section below. `reset()` puts all of them back to how a
// fresh process has them; tests call it between cases. Thread-safe.
//
//     platform::headless::reset();
//     platform::headless::push_message_box_answer(IDRETRY);
//     ... code that shows a box ...
//     EXPECT_EQ(platform::headless::shown_message_boxes().back().answer, IDRETRY);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::headless {

// Puts every section back: the virtual clock off, no scripted answers, no records. Subsystems
// add their own part through detail::add_headless_reset (platform/internal.h).
void reset();

// ---- Virtual clock ---------------------------------------------------------------------------
// While it is on, timeGetTime, GetTickCount, QueryPerformanceCounter and Sleep read and move
// this clock instead of the real ones; it moves only when told to (or by Sleep). Process-wide.

// Switches the virtual clock on, starting at the given tick, or off (back to the real clocks).
void use_virtual_clock(bool on, DWORD start_tick_ms = 0);
bool virtual_clock_on();

// Moves the virtual clock forward; no effect while it is off.
void advance_virtual_clock_us(std::uint64_t microseconds);
inline void advance_virtual_clock(DWORD milliseconds) {
    advance_virtual_clock_us(std::uint64_t{milliseconds} * 1000);
}

// ---- Message boxes ---------------------------------------------------------------------------
// A headless box is written to the diagnostics and stderr, takes the next scripted answer (an
// ID* value) or, when the script is empty, its default button, and is recorded.

void push_message_box_answer(int answer);

struct ShownMessageBox {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned type = 0;    // the MB_* flags
    int answer = 0;
};
// Every box shown headless since the last reset, oldest first.
std::vector<ShownMessageBox> shown_message_boxes();

// ---- Opened documents ------------------------------------------------------------------------
// Headless runs launch nothing: documents and URLs the program asked to open are kept here,
// oldest first, as they would have been handed to the desktop.

std::vector<std::string> opened_documents();

// ---- Sound output ------------------------------------------------------------------------
// The mix as it leaves the software mixer (44100 Hz, interleaved 16-bit stereo), kept from
// start_sound_capture on, up to the given length; on the SDL back-end too. Headless, time passes
// with the (virtual) clock and the mix is made whenever a sound or music call looks at it.
void start_sound_capture(double max_seconds);
std::vector<std::int16_t> captured_sound();
// Frames mixed since the output opened.
std::uint64_t mixed_sound_frames();
// Stops the capture and sets the mixer volume back to full; part of reset().
void reset_sound();

}  // namespace platform::headless
