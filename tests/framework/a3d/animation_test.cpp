// The ".a3d" top record, the ".snd" list, evaluation and length of whole animations, written by
// the writer or by hand in old versions.
#include "framework/a3d/animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/foundation/error_info.h"
#include "framework/a3d/factories.h"
#include "framework/a3d/texture_animation.h"
#include "framework/a3d/visibility_controller.h"
#include "tests/framework/a3d/a3d_streams.h"

namespace {

using namespace ostra::lark::a3d;
using a3d_test::Body;

// A stand-in image: the model only asks whether a map has one.
boost::shared_ptr<Lark::Image> some_image() {
    static int marker = 0;
    return boost::shared_ptr<Lark::Image>(reinterpret_cast<Lark::Image*>(&marker), [](Lark::Image*) {});
}

std::shared_ptr<Object> quad(const std::string& name, float x) {
    auto object = std::make_shared<Object>();
    object->name = name;
    object->type = 0;
    object->material.alpha = 1;
    object->material.map.name = "wood.png";
    for (float dx : {0.0f, 32.0f})
        for (float dy : {0.0f, 32.0f})
            object->mesh.vertices.push_back({x + dx, dy, 0, dx / 32, dy / 32, 0});
    object->mesh.indices = {0, 1, 2, 2, 1, 3};
    return object;
}

std::shared_ptr<Animation> round_trip(const Animation& animation) {
    auto back = std::make_shared<Animation>();
    EXPECT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { animation.write(out); }),
                                     [&](auto& in) { back->read(in); }));
    return back;
}

TEST(AnimationFile, WrittenAnimationsReadBackAndEvaluate) {
    Animation animation;
    auto moving = quad("door", 0);
    auto position = ostra::Ptr<ostra::g::LinearVectorTrack>(new ostra::g::LinearVectorTrack());
    position->add_key({{0, 0, 0}, 0.0f});
    position->add_key({{100, 50, 0}, 2.0f});
    position->update_times();
    moving->transformation.position = position;
    moving->transformation.update_range();
    animation.objects.push_back(moving);
    animation.objects.push_back(quad("door", 64));
    animation.nodes["hand"].default_position = {5, 6, 7};
    auto camera = ostra::Ptr<Camera>(new Camera());
    camera->far_plane = 10;
    animation.cameras["main"] = camera;
    animation.camera_switcher =
        ostra::Ptr<ostra::g::DiscreteStringTrack>(new ostra::g::DiscreteStringTrack());
    animation.camera_switcher->add_key({"main", 0.0f});
    animation.fog.enabled = true;
    animation.fog.density = 0.5f;
    animation.reserved[0] = 11;

    auto back = round_trip(animation);
    ASSERT_EQ(back->objects.size(), 2u);
    EXPECT_EQ(back->find_objects("door").size(), 2u);
    EXPECT_EQ(back->find_objects("door")[1]->mesh.vertices[0].x, 64.0f);
    EXPECT_TRUE(back->find_objects("Door").empty());
    EXPECT_EQ(back->nodes.count("hand"), 1u);
    EXPECT_EQ(back->cameras.at("main")->far_plane, 10.0f);
    EXPECT_TRUE(back->fog.enabled);
    EXPECT_EQ(back->reserved[0], 11);
    EXPECT_EQ(back->reserved[1], -1);
    EXPECT_EQ(back->play_time(), 2.0f);

    back->objects[0]->material.map.image = some_image();
    back->set_time(1.0f);
    EXPECT_FLOAT_EQ(back->objects[0]->transformation.matrix.m[12], 50.0f);
    EXPECT_FLOAT_EQ(back->objects[0]->transformation.matrix.m[13], 25.0f);
    EXPECT_EQ(back->current_camera, back->cameras.at("main").get());
    EXPECT_EQ(back->current_camera_name, "main");
    // The node map placement without a camera flips y.
    back->current_camera = nullptr;
    const auto node = back->node_transformation("hand", 0);
    EXPECT_FLOAT_EQ(node.m[13], -6.0f);
    EXPECT_FLOAT_EQ(back->node_transformation("none", 0).m[13], 0.0f);
}

TEST(AnimationFile, UntexturedObjectsKeepTheirLastPlacement) {
    Animation animation;
    auto object = quad("a", 0);
    object->transformation.default_position = {9, 0, 0};
    animation.objects.push_back(object);
    animation.set_time(1);
    EXPECT_EQ(object->transformation.matrix.m[12], 0.0f);  // no image: not advanced
    object->material.map.image = some_image();
    animation.set_time(1);  // the same time again evaluates nothing
    EXPECT_EQ(object->transformation.matrix.m[12], 0.0f);
    animation.refresh();
    animation.set_time(1);
    EXPECT_EQ(object->transformation.matrix.m[12], 9.0f);
    animation.clear();
    EXPECT_EQ(animation.last_set_time, -1.0f);
}

