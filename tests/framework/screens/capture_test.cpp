// Captures of the widget tree through the 3D device's render target.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/d3d/RTImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/screens/gui_utils.h"
#include "framework/screens/lark_basic_screen.h"
#include "tests/engine/d3d/d3d_fixture.h"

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

// A control that fills its rectangle with green.
class GreenControl : public ostra::lark::Control {
public:
    void on_draw(Lark::Graphics* g) override {
        const ostra::lark::Size size = get_dimensions();
        g->SetColor(Lark::Color(0, 255, 0));
        g->FillRect(0, 0, size.width, size.height);
    }
};

// Each channel within 1 of the expected value (the copy is blended into the destination).
void expect_near(std::uint32_t actual, std::uint32_t expected, const char* where) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 1) << where << std::hex << ": " << actual << " vs " << expected;
    }
}

// A 100 x 60 screen's widgets: one over the whole screen and a 10 x 10 box in its bottom
// right corner, each filled with its colour.
struct BackAndBox {
    BackAndBox(Lark::Color back_colour, Lark::Color box_colour) : back(back_colour), box(box_colour) {
        back.Resize(0, 0, 100, 60);
        box.Resize(90, 50, 10, 10);
    }
    Filled back;
    Filled box;
};

TEST_F(D3DFixture, ScreenCaptureGoesThroughARenderTarget) {
    Open(100, 60);
    Lark::WidgetManager manager;
    BackAndBox widgets(Lark::Color(0, 0, 255), Lark::Color(255, 0, 0));
    Filled& back = widgets.back;
    Filled& box = widgets.box;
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

    // A control and a screen rendered on their own.
    GreenControl control;
    EXPECT_FALSE(ostra::lark::render_control_to_render_target(control, &manager, d3d.get()));  // no area
    control.set_dimensions(ostra::lark::Size{20, 10});
    const auto rendered = ostra::lark::render_control_to_render_target(control, &manager, d3d.get());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetWidth(), 20);
    EXPECT_EQ(rendered->GetBits()[9 * 20 + 19], 0xFF00FF00u);
    EXPECT_EQ(control.widget()->GetManager(), nullptr);  // lent for the drawing only

    auto* root = new GreenControl;
    root->set_dimensions(ostra::lark::Size{30, 20});
    ostra::lark::BasicScreen screen("", root);
    std::unique_ptr<Lark::RTImage> picture(ostra::lark::create_screen_render_image(screen, d3d.get()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 1024);
    EXPECT_EQ(picture->GetHeight(), 1024);
    EXPECT_EQ(picture->GetBits()[19 * 1024 + 29], 0xFF00FF00u);
    EXPECT_EQ(picture->GetBits()[20 * 1024 + 30], 0u);
}

// Every capture draws into the same render target: each shows only what the screen shows at
// its time, never what a capture before it left there, also after the device released it.
TEST_F(D3DFixture, EachScreenCaptureShowsOnlyItsOwnPicture) {
    Open(100, 60);
    Lark::WidgetManager manager;
    BackAndBox widgets(Lark::Color(255, 0, 0), Lark::Color(0, 0, 255));
    Filled& red = widgets.back;
    Filled& box = widgets.box;
    const auto capture = [&](const char* when, std::uint32_t corner) {
        Lark::MemoryImage shot;
        shot.Create(100, 60);
        shot.Clear();
        ostra::lark::capture_screen(shot, manager, 100, 60, d3d.get());
        expect_near(shot.GetBits()[5 * 100 + 5], corner, when);
        expect_near(shot.GetBits()[55 * 100 + 95], 0xFF0000FFu, when);
    };
    manager.AddWidget(&red);
    manager.AddWidget(&box);
    capture("all red", 0xFFFF0000u);
    manager.RemoveWidget(&red);
    capture("the red gone", 0u);
    d3d->OnFreeVideoMemory();
    capture("after the device released its textures", 0u);
    manager.AddWidget(&red);
    manager.RemoveWidget(&box);
    manager.AddWidget(&box);
    capture("red again", 0xFFFF0000u);
    manager.RemoveWidget(&box);
    manager.RemoveWidget(&red);
}

}  // namespace
