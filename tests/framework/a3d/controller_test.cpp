/*
 * Checks how animation controllers turn a time into a local time, how an owning object keeps and
 * drives its controllers, how a transformation is built from tracks or defaults, and how all of it
 * is stored in a stream. A recording probe stands in for real controllers wherever only the call
 * matters. The stream tests write to a byte string and read it into new objects. Reads must follow
 * the order of the writes exactly, because a reference to an object already in the stream resolves
 * to that same object. The last groups follow reference counts through copying, writing, reading
 * and destruction.
 */
#include "framework/a3d/controller.h"

#include <gtest/gtest.h>

#include "framework/a3d/factories.h"
#include "framework/a3d/type_names.h"
#include "tests/framework/a3d/a3d_streams.h"

namespace {

using namespace ostra::g;
using ostra::lark::a3d::MaterialAlphaController;
namespace names = ostra::lark::a3d::names;

// A controller that records what it was applied with.
struct Probe : Controller {
    // Starts at -1, a time the tests never pass to apply, so a probe that was never applied stays
    // recognisable.
    float applied = -1;
    int count = 0;
    void apply(float time) override {
        applied = time;
        ++count;
    }
};

// Each case sets a mode and a range, then maps t into that range. Looping keeps the remainder: 5
// in [0, 2] gives 1, and -0.5 wraps up to 1.5, not down to a negative time. Ping-pong reflects the
// remainder in odd cycles: 2.5 lies 0.5 into cycle 1, so the result is 2 - 0.5 = 1.5.
TEST(Controllers, LocalTimeByMode) {
    struct Case {
        int mode;
        float start, end, t, expected;
    };
    const float inf = kInfinity;
    for (const Case& c : {
             Case{1, 0, 2, 5, 1},  // loop
             Case{1, 0, 2, -0.5f, 1.5f},
             Case{2, 0, 2, 3, 1},  // ping-pong, odd cycle mirrored
             Case{2, 0, 2, 5, 1},  // even cycle
             Case{2, 0, 2, 2.5f, 1.5f},
             Case{1, 1, inf, -4, 1},  // an infinite end clamps
             Case{1, 1, inf, 70, 70},
             Case{1, 2, 2, 9, 2},   // zero length pins to the start
             Case{2, 3, 1, 9, 3},   // negative length too
             Case{0, 1, 3, -4, 1},  // clamp
             Case{0, 1, 3, 7, 3},
         }) {
        Probe p;
        p.mode = c.mode;
        p.range_start = c.start;
        p.range_end = c.end;
        // The mode and t are streamed into the message because the loop shares one line, and a
        // failure would not otherwise tell which case broke.
        EXPECT_FLOAT_EQ(p.compute_local_time(c.t), c.expected) << c.mode << " " << c.t;
    }
}

TEST(Controllers, ADisabledControllerKeepsItsLocalTime) {
    Probe p;
    p.range_end = 10;
    // This call is needed for its side effect: it stores 4 as the local time, which the disabled
    // controller must go on returning when it is asked about 7.
    p.compute_local_time(4);
    p.enabled = false;
    EXPECT_EQ(p.compute_local_time(7), 4.0f);
}

TEST(Controllers, ListsApplyInOrderDropExpiredAndRemoveByPointer) {
    ControlledObj owner;
    auto a = std::make_shared<Probe>();
    auto b = std::make_shared<Probe>();
    auto c = std::make_shared<Probe>();
    // Marked before the first set_time, so b must leave the list without being applied even once.
    b->expired = true;
    owner.add_controller(a);
    owner.add_controller(nullptr);
    owner.add_controller(b);
    owner.add_controller(c);
    owner.set_time(3);
    EXPECT_EQ(a->applied, 3.0f);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(c->target, &owner);
    // Four entries were added and only the expired b has left, so the null entry still counts: a,
    // null and c remain. Code that walks this list has to expect null entries.
    EXPECT_EQ(owner.controllers().size(), 3u);
    Probe stranger;
    // Removal compares pointers, so a controller that was never added changes nothing.
    owner.remove_controller(&stranger);
    EXPECT_EQ(owner.controllers().size(), 3u);
    owner.remove_controller(a.get());
    EXPECT_EQ(owner.controllers().size(), 2u);
}

TEST(Controllers, AnUntaggedRecordReadsAsTheOldestLayout) {
    // No tag: an int32 enabled flag, then an empty reference; nothing else.
    a3d_test::Body body;
    // The 123 lies behind the record as a marker. The reader may consume only the two int32
    // values; if it took one field more, the raw read that follows would not find 123.
    body.i32(0).i32(0).f32(123);
    Probe p;
    p.mode = 5;
    float after = 0;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { body.put(out); }), [&](auto& in) {
        p.read(in);
        in.read_raw(&after, 4);
    }));
    EXPECT_FALSE(p.enabled);
    // The old layout carries no mode, so the value set before reading must survive. Reading into a
    // reused controller therefore keeps its earlier settings.
    EXPECT_EQ(p.mode, 5);
    EXPECT_EQ(after, 123.0f);
}