// An object record of version 7 with nothing in it, as the writer makes it.
void empty_object(ostra::io::OStream& out) {
    Object().write_record(out);
}

TEST(AnimationFile, OldTopRecordVersions) {
    struct Case {
        int version;
        bool camera_flag;
        bool nodes, camera, fog_off;
    };
    for (const Case& c : {Case{0, false, false, false, true}, Case{2, false, true, false, true},
                          Case{2, true, true, true, true}}) {
        const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
            out.write_int32(c.version);
            out.write_int32(1);
            empty_object(out);
            if (c.version >= 1) {
                out.write_int32(1);
                out.write_string("node");
                ostra::g::TransformationController().write(out);
            }
            if (c.version == 2) {
                ostra::io::write_byte(out, c.camera_flag ? 1 : 0);
                if (c.camera_flag)
                    Camera().write(out);
            }
        });
        Animation animation;
        animation.fog.enabled = true;
        ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { animation.read(in); })) << c.version;
        EXPECT_EQ(animation.objects.size(), 1u);
        EXPECT_EQ(animation.nodes.size(), c.nodes ? 1u : 0u);
        EXPECT_EQ(animation.cameras.count("camera_1"), c.camera ? 1u : 0u);
        EXPECT_EQ(static_cast<bool>(animation.camera_switcher), c.camera);
        EXPECT_FALSE(animation.fog.enabled);
        EXPECT_EQ(animation.reserved[0], -1);
        EXPECT_FALSE(animation.untransformed);
        animation.set_time(0);
        EXPECT_EQ(animation.current_camera != nullptr, c.camera);
    }
}

TEST(AnimationFile, ASwitcherNamingNoCameraLeavesNone) {
    Animation animation;
    animation.camera_switcher =
        ostra::Ptr<ostra::g::DiscreteStringTrack>(new ostra::g::DiscreteStringTrack());
    animation.camera_switcher->add_key({"missing", 0.0f});
    animation.camera_switcher->update_times();
    animation.set_time(0);
    EXPECT_EQ(animation.current_camera, nullptr);
    EXPECT_EQ(animation.play_time(), 0.0f);
}

TEST(SoundLists, EveryListVersion) {
    struct Case {
        int version;
        std::string body;
        std::vector<std::string> names;
        bool flags;
    };
    Body v0, v1, v2, v3;
    v0.i32(0).i32(2).f32(3).str("late").f32(1).str("early");
    v1.i32(1).i32(2).f32(3).i32(3).str("late").f32(9).byte(1).byte(1).f32(5).f32(1).i32(1).str("early");
    v2.i32(2).i32(-2).i32(1).i32(3).str("rain").f32(2).byte(1).byte(1).f32(4);
    v3.i32(3).i32(1).i32(3).str("rain").f32(2).byte(1).byte(1).f32(4);
    for (const auto& [body, names, flags] : {std::tuple{v0, std::vector<std::string>{"early", "late"}, false},
                                             std::tuple{v1, std::vector<std::string>{"early", "late"}, false},
                                             std::tuple{v2, std::vector<std::string>{"rain"}, true},
                                             std::tuple{v3, std::vector<std::string>{"rain"}, true}}) {
        Body with_loop = body;
        with_loop.byte(1);
        Animation animation;
        ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { with_loop.put(out); }),
                                         [&](auto& in) { animation.read_sounds(in); }));
        ASSERT_EQ(animation.sounds.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(animation.sounds[i]->name, names[i]);
        EXPECT_EQ(animation.sounds.back()->loop, flags);
        EXPECT_EQ(animation.sounds.back()->fade_in, flags);
        EXPECT_EQ(animation.sounds.back()->stop, flags ? 4.0f : 0.0f);
        EXPECT_TRUE(animation.is_looped());
    }
    Animation plain;
    EXPECT_TRUE(plain.sounds.empty());
    EXPECT_FALSE(plain.is_looped());
}

TEST(SoundLists, TheWriterWritesTheNewestVersion) {
    Animation animation;
    auto info = std::make_shared<Animation::SoundInfo>();
    info->name = "bell";
    info->start = 1.5f;
    info->stop = 2.5f;
    info->loop = true;
    animation.sounds.push_back(info);
    animation.looped = true;
    Animation back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { animation.write_sounds(out); }),
                                     [&](auto& in) { back.read_sounds(in); }));
    ASSERT_EQ(back.sounds.size(), 1u);
    EXPECT_EQ(back.sounds[0]->start, 1.5f);
    EXPECT_EQ(back.sounds[0]->stop, 2.5f);
    EXPECT_TRUE(back.sounds[0]->loop);
    EXPECT_FALSE(back.sounds[0]->fade_in);
    EXPECT_TRUE(back.is_looped());
}

