/*
 * Checks the key tracks that the controllers evaluate: linear, discrete and rotation values, the
 * pair of keys around a time, and the stored records. The value tests add keys by hand and ask for
 * times before, between, on and after them. The record tests feed hand-built bytes of the tagged
 * and untagged layouts to a track, or write tracks and read them back from one stream.
 */
#include "framework/a3d/interpolator.h"

#include <gtest/gtest.h>

#include "tests/framework/a3d/a3d_streams.h"

namespace {

using namespace ostra::g;
using ostra::math::QuaternionF;

// A discrete track holds the last key reached, so it still answers "A" at 1.999, where the linear
// one is already at 10 + 10 * 0.9995 = 19.995. The switch happens exactly at the key's time.
// Before the first and after the last key both tracks hold the end value.
TEST(Interpolators, LinearAndDiscreteValuesFollowTheKeys) {
    LinearFloatTrack linear;
    linear.add_key({10.0f, 0.0f});
    linear.add_key({20.0f, 2.0f});
    DiscreteStringTrack discrete;
    discrete.add_key({"A", 0.0f});
    discrete.add_key({"B", 2.0f});
    struct Case {
        float t;
        float linear;
        const char* discrete;
    };
    for (const Case& c : {Case{-1, 10, "A"}, Case{0, 10, "A"}, Case{1, 15, "A"}, Case{1.999f, 19.995f, "A"},
                          Case{2, 20, "B"}, Case{5, 20, "B"}, Case{9, 20, "B"}}) {
        EXPECT_NEAR(linear.value_at(c.t), c.linear, 1e-4) << c.t;
        EXPECT_EQ(discrete.value_at(c.t), c.discrete) << c.t;
    }
}

TEST(Interpolators, OneKeyAndNoKey) {
    LinearFloatTrack one;
    one.add_key({7.0f, 3.0f});
    EXPECT_EQ(one.value_at(-100), 7.0f);
    EXPECT_EQ(one.value_at(100), 7.0f);
    LinearFloatTrack none;
    // A track without keys answers with zero instead of failing, whereas keys_around reports the
    // absence with null pointers.
    EXPECT_EQ(none.value_at(1), 0.0f);
    LinearIntTrack morph_keys;
    EXPECT_EQ(morph_keys.keys_around(1).first, nullptr);
}

TEST(Interpolators, SlerpTakesTheShorterArcAndBlendsNearRotationsLinearly) {
    LinearRotationTrack opposite;
    opposite.add_key({QuaternionF{0, 0, 0, 1}, 0.0f});
    // A quaternion and its negative are the same rotation. Blending the raw numbers would pass
    // through zero at 0.5, so the second key has to be negated first, after which nothing moves.
    opposite.add_key({QuaternionF{0, 0, 0, -1}, 1.0f});
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        const QuaternionF q = opposite.value_at(t);
        EXPECT_NEAR(q.w, 1.0f, 1e-6) << t;
        EXPECT_NEAR(q.x, 0.0f, 1e-6) << t;
    }
    LinearRotationTrack near;
    near.add_key({QuaternionF{0, 0, 0, 1}, 0.0f});
    near.add_key({QuaternionF{0.1f, 0, 0, 0.995f}, 1.0f});
    const QuaternionF q = near.value_at(0.5f);
    // The plain average of the two keys, not renormalised. A true slerp would give about 0.05006
    // here, which the float comparison would reject.
    EXPECT_FLOAT_EQ(q.x, 0.05f);
    EXPECT_FLOAT_EQ(q.w, 0.9975f);
}

