// Controls of the headless back-end, for tests and tools: what a screen, a display driver or the
// user would otherwise do. Main thread only unless a section says otherwise.
#pragma once

#include <string>

#include "platform/present.h"

namespace platform::headless {

// ---- d3d9 ----
// Makes the software Direct3D device lose itself, as a display change would: its next Present
// answers D3DERR_DEVICELOST, TestCooperativeLevel then answers D3DERR_DEVICELOST for
// `lost_answers` calls and D3DERR_DEVICENOTRESET after them, until a Reset succeeds. Reset
// answers D3DERR_INVALIDCALL while any default-pool texture or vertex buffer is alive.
void lose_device(int lost_answers);

// Writes a frame as an 8-bit RGB PNG file (alpha dropped); false, with the file and the reason
// in `error`, when it cannot. Every Present also writes "frame_NNNNNN.png" (counted per device
// from 1) into the folder VARNWICK_SCREENSHOT_DIR names, when it is set.
bool write_png(const std::string& path, const FrameView& frame, std::string* error = nullptr);

// Forgets a loss not yet taken by a device.
void reset_d3d9();
// ---- end d3d9 ----

}  // namespace platform::headless
