// The map between a scaled window's pixels and its client area: where the picture lies (bars
// where the window's shape is not the client's), which client point a click lands on, the pixel
// the cursor is put on for a client point, and the pixels a frame part is drawn to.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window/scaling_internal.h"

namespace {

using platform::detail::client_point;
using platform::detail::native_area;
using platform::detail::native_point;
using platform::detail::scale_frame;
using platform::detail::scaled_view;
using platform::detail::ScaledView;

// Window size, click position -> game position, for the game's 800 x 600 picture.
TEST(WindowScaling, AClickInTheWindowLandsOnTheGamePointShownThere) {
    struct Case {
        int width, height;   // the window
        RECT drawn;          // where the picture lies
        int x, y;            // the click
        int game_x, game_y;  // where the game sees it (outside 0..799 x 0..599 on a bar)
    };
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}, 0, 0, 0, 0},
        {800, 600, {0, 0, 800, 600}, 799, 599, 799, 599},
        // x2: each game pixel is a 2 x 2 block.
        {1600, 1200, {0, 0, 1600, 1200}, 1, 1, 0, 0},
        {1600, 1200, {0, 0, 1600, 1200}, 2, 3, 1, 1},
        {1600, 1200, {0, 0, 1600, 1200}, 1001, 800, 500, 400},
        {1600, 1200, {0, 0, 1600, 1200}, 1599, 1199, 799, 599},
        // A wide window: bars left and right, 240 pixels each.
        {1920, 1080, {240, 0, 1680, 1080}, 239, 540, -1, 300},
        {1920, 1080, {240, 0, 1680, 1080}, 240, 0, 0, 0},
        {1920, 1080, {240, 0, 1680, 1080}, 1679, 1079, 799, 599},
        {1920, 1080, {240, 0, 1680, 1080}, 1680, 1079, 800, 599},
        {1920, 1080, {240, 0, 1680, 1080}, 0, 0, -134, 0},
        // A tall window: bars above and below, 50 pixels each.
        {1600, 1300, {0, 50, 1600, 1250}, 800, 49, 400, -1},
        {1600, 1300, {0, 50, 1600, 1250}, 800, 50, 400, 0},
        {1600, 1300, {0, 50, 1600, 1250}, 800, 1249, 400, 599},
        {1600, 1300, {0, 50, 1600, 1250}, 800, 1250, 400, 600},
        // x1.25: five window pixels show four game pixels.
        {1000, 750, {0, 0, 1000, 750}, 4, 4, 3, 3},
        {1000, 750, {0, 0, 1000, 750}, 5, 5, 4, 4},
        {1000, 750, {0, 0, 1000, 750}, 999, 749, 799, 599},
        // Odd sizes: the picture is centred, a leftover pixel goes to the bar after it.
        {1001, 600, {100, 0, 900, 600}, 100, 0, 0, 0},
        {1001, 600, {100, 0, 900, 600}, 900, 0, 800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
        const ScaledView view = scaled_view(800, 600, c.width, c.height);
        EXPECT_EQ(view.drawn.left, c.drawn.left);
        EXPECT_EQ(view.drawn.top, c.drawn.top);
        EXPECT_EQ(view.drawn.right, c.drawn.right);
        EXPECT_EQ(view.drawn.bottom, c.drawn.bottom);
        const POINT game = client_point(view, c.x, c.y);
        EXPECT_EQ(game.x, c.game_x);
        EXPECT_EQ(game.y, c.game_y);
    }
}

// The cursor put on a game point (a warp, or the hot spot the game places) is on a window pixel
// that shows that very point, for every point and every scale, also uneven ones; so a click there
// comes back as the same point.
TEST(WindowScaling, TheCursorPutOnAGamePointClicksThatPoint) {
    const struct {
        int client_width, client_height, width, height;
    } views[] = {{800, 600, 1600, 1200}, {800, 600, 2400, 1800}, {800, 600, 1000, 750},
                 {800, 600, 1920, 1080}, {800, 600, 1366, 768},  {800, 600, 803, 601},
                 {7, 5, 23, 11}};
    for (const auto& v : views) {
        const ScaledView view = scaled_view(v.client_width, v.client_height, v.width, v.height);
        int wrong = 0;
        for (int y = 0; y < v.client_height; ++y)
            for (int x = 0; x < v.client_width; ++x) {
                const POINT native = native_point(view, x, y);
                const POINT back = client_point(view, native.x, native.y);
                wrong += back.x != x || back.y != y || native.x < 0 || native.y < 0 || native.x >= v.width ||
                         native.y >= v.height;
            }
        EXPECT_EQ(wrong, 0) << v.width << "x" << v.height << " for " << v.client_width << "x"
                            << v.client_height;
    }
}

// A part of a frame is drawn to exactly the window pixels that show it: each one the frame pixel a
// click there would land on, nothing beside it touched (the rest of the window keeps what it
// showed), for parts at the edges and inside, on scales with and without bars.
TEST(WindowScaling, AFramePartIsDrawnToExactlyThePixelsThatShowIt) {
    constexpr int kClientWidth = 7, kClientHeight = 5;
    std::vector<std::uint32_t> frame(kClientWidth * kClientHeight);
    for (int i = 0; i < kClientWidth * kClientHeight; ++i)
        frame[i] = 0x100u + static_cast<std::uint32_t>(i);
    const platform::FrameView view_of_frame{frame.data(), kClientWidth, kClientHeight, kClientWidth * 4};
    const RECT parts[] = {{0, 0, 7, 5}, {2, 1, 5, 4},   {6, 4, 7, 5},
                          {0, 3, 3, 5}, {-3, -3, 2, 2}, {3, 3, 3, 3}};
    // Scaled up with and without bars, the client's own size, and that size between bars.
    const struct {
        int width, height;
    } windows[] = {{14, 10}, {23, 11}, {9, 20}, {7, 5}, {10, 7}, {12, 5}, {7, 9}};
    constexpr std::uint32_t kUntouched = 0xDEADBEEFu;
    for (const auto& w : windows)
        for (const RECT& part : parts) {
            SCOPED_TRACE(::testing::Message() << w.width << "x" << w.height << " part " << part.left << ","
                                              << part.top << "-" << part.right << "," << part.bottom);
            const ScaledView view = scaled_view(kClientWidth, kClientHeight, w.width, w.height);
            // A margin of one row after the window's pixels catches a write past its end.
            std::vector<std::uint32_t> window(static_cast<std::size_t>(w.width) * (w.height + 1), kUntouched);
            scale_frame(view, view_of_frame, part, window.data(), w.width * 4);
            const RECT area = native_area(view, part);
            int wrong = 0;
            for (int y = 0; y <= w.height; ++y)
                for (int x = 0; x < w.width; ++x) {
                    const POINT p = client_point(view, x, y);
                    const bool shows = y < w.height && p.x >= std::max<LONG>(part.left, 0) &&
                                       p.y >= std::max<LONG>(part.top, 0) && p.x < part.right &&
                                       p.y < part.bottom && p.x < kClientWidth && p.y < kClientHeight;
                    const std::uint32_t expected = shows ? frame[p.y * kClientWidth + p.x] : kUntouched;
                    wrong += window[y * w.width + x] != expected;
                    // The area named for the window's update is the same set of pixels.
                    wrong += shows != (x >= area.left && x < area.right && y >= area.top && y < area.bottom);
                }
            EXPECT_EQ(wrong, 0);
        }
}

}  // namespace