TEST(Interpolators, KeysAroundBracketTheMorphTime) {
    LinearIntTrack keys;
    keys.add_key({0, 1.0f});
    keys.add_key({1, 3.0f});
    auto [a, b] = keys.keys_around(1.5f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(b->value, 1);
    EXPECT_FLOAT_EQ((1.5f - a->time) / (b->time - a->time), 0.25f);
    // Outside the span there is no pair to blend, and on the last key's time only the first
    // pointer is set. Callers must test both pointers before using them.
    EXPECT_EQ(keys.keys_around(0.5f).second, nullptr);
    EXPECT_EQ(keys.keys_around(3.0f).first->value, 1);
    EXPECT_EQ(keys.keys_around(3.0f).second, nullptr);
}

TEST(Interpolators, RecordsKeepTheFirstKeyOfATimeAndTheStoredTimes) {
    // Tagged record: begin 5, end 6 (not the key times), three keys with a repeated time.
    a3d_test::Body body;
    body.i32(static_cast<std::int32_t>(kTag1)).f32(5).f32(6).i32(3);
    // Each key is a value followed by its time. The second key repeats time 0 and is dropped, so
    // the value at 0 stays 1 and two keys remain.
    body.f32(1).f32(0).f32(2).f32(0).f32(3).f32(1);
    LinearFloatTrack track;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { body.put(out); }),
                                     [&](auto& in) { track.read(in); }));
    EXPECT_EQ(track.keys.size(), 2u);
    EXPECT_EQ(track.value_at(0), 1.0f);
    // The stored begin and end are kept as they are; from the keys they would have been 0 and 1.
    EXPECT_EQ(track.begin_time, 5.0f);
    EXPECT_EQ(track.end_time, 6.0f);
}

TEST(Interpolators, AnUntaggedLinearRecordStartsWithItsBeginTime) {
    a3d_test::Body body;
    body.f32(0.5f).f32(4).i32(1).f32(9).f32(2);
    LinearFloatTrack track;
    track.add_key({1.0f, 7.0f});  // the untagged layout adds to the keys held
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { body.put(out); }),
                                     [&](auto& in) { track.read(in); }));
    EXPECT_EQ(track.begin_time, 0.5f);
    EXPECT_EQ(track.end_time, 4.0f);
    EXPECT_EQ(track.keys.size(), 2u);
    // The key read at time 2 has to come before the held one at 7, although it was added later.
    EXPECT_EQ(track.value_at(2), 9.0f);
}

TEST(Interpolators, ACountLargerThanTheDataEndsWithTheKeysPresent) {
    a3d_test::Body body;
    // After one whole key the data breaks off in the middle of the second. The read reports
    // failure, the half key is not kept, and the huge count must not drive the loop or an
    // allocation.
    body.i32(static_cast<std::int32_t>(kTag1)).f32(0).f32(1).i32(0x7FFFFFFF).f32(1).f32(0).f32(2);
    LinearFloatTrack track;
    EXPECT_FALSE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { body.put(out); }),
                                      [&](auto& in) { track.read(in); }));
    EXPECT_EQ(track.keys.size(), 1u);
}

TEST(Interpolators, WrittenRecordsReadBack) {
    DiscreteStringTrack names;
    names.add_key({"camera_a", 0.0f});
    names.add_key({"camera_b", 2.5f});
    // The record stores the begin and end times, so they are brought up to date before writing.
    names.update_times();
    LinearColorTrack colours;
    colours.add_key({{0.5f, 0.25f, 1, 0}, 1.0f});
    DiscreteStringTrack names_back;
    LinearColorTrack colours_back;
    // Both tracks share one stream, so the second reads correctly only if the first consumes
    // exactly what it wrote.
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) {
                                         names.write(out);
                                         colours.write(out);
                                     }),
                                     [&](auto& in) {
                                         names_back.read(in);
                                         colours_back.read(in);
                                     }));
    EXPECT_EQ(names_back.value_at(3), "camera_b");
    EXPECT_EQ(names_back.end_time, 2.5f);
    EXPECT_EQ(names_back.key_at(1)->first, "camera_b");
    EXPECT_EQ(colours_back.value_at(0).g, 0.25f);
}

}  // namespace
