// The indicators over the active character and the chosen customer, and the numbered walking
// targets.
#include "game/scene/selection_renderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include "game/logic/customer.h"
#include "game/logic/subject.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using ostra::varnwick::logic::Customer;
using ostra::varnwick::logic::Point2f;
using ostra::varnwick::logic::Subject;

// Gives each test the indicator strips, the target background and the skins that name them.
struct SelectionTest : scene_test::SceneFixture {
    void SetUp() override {
        // The base goes first: it enters the temporary folder and sets the image source and
        // property managers that the skins need. The font is added before the skins that refer to
        // it are created.
        SceneFixture::SetUp();
        add_plain_font();
        // 10x20 strips of two rows: 10x10 frames.
        images["data/mark.png"] = scene_test::solid(10, 20, 0xFFFFFFFF);
        images["data/chosen.png"] = scene_test::solid(10, 20, 0xFFFFFFFF);
        images["data/target.png"] = scene_test::solid(16, 16, 0xFF808080);
        // The images themselves have one row; n_rows="2" in the skin is what cuts them into
        // frames. The customer offsets differ by kind so that a wrong choice shows in the
        // position.
        load_skins(
            "<game><active-assistant path=\"mark.png\" n_rows=\"2\" play-time=\"1\">"
            "<mark-offset offset=\"0;-30\"/></active-assistant>"
            "<active-customer path=\"chosen.png\" n_rows=\"2\" play-time=\"1\"><offsets>"
            "<businessman offset=\"1;-40\"/><aged offset=\"2;-20\"/></offsets></active-customer></game>",
            "<game><subject-targets-renderer><background path=\"target.png\"/>"
            "<marker color=\"255;255;0\"><font id=\"plain\"/></marker></subject-targets-renderer></game>");
    }
};

TEST_F(SelectionTest, AssistantIndicatorFollowsItsTargetUntilItGoes) {
    ActiveAssistantRenderer r;
    EXPECT_EQ(r.layer(), 600);
    auto seller = std::make_shared<Subject>();
    seller->set_position(Point2f{100.7f, 50.2f});
    r.set_target(seller);
    // The subject's fractions are cut off before the offset and half a frame are applied.
    EXPECT_EQ(r.indicator_position().x, 95);  // 100 - 10/2 + 0
    EXPECT_EQ(r.indicator_position().y, 15);  // 50 - 30 - 10/2
    seller->set_position(Point2f{200, 60});
    r.update(0.1f);
    EXPECT_EQ(r.indicator_position().x, 195);
    // Drops the test's only pointer to the seller. The next update must leave the indicator at its
    // last place and not end the renderer.
    seller.reset();
    r.update(0.1f);
    EXPECT_EQ(r.indicator_position().x, 195);
    EXPECT_FALSE(r.is_finished());
}

TEST_F(SelectionTest, CustomerIndicatorUsesTheKindsOffsetAndHidesWithoutCustomer) {
    ActiveCustomerRenderer r;
    EXPECT_EQ(r.layer(), 601);
    struct Case {
        int kind;
        int x, y;
    };
    // Kind 0 takes the businessman offset: 100 - 5 + 1 = 96 and 100 - 40 - 5 = 55. Kind 1 takes
    // the aged one: 97 and 75. The position is right straight after set_target, without an update.
    for (const Case c : {Case{0, 96, 55}, Case{1, 97, 75}}) {
        auto customer = std::make_shared<Customer>(c.kind);
        customer->set_position(Point2f{100, 100});
        r.set_target(customer);
        EXPECT_TRUE(r.indicator_visible());
        EXPECT_EQ(r.indicator_position().x, c.x);
        EXPECT_EQ(r.indicator_position().y, c.y);
    }
    // An explicit null target hides the indicator, unlike a customer that goes away while chosen.
    r.set_target(nullptr);
    EXPECT_FALSE(r.indicator_visible());

    // A customer that disappears leaves the indicator where it was, still shown.
    auto customer = std::make_shared<Customer>(0);
    customer->set_position(Point2f{10, 100});
    r.set_target(customer);
    customer.reset();
    r.update(0.5f);
    EXPECT_TRUE(r.indicator_visible());
    EXPECT_EQ(r.indicator_position().x, 6);
}

