// Scaled presentation of a window's frames (scaling_internal.h): the fit of the picture, the
// nearest-pixel map between native and client points, and the drawing of a frame part by it.
#include "platform/window/scaling_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::detail {
namespace {

// Division rounding towards minus infinity (the native point may lie left of the picture).
long long floor_div(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long long ceil_div(long long a, long long b) {
    return -floor_div(-a, b);
}

int width_of(const RECT& r) {
    return r.right - r.left;
}

int height_of(const RECT& r) {
    return r.bottom - r.top;
}

// The first native offset (from the picture's edge) that shows client coordinate `c`.
int first_showing(long long c, int client, int drawn) {
    return static_cast<int>(ceil_div(c * drawn, client));
}

}  // namespace

ScaledView scaled_view(int client_width, int client_height, int native_width, int native_height) {
    ScaledView view;
    view.client_width = std::max(client_width, 1);
    view.client_height = std::max(client_height, 1);
    view.native_width = std::max(native_width, 1);
    view.native_height = std::max(native_height, 1);
    const long long cw = view.client_width, ch = view.client_height;
    const long long nw = view.native_width, nh = view.native_height;
    long long dw = nw, dh = nh;
    if (nw * ch <= nh * cw)
        dh = std::max(1LL, (nw * ch + cw / 2) / cw);  // as wide as the window: bars above and below
    else
        dw = std::max(1LL, (nh * cw + ch / 2) / ch);  // as high as the window: bars left and right
    const LONG left = static_cast<LONG>((nw - dw) / 2);
    const LONG top = static_cast<LONG>((nh - dh) / 2);
    view.drawn = RECT{left, top, left + static_cast<LONG>(dw), top + static_cast<LONG>(dh)};
    return view;
}

POINT client_point(const ScaledView& view, int native_x, int native_y) {
    const long long x = floor_div(static_cast<long long>(native_x - view.drawn.left) * view.client_width,
                                  width_of(view.drawn));
    const long long y = floor_div(static_cast<long long>(native_y - view.drawn.top) * view.client_height,
                                  height_of(view.drawn));
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

POINT native_point(const ScaledView& view, int client_x, int client_y) {
    const int dw = width_of(view.drawn), dh = height_of(view.drawn);
    const int x0 = first_showing(client_x, view.client_width, dw);
    const int x1 = std::max(x0, first_showing(client_x + 1LL, view.client_width, dw) - 1);
    const int y0 = first_showing(client_y, view.client_height, dh);
    const int y1 = std::max(y0, first_showing(client_y + 1LL, view.client_height, dh) - 1);
    return POINT{view.drawn.left + (x0 + x1) / 2, view.drawn.top + (y0 + y1) / 2};
}

RECT native_area(const ScaledView& view, const RECT& client_area) {
    const LONG left = std::clamp<LONG>(client_area.left, 0, view.client_width);
    const LONG top = std::clamp<LONG>(client_area.top, 0, view.client_height);
    const LONG right = std::clamp<LONG>(client_area.right, left, view.client_width);
    const LONG bottom = std::clamp<LONG>(client_area.bottom, top, view.client_height);
    const int dw = width_of(view.drawn), dh = height_of(view.drawn);
    return RECT{view.drawn.left + first_showing(left, view.client_width, dw),
                view.drawn.top + first_showing(top, view.client_height, dh),
                view.drawn.left + first_showing(right, view.client_width, dw),
                view.drawn.top + first_showing(bottom, view.client_height, dh)};
}

void scale_frame(const ScaledView& view, const FrameView& frame, const RECT& client_area,
                 std::uint32_t* pixels, int pitch) {
    const RECT area = native_area(view, client_area);
    if (area.left >= area.right || area.top >= area.bottom || !frame.pixels)
        return;
    // The frame column of every native column of the area, found once.
    std::vector<int> columns(static_cast<std::size_t>(area.right - area.left));
    for (LONG x = area.left; x < area.right; ++x)
        columns[static_cast<std::size_t>(x - area.left)] =
            std::clamp<int>(client_point(view, x, view.drawn.top).x, 0, frame.width - 1);
    auto* base = reinterpret_cast<unsigned char*>(pixels);
    const auto* source_base = reinterpret_cast<const unsigned char*>(frame.pixels);
    const std::size_t row_bytes = columns.size() * 4;
    // A picture as wide as the client area shows the frame's columns side by side: a row is one copy.
    const bool own_columns = width_of(view.drawn) == view.client_width;
    int last_source_row = -1;
    const std::uint32_t* last_row = nullptr;
    for (LONG y = area.top; y < area.bottom; ++y) {
        const int source_row = std::clamp<int>(client_point(view, view.drawn.left, y).y, 0, frame.height - 1);
        auto* row =
            reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch) + area.left;
        if (source_row == last_source_row) {
            // A frame row shown on several native rows is scaled once and copied.
            std::memcpy(row, last_row, row_bytes);
            continue;
        }
        const auto* source = reinterpret_cast<const std::uint32_t*>(
            source_base + static_cast<std::ptrdiff_t>(source_row) * frame.pitch);
        if (own_columns)
            std::memcpy(row, source + columns.front(), row_bytes);
        else
            for (std::size_t i = 0; i < columns.size(); ++i)
                row[i] = source[columns[i]];
        last_source_row = source_row;
        last_row = row;
    }
}

}  // namespace platform::detail
