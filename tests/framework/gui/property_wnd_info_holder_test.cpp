// Preview pictures: sizes from the drawables' positions and sizes, the mask, and rendering into
// the window's buffer.
#include "framework/gui/property_wnd_info_holder.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"

namespace {

using ostra::lark::PropertyWndInfoHolder;

struct Box : ostra::lark::PreviewSource {
    int x, y, w, h;
    Box(int left, int top, int width, int height) : x(left), y(top), w(width), h(height) {}
    void position(int& px, int& py) const override { px = x, py = y; }
    void dimensions(int& pw, int& ph) const override { pw = w, ph = h; }
    void draw(Lark::Graphics& g) override {
        g.SetColor(Lark::Color(255, 255, 255, 255));
        g.FillRect(0, 0, w, h);
    }
};

TEST(PreviewPictures, SizeAndRender) {
    PropertyWndInfoHolder holder;
    holder.add_preview("e", boost::shared_ptr<Box>(new Box(10, 5, 20, 10)), 1);
    int width = -1, height = -1, row = -1, format = -1;
    holder.picture_size("e", width, height, row, format, 2);  // no entry shares a bit
    EXPECT_EQ(width, -1);
    EXPECT_EQ(format, -1);
    holder.picture_size("e", width, height, row, format, 1);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 15);
    EXPECT_EQ(row, 120);
    EXPECT_EQ(format, 5);

    std::vector<std::uint32_t> pixels(30 * 15, 0xDEADBEEF);
    const std::size_t bytes = pixels.size() * 4;
    EXPECT_EQ(holder.render_picture("e", pixels.data(), bytes, 2), 0u);
    EXPECT_EQ(pixels[0], 0xDEADBEEF);  // untouched
    EXPECT_EQ(holder.render_picture("e", pixels.data(), bytes - 1, 1), 0u);
    EXPECT_EQ(holder.render_picture("missing", pixels.data(), bytes, 1), 0u);
    ASSERT_EQ(holder.render_picture("e", pixels.data(), bytes, 1), bytes);
    EXPECT_EQ(pixels[0] >> 24, 0u);                        // left and above stay transparent
    EXPECT_NE(pixels[5 * 30 + 10], 0u);                    // the drawable's first pixel
    EXPECT_EQ(pixels[14 * 30 + 29], pixels[5 * 30 + 10]);  // and its last

    // Property previews are found through their property file's manager id; a file never
    // registered gives the empty id.
    holder.add_preview_for("e", "color", "", boost::shared_ptr<Box>(new Box(0, 0, 2, 2)), 1);
    holder.picture_size_for("e", "color", "unknown.xml", width, height, row, format, 1);
    EXPECT_EQ(width, 2);
    holder.remove_preview_for("e", "color", "");
    width = -1;
    holder.picture_size_for("e", "color", "unknown.xml", width, height, row, format, 1);
    EXPECT_EQ(width, -1);
}

}  // namespace