TEST(OldSprites, SpriteObjectsBecomeFrames) {
    // An object of version 6 whose sprite byte is set, with two position keys.
    Object source = *quad("sprite", 0);
    source.transformation.default_scale = {1, 2, 1};
    ostra::g::DiscreteTransformationController old;
    old.position = ostra::Ptr<ostra::g::DiscreteVectorTrack>(new ostra::g::DiscreteVectorTrack());
    old.position->add_key({{0, 0, 0}, 0.0f});
    old.position->add_key({{4, 2, 0}, 1.0f});
    old.range_start = 0;
    old.range_end = 1;
    old.mode = 0;
    const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
        out.write_int32(6);
        source.mesh.write_record(out);
        source.morph.write_record(out);
        source.material.write_record(out);
        source.transformation.write(out);
        old.write(out);
        ostra::io::write_byte(out, 1);
        out.write_int32(0);
        out.write_string("");
        out.write_string("sprite");
        out.write_int32(0);
        const float visibility = 1;
        out.write_raw(&visibility, 4);
        out.write_int32(0);
    });
    Object object;
    ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { object.read_record(in); }));
    EXPECT_EQ(object.type, 2);
    ASSERT_EQ(object.material.map.frames.size(), 2u);
    const TextureFrame& second = object.material.map.frames[1];
    EXPECT_EQ(second.width, 32);
    EXPECT_EQ(second.height, 32);
    EXPECT_EQ(second.texture, "wood.png");
    EXPECT_EQ(second.x, 19);   // -(trunc(0 - 16 - 4 + 0.5))
    EXPECT_EQ(second.y, -17);  // trunc((0 - 16 - 2) * 1 + 0.5)
    EXPECT_EQ(object.transformation.default_scale.z, 2.0f);
    EXPECT_NEAR(object.transformation.default_rotation.x, 0.7071068f, 1e-6);
    ASSERT_EQ(object.material.map.controllers().size(), 1u);
    auto* c = dynamic_cast<TextureAnimationController*>(object.material.map.controllers().front().get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mode, 0);
    EXPECT_EQ(c->animation->frame_at(1.5f), 1);
}

// What an animation holds and draws, counted.
struct Figures {
    std::size_t objects = 0, vertices = 0, indices = 0, controllers = 0, cameras = 0, nodes = 0;
    std::size_t drawn = 0;  // vertices of the triangles drawn at 0.5 s, every object given an image

    auto as_tuple() const { return std::tie(objects, vertices, indices, controllers, cameras, nodes, drawn); }
    bool operator==(const Figures& other) const { return as_tuple() == other.as_tuple(); }
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << f.objects << " objects, " << f.vertices << " vertices, " << f.indices << " indices, "
               << f.controllers << " controllers, " << f.cameras << " cameras, " << f.nodes << " nodes, "
               << f.drawn << " vertices drawn";
}

// Counts what the animation holds, then evaluates and draws it.
Figures figures_of(Animation& animation) {
    Figures f;
    f.objects = animation.objects.size();
    for (const auto& object : animation.objects) {
        f.vertices += object->mesh.vertices.size();
        for (const auto& shape : object->morph.key_shapes)
            f.vertices += shape.size();
        f.indices += object->mesh.indices.size() + object->morph.indices.size();
        f.controllers += object->controllers().size() + object->material.map.controllers().size();
        object->material.map.image = some_image();
    }
    f.cameras = animation.cameras.size();
    f.nodes = animation.nodes.size();
    animation.set_time(0.5f);
    animation.play_time();
    for (const auto& chunk : animation.get_render_chunks(0.5f))
        f.drawn += chunk->vertices.size();
    return f;
}

// The values of the lists an animation holds, every object's in turn: its mesh's and its
// morph's indices, and its mesh's vertices.
struct Held {
    std::vector<std::uint16_t> indices;
    std::vector<std::tuple<float, float, float, float, float, std::uint32_t>> vertices;
};

Held held_by(const Animation& animation) {
    Held h;
    for (const auto& object : animation.objects) {
        for (const auto* list : {&object->mesh.indices, &object->morph.indices})
            h.indices.insert(h.indices.end(), list->begin(), list->end());
        for (const MeshVertex& v : object->mesh.vertices)
            h.vertices.emplace_back(v.x, v.y, v.z, v.u, v.v, v.color);
    }
    return h;
}

// Whether each list of `part` is the start of the same list of `whole`, value for value.
bool starts(const Held& part, const Held& whole) {
    const auto starts_list = [](const auto& a, const auto& b) {
        return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
    };
    return starts_list(part.indices, whole.indices) && starts_list(part.vertices, whole.vertices);
}

