// A window's picture shown larger than its client area: where a frame of the client's size lies in
// a native window of another size (the largest size with the client's aspect that fits, centred,
// the rest bars), which frame pixel each native pixel shows, and the other way round. The SDL
// driver draws scaled frames and maps the pointer with these, so that a click lands on the client
// point whose pixel is shown where the click is. Pure functions, any thread.
//
//     const ScaledView view = scaled_view(800, 600, 1600, 1200);   // x2, no bars
//     client_point(view, 1001, 801);                               // {500, 400}
#pragma once

#include <cstdint>

#include "platform/present.h"
#include "platform/types.h"

namespace platform::detail {

struct ScaledView {
    int client_width = 0;
    int client_height = 0;
    int native_width = 0;
    int native_height = 0;
    RECT drawn{};  // where the picture lies in the native window; the rest are bars
};

// The view of a client area in a native window: the picture keeps the client's aspect, as large
// as fits (rounded to whole pixels), centred. Sizes below 1 count as 1.
ScaledView scaled_view(int client_width, int client_height, int native_width, int native_height);

// The client point whose frame pixel the native pixel shows (nearest pixel: the client
// coordinate is floor((native - drawn edge) * client size / drawn size)). A native point on a bar
// maps outside the client area (below 0, or at or beyond its width or height).
POINT client_point(const ScaledView& view, int native_x, int native_y);

// A native pixel that shows the client point: the middle one of those that show it, so that
// client_point(view, native_point(view, p)) is p for every p inside the client area whenever the
// picture is at least as large as the client area.
POINT native_point(const ScaledView& view, int client_x, int client_y);

// The native pixels that show the client rectangle (right and bottom exclusive): every native
// pixel whose client point lies in it, clipped to the client area.
RECT native_area(const ScaledView& view, const RECT& client_area);

// Draws the part `client_area` of the frame scaled into the native picture: exactly the pixels of
// native_area(view, client_area), each the frame pixel client_point names. `pixels` is the native
// window's top-left 32-bit pixel, `pitch` bytes between its rows.
void scale_frame(const ScaledView& view, const FrameView& frame, const RECT& client_area,
                 std::uint32_t* pixels, int pitch);

}  // namespace platform::detail
