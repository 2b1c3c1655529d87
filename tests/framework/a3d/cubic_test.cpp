/*
 * Checks cubic tracks, the manager that plays several key lists against one running time, and the
 * list that starts renderers after a delay. The cubic tests compare values with results worked out
 * by hand and then pass a curve through a stream. The other two classes are driven by elapsed
 * time: each update adds its step to a clock, so the order and size of the updates decide what is
 * seen.
 */
#include "framework/a3d/cubic.h"

#include <gtest/gtest.h>

#include "tests/framework/a3d/a3d_streams.h"

namespace {

using namespace ostra::g;

TEST(Cubic, KeysAreSortedAndEndTangentsShapeTheCurve) {
    CubicFloat flat;
    flat.use_start_tangent = flat.use_end_tangent = true;
    flat.add_key(10, 1);
    flat.add_key(0, 0);  // out of order
    CubicFloat straight;
    straight.add_key(0, 0);
    straight.add_key(10, 1);
    struct Case {
        float t, flat, straight;
    };
    for (const Case& c :
         {Case{-1, 0, 0}, Case{0, 0, 0}, Case{0.5f, 5, 5}, Case{0.25f, 1.5625f, 2.5f}, Case{2, 10, 10}}) {
        EXPECT_NEAR(flat.value_at(c.t), c.flat, 1e-5) << c.t;
        EXPECT_NEAR(straight.value_at(c.t), c.straight, 1e-5) << c.t;
    }
    // Zero slope at both ends of the flat curve: a small step changes the value by its square.
    EXPECT_NEAR(flat.value_at(0.001f), 0.0f, 1e-4);
    EXPECT_NEAR(flat.value_at(0.999f), 10.0f, 1e-4);
}

TEST(Cubic, InnerKeysGetCatmullRomTangents) {
    CubicFloat track;
    track.add_key(0, 0);
    track.add_key(2, 1);
    track.add_key(10, 2);
    // The result is dropped; the call is there so that the tangents are up to date before the keys
    // are read directly.
    track.value_at(0);
    // The slope across the neighbours is (10 - 0) / (2 - 0) = 5, whatever the middle key's own
    // value is.
    EXPECT_FLOAT_EQ(track.keys[1].out_tangent, 5.0f);
    EXPECT_FLOAT_EQ(track.keys[1].in_tangent, 5.0f);
    CubicFloat empty;
    EXPECT_EQ(empty.value_at(1), 0.0f);
}

TEST(Cubic, RecordsRoundTrip) {
    CubicVector2 track;
    track.tension = 0.5f;
    track.add_key({1, 2}, 0);
    track.add_key({3, 4}, 1);
    track.value_at(0.5f);
    CubicVector2 back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { track.write(out); }),
                                     [&](auto& in) { back.read(in); }));
    EXPECT_EQ(back.tension, 0.5f);
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_FLOAT_EQ(back.value_at(0.5f).x, track.value_at(0.5f).x);
}

TEST(InterpolatorsManager, FollowsItsKeysUntilTheLastOne) {
    InterpolatorsManager manager;
    EXPECT_TRUE(manager.is_finished());
    // A position key is a time, x and y; the keys of the second list are a time and a value. The
    // lists may end at different times, here 1 and 2, and may be empty.
    manager.set_keys({{{0, 0, 0}, {1, 100, 50}}, {{0, 1}, {2, 3}}, {}});
    EXPECT_FALSE(manager.is_finished());
    EXPECT_FALSE(manager.has_no_position_keys());
    manager.update(0.5f);
    EXPECT_FLOAT_EQ(manager.position().x, 50);
    EXPECT_FLOAT_EQ(manager.position().y, 25);
    // The clock now stands at 1.5, past the last position key, so the position stays at its end
    // while the second list is still running.
    manager.update(1.0f);
    EXPECT_FLOAT_EQ(manager.position().x, 100);
    const float first = manager.first_value();
    manager.update(1.0f);  // past the last key (2): no evaluation
    EXPECT_EQ(manager.first_value(), first);
    EXPECT_TRUE(manager.is_finished());
}

struct CountingRenderer : DelayedRendererList::Renderer {
    int updates = 0, draws = 0, lifetime = 2;
    void update(float) override { ++updates; }
    bool is_finished() const override { return updates >= lifetime; }
    void draw(Lark::Graphics&) override { ++draws; }
};

TEST(DelayedRenderers, StartAtTheirTimeAndLeaveWhenFinished) {
    DelayedRendererList list;
    auto now = std::make_shared<CountingRenderer>();
    auto later = std::make_shared<CountingRenderer>();
    list.add(0, now);
    list.add(1.5f, later);
    list.update(1);
    EXPECT_EQ(now->updates, 1);
    EXPECT_EQ(later->updates, 0);
    list.update(1);
    EXPECT_EQ(list.size(), 1u);  // now finished after two updates
    // The clock reached 2, past the start at 1.5, so this renderer gets its first update in the
    // same step in which the other one leaves.
    EXPECT_EQ(later->updates, 1);
}

}  // namespace
