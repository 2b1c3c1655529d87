// Hand-over of finished frames from the software Direct3D device to the window that shows them.
// The window layer owns presentation: its SDL driver streams the frame into the window, its
// headless driver keeps the last frame of each window for pixel checks. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace platform {

// A 32-bit X8R8G8B8 frame of width x height pixels whose rows lie `pitch` bytes apart; borrowed
// for the duration of the call only.
struct FrameView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Shows `frame` in `window`. Answers false with the last error ERROR_INVALID_PARAMETER for an
// empty frame or a null window.
bool present_frame(HWND window, const FrameView& frame);

// The last frame presented to `window`, tightly packed (pitch = width * 4); false when none was.
bool last_presented_frame(HWND window, std::vector<std::uint32_t>& pixels, int& width, int& height);

}  // namespace platform