// The pixels an indicator paints on a clear 200 x 200 picture.
int painted_pixels(IndicatorRenderer& r) {
    Lark::MemoryImage picture;
    picture.Create(200, 200);
    // Cleared by hand so that each pixel with alpha afterwards was painted by the indicator.
    std::fill(picture.GetBits(), picture.GetBits() + 200 * 200, 0u);
    {
        // The inner scope ends the Graphics before the pixels are read.
        Lark::Graphics g(&picture);
        r.draw(g);
    }
    return static_cast<int>(std::count_if(picture.GetBits(), picture.GetBits() + 200 * 200,
                                          [](std::uint32_t p) { return (p >> 24) != 0; }));
}

// The player's click on the chosen customer changes what the indicator draws: twice its size at
// once, back to its own size when the pulse is over; the indicator stays where it was.
TEST_F(SelectionTest, AChosenCustomersIndicatorAnswersTheClick) {
    ActiveCustomerRenderer r;
    auto customer = std::make_shared<Customer>(0);
    customer->set_position(Point2f{100, 100});
    r.set_target(customer);
    r.update(0.05f);
    const int plain = painted_pixels(r);
    ASSERT_GT(plain, 0);
    const IntPoint at = r.indicator_position();
    r.pulse();
    EXPECT_FLOAT_EQ(r.pulse_scale(), 2.0f);
    // Doubling both sides covers four times the area, 10 x 10 against 20 x 20; asking for three
    // times leaves room for differences at the edges.
    EXPECT_GE(painted_pixels(r), 3 * plain);
    EXPECT_EQ(r.indicator_position(), at);
    r.update(ActiveCustomerRenderer::kPulseTime / 2);
    const int half = painted_pixels(r);
    EXPECT_GT(half, plain);
    // This brings the total to one and a half pulse times, so it also checks that the scale stops
    // at 1 and does not shrink further.
    r.update(ActiveCustomerRenderer::kPulseTime);
    EXPECT_FLOAT_EQ(r.pulse_scale(), 1.0f);
    EXPECT_EQ(painted_pixels(r), plain);
}

// A controller that only reports the targets the test writes into it. It never moves and never
// calls the callback given to move_to; target() does not check its index.
struct FakeMover : SubjectAnimationControllerBase {
    std::vector<IntPoint> targets;
    unsigned targets_count() const override { return static_cast<unsigned>(targets.size()); }
    IntPoint target(unsigned i) const override { return targets[i]; }
    void move_to(IntPoint, bool, std::function<void()>) override {}
    bool targets_empty() const override { return targets.empty(); }
    void update(float) override {}
    bool is_standing() const override { return true; }
    bool is_moving() const override { return false; }
    int direction() const override { return 0; }
    FloatPoint position() const override { return {0, 0}; }
};

TEST_F(SelectionTest, TargetLabelsFollowTheCountNotThePlaces) {
    SubjectTargetsRenderer r;
    EXPECT_EQ(r.layer(), 50);
    auto mover = std::make_shared<FakeMover>();
    mover->targets = {{100, 100}, {200, 50}};
    r.set_controller(mover);
    EXPECT_TRUE(r.labels().empty());  // set_controller does not rebuild
    r.update(0.1f);
    // A copy, so the old places can still be compared after the renderer rebuilds its own list.
    auto labels = r.labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, L"1");
    EXPECT_EQ(labels[1].text, L"2");
    // Labels are centred on their target, by half their own size.
    EXPECT_EQ(labels[0].x, 100 - labels[0].width / 2);
    EXPECT_EQ(labels[0].y, 100 - labels[0].height / 2);
    EXPECT_GT(labels[0].width, 20);

    // Same count, other places: seen only at refresh.
    mover->targets = {{10, 10}, {20, 20}};
    // The count is still two, so the update keeps the old labels although both targets moved.
    r.update(0.1f);
    EXPECT_EQ(r.labels()[0].x, labels[0].x);
    // Rebuilds whatever the count. The first label still reads "1", so the width measured earlier
    // still applies.
    r.refresh();
    EXPECT_EQ(r.labels()[0].x, 10 - labels[0].width / 2);

    // The count drops from two to zero, which the next update notices without a refresh.
    mover->targets.clear();
    r.update(0.1f);
    EXPECT_TRUE(r.labels().empty());
}

}  // namespace