TEST(Controllers, RecordsRoundTripAndAnExpiredControllerLeavesAtTheFirstSetTime) {
    auto alpha = std::make_shared<MaterialAlphaController>();
    alpha->mode = 0;
    alpha->time_offset = 0.5f;
    alpha->speed = 2;
    alpha->expired = true;
    alpha->default_value = 0.25f;
    ControlledObj owner;
    owner.add_controller(alpha);
    ControlledObj back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { owner.write(out); }),
                                     [&](auto& in) { back.read(in); }));
    ASSERT_EQ(back.controllers().size(), 1u);
    // The cast succeeds only if the stream rebuilt the concrete controller type, not just some
    // Controller.
    auto* read = dynamic_cast<MaterialAlphaController*>(back.controllers().front().get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mode, 0);
    EXPECT_EQ(read->speed, 2.0f);
    EXPECT_EQ(read->time_offset, 0.5f);
    EXPECT_TRUE(read->expired);
    // Reading restores the expired flag but does not link the controller to its new owner, and it
    // does not filter the list either. The expired entry is dropped only when set_time runs.
    EXPECT_EQ(read->target, nullptr);
    back.set_time(1);
    EXPECT_TRUE(back.controllers().empty());
}

TEST(Transformation, WithoutTracksTheMatrixIsTheSameAtEveryTime) {
    TransformationController t;
    t.default_position = {1, 2, 3};
    t.default_scale = {2, 2, 2};
    t.default_rotation = {0, 0, 0, 1};
    t.set_base(ostra::lark::a3d::translation(10, 0, 0));
    // The two times lie far apart, so a matrix that depended on time at all would differ in some
    // element.
    const auto m0 = t.evaluate(0);
    const auto m1 = t.evaluate(50);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m0.m[i], m1.m[i]);
    // A point at the base's origin: B^-1 moves it to -10, scaled by 2, then moved by p.
    const auto p = ostra::lark::a3d::transform_point({10, 0, 0}, m0);
    // Traced for x: the inverse of the base takes 10 to 0, the scale of 2 leaves 0, and the
    // default position adds 1. For y and z the point is 0 throughout, so only the default
    // position, 2 and 3, is left.
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
}

TEST(Transformation, TracksSetTheRangeAndATaggedOneRecordCarriesThreeExtraHandles) {
    TransformationController t;
    t.position = ostra::Ptr<LinearVectorTrack>(new LinearVectorTrack());
    t.position->add_key({{0, 0, 0}, 1.0f});
    t.position->add_key({{4, 0, 0}, 3.0f});
    // The order matters: update_times derives the track's begin and end from its keys, and
    // update_range then takes the controller's range from the track.
    t.position->update_times();
    t.update_range();
    EXPECT_EQ(t.range_start, 1.0f);
    EXPECT_EQ(t.range_end, 3.0f);
    // Element 12 holds the x translation. Time 2 is halfway between the keys at 1 and 3, so x is
    // halfway from 0 to 4.
    EXPECT_FLOAT_EQ(t.evaluate(2).m[12], 2.0f);

    // The same record with the tag 0xFFFFFF01 and three empty discrete handles after the tracks.
    const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
        // The qualified call writes only the base class part; the rest of the record is then put
        // together by hand in the tagged layout.
        t.Controller::write(out);
        out.write_int32(kTag1);
        ostra::io::write_ptr(out, t.position, names::kLinearVector);
        ostra::io::write_ptr(out, ostra::Ptr<LinearRotationTrack>(), names::kLinearRotation);
        ostra::io::write_ptr(out, ostra::Ptr<LinearVectorTrack>(), names::kLinearVector);
        for (int i = 0; i < 3; ++i)
            ostra::io::write_ptr(out, ostra::Ptr<DiscreteVectorTrack>(), names::kDiscreteVector);
        // These defaults amount to no transformation: a zero position, the identity quaternion 0,
        // 0, 0, 1 and a scale of 1 on each axis. Any movement after reading thus comes from the
        // position track.
        const float defaults[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        out.write_raw(defaults, sizeof defaults);
        out.write_raw(t.base.m, sizeof t.base.m);
    });
    TransformationController back;
    ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { back.read(in); }));
    // The defaults and the base matrix follow the three extra handles, so a reader that did not
    // step over those would take handle data for floats.
    EXPECT_FLOAT_EQ(back.evaluate(2).m[12], 2.0f);
    EXPECT_EQ(back.range_end, 3.0f);
    TransformationController empty;
    empty.update_range();
    // Without tracks nothing narrows the starting values, and the range stays inverted, with its
    // start above its end. Callers cannot assume start <= end.
    EXPECT_EQ(empty.range_start, 100000.0f);
    EXPECT_EQ(empty.range_end, 0.0f);
}

