// Captures of the widget tree through the 3D device's render target.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/d3d/RTImage.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "ostra/lark/gui/gui_utils.h"
#include "tests/engine/graphics/d3d/d3d_fixture.h"

namespace {

using d3d_test::D3DFixture;

// A widget that fills its rectangle with one colour.
class Filled : public Lark::Widget {
public:
    explicit Filled(Lark::Color colour) : colour_(colour) {}
    void Draw(Lark::Graphics* g) override {
        g->SetColor(colour_);
        g->FillRect(0, 0, mWidth, mHeight);
    }

private:
    Lark::Color colour_;
};

// Each channel within 1 of the expected value (the copy is blended into the destination).
void expect_near(std::uint32_t actual, std::uint32_t expected, const char* where) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 1) << where << std::hex << ": " << actual << " vs " << expected;
    }
}

TEST_F(D3DFixture, ScreenCaptureGoesThroughARenderTarget) {
    Open(100, 60);
    Lark::WidgetManager manager;
    Filled back(Lark::Color(0, 0, 255));
    Filled box(Lark::Color(255, 0, 0));
    back.Resize(0, 0, 100, 60);
    box.Resize(90, 50, 10, 10);  // the bottom right corner
    manager.AddWidget(&back);
    manager.AddWidget(&box);

    const auto target = ostra::lark::capture_screen_render_target(manager, 100, 60, d3d.get());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetWidth(), 128);
    EXPECT_EQ(target->GetHeight(), 64);
    const auto exact = ostra::lark::capture_screen_image(manager, 100, 60, d3d.get());
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->GetWidth(), 100);
    EXPECT_EQ(exact->GetHeight(), 60);
    EXPECT_EQ(exact->GetBits()[59 * 100 + 99], 0xFFFF0000u);

    Lark::MemoryImage wrong;
    wrong.Create(99, 60);
    EXPECT_THROW(ostra::lark::capture_screen(wrong, manager, 100, 60, d3d.get()), std::runtime_error);
    Lark::MemoryImage shot;
    shot.Create(100, 60);
    shot.Clear();
    ostra::lark::capture_screen(shot, manager, 100, 60, d3d.get());
    const std::uint32_t* bits = shot.GetBits();
    const struct {
        int x, y;
        std::uint32_t colour;
    } cases[] = {{0, 0, 0xFF0000FFu},
                 {50, 30, 0xFF0000FFu},
                 {89, 49, 0xFF0000FFu},
                 {95, 55, 0xFFFF0000u},
                 {99, 59, 0xFFFF0000u}};
    for (const auto& c : cases)
        expect_near(bits[c.y * 100 + c.x], c.colour,
                    (std::to_string(c.x) + "," + std::to_string(c.y)).c_str());
    manager.RemoveWidget(&box);
    manager.RemoveWidget(&back);
}

}  // namespace