// One file read twice: with the default mask, and with a mask that throws at the first failure.
struct DamagedRead {
    bool good = false;    // the first read left the stream good
    Figures quiet;        // what it read
    Held quiet_held;      // the values of its lists
    std::string failure;  // what the second read threw: an ostra::io::Failure's message
    bool other = false;   // the second read threw something else
    Figures thrown;       // what it had read when it stopped
    Held thrown_held;
};

DamagedRead read_damaged(const std::string& bytes) {
    DamagedRead r;
    Animation quiet;
    r.good = a3d_test::read_bytes(bytes, [&](auto& in) { quiet.read(in); });
    r.quiet = figures_of(quiet);
    r.quiet_held = held_by(quiet);
    Animation loud;
    try {
        a3d_test::read_bytes(bytes, [&](auto& in) {
            in.exceptions(ostra::io::Stream::fail);
            loud.read(in);
        });
    } catch (const ostra::io::Failure& failure) {
        r.failure = failure.what();
    } catch (...) {
        r.other = true;
    }
    r.thrown = figures_of(loud);
    r.thrown_held = held_by(loud);
    return r;
}

// A damaged file reads as the reader promises. Every prefix of a valid file leaves the stream
// failed, or throws ostra::io::Failure where the stream's mask asks for it, and the animation
// holds no more than the whole file gives: each list it holds is the start of the whole file's,
// value for value (a value whose read failed, an index or a vertex made up of the few bytes
// left or of nothing, is not kept). Every single-byte change reads either to its end or to
// such a failure. Either way the animation holds no more than the file's bytes can (a damaged
// count adds nothing the data does not hold) and draws only triangles whose three vertices it
// holds.
TEST(DamagedFiles, PrefixesAndFlippedBytesAreReadSafely) {
    Animation animation;
    animation.objects.push_back(quad("a", 0));
    auto visibility = std::make_shared<VisibilityController>();
    visibility->keys = ostra::Ptr<ostra::g::LinearVisibilityTrack>(new ostra::g::LinearVisibilityTrack());
    visibility->keys->add_key({1.0f, 0.0f});
    animation.objects[0]->add_controller(visibility);
    animation.objects[0]->add_controller(visibility);
    animation.cameras["c"] = ostra::Ptr<Camera>(new Camera());
    const std::string bytes = a3d_test::write_bytes([&](auto& out) { animation.write(out); });
    const DamagedRead whole = read_damaged(bytes);
    ASSERT_TRUE(whole.good);
    ASSERT_EQ(whole.failure, "");
    ASSERT_EQ(whole.quiet, (Figures{1, 4, 6, 2, 1, 0, 6}));
    ASSERT_EQ(whole.thrown, whole.quiet);

    // Both reads fail alike, and what each read is sound.
    const auto expect_sound = [&](const DamagedRead& r) {
        EXPECT_FALSE(r.other) << "a failure other than ostra::io::Failure";
        EXPECT_EQ(r.good, r.failure.empty()) << r.failure;
        for (const Figures& f : {r.quiet, r.thrown}) {
            // A vertex record takes 28 bytes, an index at least 2, every other record a word or more.
            EXPECT_LE(28 * f.vertices + 2 * f.indices, bytes.size()) << f;
            EXPECT_LE(4 * (f.objects + f.controllers + f.cameras + f.nodes), bytes.size()) << f;
            EXPECT_EQ(f.drawn % 3, 0u) << f;
            EXPECT_LE(f.drawn, f.indices) << f;
        }
    };
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "the first " << length << " of " << bytes.size() << " bytes");
        const DamagedRead r = read_damaged(bytes.substr(0, length));
        EXPECT_FALSE(r.good);
        expect_sound(r);
        for (const Figures& f : {r.quiet, r.thrown})
            EXPECT_TRUE(f.objects <= 1 && f.vertices <= 4 && f.indices <= 6 && f.controllers <= 2 &&
                        f.cameras <= 1 && f.nodes == 0 && f.drawn <= 6)
                << f;
        EXPECT_TRUE(starts(r.quiet_held, whole.quiet_held)) << "read quietly: a value the bytes do not hold";
        EXPECT_TRUE(starts(r.thrown_held, whole.quiet_held))
            << "read to a throw: a value the bytes do not hold";
    }
    std::size_t failed = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "byte " << at << " changed");
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        const DamagedRead r = read_damaged(damaged);
        failed += !r.good;
        expect_sound(r);
    }
    // Both kinds of change are met: those the reader finds, and values it takes as they come.
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, bytes.size());
}

TEST(DamagedFiles, HugeCountsAllocateNothingUpFront) {
    Body b;
    b.i32(7).i32(0x7FFFFFF0);
    Animation animation;
    EXPECT_FALSE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { b.put(out); }),
                                      [&](auto& in) { animation.read(in); }));
    EXPECT_LE(animation.objects.size(), 1u);
}

}  // namespace