TEST(SharedHandles, ASharedTrackIsWrittenOnceAndReadBackWithBothCounts) {
    auto track = new LinearFloatTrack();
    track->add_key({1.0f, 0.0f});
    ostra::Ptr<LinearFloatTrack> shared(track);
    ControlledObj owner;
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_shared<MaterialAlphaController>();
        c->interpolator = shared;
        owner.add_controller(c);
    }
    // One count for the local handle and one for each of the two controllers.
    EXPECT_EQ(shared.use_count(), 3);
    const std::string bytes = a3d_test::write_bytes([&](auto& out) { owner.write(out); });
    EXPECT_EQ(shared.use_count(), 3);  // the writer puts the live count back
    // Held by pointer so that the test can destroy the whole object at a chosen point, after the
    // counts have been checked.
    auto back = std::make_unique<ControlledObj>();
    ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { back->read(in); }));
    auto* first = dynamic_cast<MaterialAlphaController*>(back->controllers().front().get());
    auto* second = dynamic_cast<MaterialAlphaController*>(back->controllers().back().get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->interpolator.get(), second->interpolator.get());
    // The counts must match the handles that exist after reading, which are two, and not the three
    // that were alive while writing.
    EXPECT_EQ(first->interpolator.use_count(), 2);
    EXPECT_EQ(first->interpolator.refs()->weak, 2);
    back.reset();  // deletes the track once (the sanitizer would see a second delete)
}

TEST(SharedHandles, ACopiedControllerSharesItsTrackWithItsSource) {
    auto source = std::make_unique<MaterialAlphaController>();
    source->interpolator = ostra::Ptr<LinearFloatTrack>(new LinearFloatTrack());
    source->interpolator->add_key({0.75f, 0.0f});
    MaterialAlphaController copy(*source);
    EXPECT_EQ(copy.interpolator.use_count(), 2);
    // Destroying the source must only lower the count from 2 to 1. If the copy had taken the
    // pointer without counting itself, the track would be gone before value_at is called.
    source.reset();
    EXPECT_EQ(copy.interpolator.use_count(), 1);
    EXPECT_EQ(copy.interpolator->value_at(0), 0.75f);
}

TEST(SharedHandles, AnEmptyHandleRoundTripsEmpty) {
    MaterialAlphaController c;
    MaterialAlphaController back;
    // The target starts with a track of its own, so the test can tell an empty reference that
    // clears the handle from one that is merely skipped.
    back.interpolator = ostra::Ptr<LinearFloatTrack>(new LinearFloatTrack());
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { c.write(out); }),
                                     [&](auto& in) { back.read(in); }));
    EXPECT_FALSE(back.interpolator);
}

}  // namespace

namespace {

// References to objects the stream made before stay valid, wherever the first reference went.
TEST(SharedHandles, ObjectsReferencedAgainInOneStreamStayAlive) {
    using ostra::lark::a3d::Camera;
    auto alpha = std::make_shared<MaterialAlphaController>();
    auto camera = ostra::Ptr<Camera>(new Camera());
    camera->far_plane = 7;
    const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
        // A controller record whose reserved reference names a controller, then a list naming
        // the same controller again.
        ostra::io::write_int16(out, static_cast<std::int16_t>(kControllerTag1));
        ostra::io::write_byte(out, 1);
        out.write_object(alpha.get(), names::kMaterialAlpha);
        const float rest[5] = {0, 0, 1, 0, 1};
        // The five values go out in two pieces, 4 bytes and then 16, and complete the controller
        // record. The int32 that follows is already the entry count of the list.
        out.write_raw(rest, 4);
        out.write_raw(rest + 1, 16);
        out.write_int32(1);
        out.write_object(alpha.get(), names::kMaterialAlpha);
        // The same camera twice: the second handle must find the first one's object.
        ostra::io::write_ptr(out, camera, names::kCamera);
        ostra::io::write_ptr(out, camera, names::kCamera);
    });
    Probe p;
    ControlledObj owner;
    ostra::Ptr<Camera> first, second;
    // The reads mirror the writes one by one: the probe takes the hand-built record, the owner
    // takes the list, and the two handles take the camera.
    a3d_test::read_bytes(bytes, [&](auto& in) {
        p.read(in);
        owner.read(in);
        detail::read_handle(in, first);
        // No handle made by the test holds the camera at this moment, so the stream itself has to
        // keep it alive until the second reference is resolved.
        first.reset();  // the member that read it lets go
        detail::read_handle(in, second);
    });
    ASSERT_TRUE(second);
    // Checked after the reading callback has returned, so the second handle must own the camera by
    // itself.
    EXPECT_EQ(second->far_plane, 7.0f);
}

}  // namespace
