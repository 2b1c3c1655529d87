// Hand-over of finished frames from the software Direct3D device to the window that shows them.
// The window layer owns presentation: its SDL driver streams the frame into the window, its
// headless driver keeps the picture of each window for pixel checks, as a window would show it (a
// part handed over lands on the picture before). Main thread only.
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

// Shows `frame` in `window`. A frame equal to the one the window shows already is not handed to
// the window system again (the window keeps showing it; a window that must be painted again
// after being covered is painted by its driver). Answers false with the last error
// ERROR_INVALID_PARAMETER for an empty frame or a null window.
//
// `changed`, when given, is the only rectangle (x from left, y from top, right and bottom
// exclusive) where the frame may differ from the one presented before it in this window: only it
// is handed over (an empty rectangle: the same picture again). The window's driver shows the
// whole frame when it cannot take a part (the first frame, another size, a new window surface).
bool present_frame(HWND window, const FrameView& frame, const RECT* changed = nullptr);

// True when the last frame presented to `window` differed from the one before it (or was its
// first); false when it showed the same picture again. A program that draws only when something
// changes uses it to notice that its picture stands still.
bool last_present_changed(HWND window);

// The picture `window` shows after the frames presented to it (the last one, of which only the part
// handed over changed what the window showed before), tightly packed (pitch = width * 4); false
// when none was presented. Headless only.
bool last_presented_frame(HWND window, std::vector<std::uint32_t>& pixels, int& width, int& height);

}  // namespace platform
