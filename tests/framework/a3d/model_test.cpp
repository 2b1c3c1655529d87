// Records of the model: objects, meshes, morphs, materials, maps, texture animation, cameras, fog
// and visibility, from hand-made bytes of old versions and through the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "base/foundation/factory.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/factories.h"
#include "framework/a3d/texture_animation.h"
#include "framework/a3d/visibility_controller.h"
#include "tests/framework/a3d/a3d_streams.h"

namespace {

using namespace ostra::lark::a3d;
using a3d_test::Body;
using ostra::g::DiscreteVisibilityTrack;
using ostra::g::LinearFloatTrack;
using ostra::g::LinearVisibilityTrack;

// Turns a hand-made body into bytes and runs the given reader over them. The result is that of
// read_bytes, so a test can assert that the record was readable. Despite its name, Record is the
// type of the callable.
template <class Record>
bool read_body(const Body& body, Record&& read) {
    return a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { body.put(out); }), read);
}

// Appends one vertex of seven fields. Just the position varies; the other fields stay zero because
// the tests here look at positions alone. The body is returned so that calls can be chained.
Body& vertex(Body& b, float x, float y = 0, float z = 0) {
    return b.i32(0).f32(x).f32(y).f32(z).f32(0).f32(0).i32(0);
}

// An empty controller list.
Body& no_controllers(Body& b) {
    return b.i32(0);
}

// Stored files name their classes by these texts, and the factory is looked up by the text, so a
// name without a registration would leave its class unreadable.
TEST(Factories, EveryNameIsRegistered) {
    register_factories();
    const char* all[] = {names::kMaterial,
                         names::kLinearFloat,
                         names::kMeshMorph,
                         names::kTextureTransformation,
                         names::kTextureAnimationController,
                         names::kTextureSequence,
                         names::kTextureSwitcher,
                         names::kLinearVector,
                         names::kLinearRotation,
                         names::kDiscreteTextureTransformation,
                         names::kDiscreteVector,
                         names::kDiscreteRotation,
                         names::kLinearVisibility,
                         names::kMap,
                         names::kDiscreteString,
                         names::kCamera,
                         names::kDiscreteVisibility,
                         names::kFog,
                         names::kMapVideo,
                         names::kMaterialColor,
                         names::kMaterialColorOld,
                         names::kMaterialColor64,
                         names::kLinearColor,
                         names::kLinearColorOld,
                         names::kFogColor,
                         names::kFogColorOld,
                         names::kFogColor64,
                         names::kVisibility,
                         names::kVisibilityOld,
                         names::kDiscreteVisibilityController,
                         names::kDiscreteVisibilityControllerOld,
                         names::kMorphTime,
                         names::kMorphTime64,
                         names::kMaterialAlpha,
                         names::kMaterialAlpha64,
                         names::kFogDensity,
                         names::kFogDensity64,
                         names::kCameraFov,
                         names::kCameraFov64};
    // Pins the length of the list, so an entry dropped from it by accident is noticed.
    EXPECT_EQ(std::size(all), 39u);
    for (const char* name : all)
        EXPECT_NE(ostra::find_factory(name), nullptr) << name;
    // Spot checks of the stored texts, spelled out in full.
    EXPECT_STREQ(
        names::kDiscreteString,
        "class ostra::g::DiscreteInterpolator<struct ostra::g::DiscreteKey<class std::basic_string<char,"
        "struct std::char_traits<char>,class std::allocator<char> > > >");
    // The text has to match to the character, including the calling convention and the __ptr64
    // mark that set this spelling apart.
    EXPECT_STREQ(
        names::kMaterialAlpha64,
        "class ostra::g::MethodLinearController<class ostra::lark::a3d::Material,float,{public: void "
        "__cdecl ostra::lark::a3d::Material::set_alpha(float) __ptr64,0}>");
    // The long namespace spelling needs no registration of its own.
    EXPECT_NE(ostra::find_factory(
                  "class ostra::graphics::LinearInterpolator<struct ostra::graphics::LinearKey<float> >"),
              nullptr);
}

// Writes a controller under another spelling of its class name, reads it back through a controller
// list and checks the class that was created.
TEST(Factories, OtherSpellingsReadTheSameClass) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        bool (*is_expected)(ostra::g::Controller*);
    };
    for (const Case& c :
         {Case{names::kVisibilityOld,
               [](ostra::g::Controller* p) { return dynamic_cast<VisibilityController*>(p) != nullptr; }},
          Case{names::kMaterialAlpha64, [](ostra::g::Controller* p) {
                   return dynamic_cast<MaterialAlphaController*>(p) != nullptr;
               }}}) {
        VisibilityController source;
        MaterialAlphaController alpha;
        // The cast gives both branches the common base type, so one reference can stand for either
        // controller.
        ostra::g::Controller& written =
            std::string(c.name) == names::kVisibilityOld ? static_cast<ostra::g::Controller&>(source) : alpha;
        const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
            // A controller list starts with its count, here 1, followed by the named objects.
            out.write_int32(1);
            out.write_object(&written, c.name);
        });
        ostra::g::ControlledObj back;
        ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { back.read(in); })) << c.name;
        ASSERT_EQ(back.controllers().size(), 1u);
        EXPECT_TRUE(c.is_expected(back.controllers().front().get())) << c.name;
    }
}

// An object of version 0 stores no type; it is derived from which index lists are filled. Indices
// in the mesh give 0, indices in the morph alone give 1, and none in either give 3.
TEST(Objects, OldVersionsDeriveTheTypeAndVisibility) {
    struct Case {
        bool mesh_indices, morph_indices;
        int type;
    };
    for (const Case& c : {Case{true, true, 0}, Case{false, true, 1}, Case{false, false, 3}}) {
        Body b;
        b.i32(0);  // object version 0
        // Mesh version 0: int32 indices, one vertex, no centre.
        b.i32(0).i32(c.mesh_indices ? 1 : 0);
        // When the count above is 1, a single index with value 0 follows; a count of 0 has nothing
        // after it.
        if (c.mesh_indices)
            b.i32(0);
        b.i32(1);
        vertex(b, 1);
        // Morph version 1: one key shape, an empty key table, int32 indices, no centres.
        b.i32(1).i32(1).i32(1);
        vertex(b, 2);
        b.f32(0).f32(1).i32(0);  // untagged key table
        b.i32(c.morph_indices ? 1 : 0);
        if (c.morph_indices)
            b.i32(0);
        no_controllers(b);
        // Material version 0: name, alpha, controllers.
        b.i32(0).str("wood.png").f32(1);
        no_controllers(b);
        // Transformation record: controller (tag 2), tag, three empty handles, defaults, base.
        ostra::g::TransformationController t;
        Object object;
        // The hand-made part and the record from the real writer go into one stream, in the order
        // in which read_record expects them.
        const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
            b.put(out);
            t.write(out);
        });
        ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { object.read_record(in); }));
        EXPECT_EQ(object.type, c.type);
        // Neither visibility, colour nor sidedness is in these bytes, so this and the checks below
        // show the defaults: fully visible, full red, two-sided.
        EXPECT_EQ(object.visibility, 1.0f);
        EXPECT_EQ(object.material.map.name, "wood.png");
        EXPECT_EQ(object.material.red, 255);
        EXPECT_TRUE(object.material.two_sided);
        EXPECT_EQ(object.morph.centres.size(), 1u);
        // This version stores no centres. The key shape has a single vertex at x = 2, so its
        // computed centre is that vertex.
        EXPECT_EQ(object.morph.centres[0].x, 2.0f);
    }
}

TEST(Meshes, OldRecordsComputeCentresAndTruncateWideIndices) {
    Body b;
    // The first 0 is the version. Indices are kept in 16 bits: 65537 is 65536 + 1, so 1 remains,
    // while 3 passes unchanged.
    b.i32(0).i32(-2).i32(2).i32(65537).i32(3);  // -2 escape: two indices follow
    b.i32(2);
    vertex(b, -2, 1, 0);
    vertex(b, 4, 3, 8);
    Mesh mesh;
    ASSERT_TRUE(read_body(b, [&](auto& in) { mesh.read_record(in); }));
    ASSERT_EQ(mesh.indices.size(), 2u);
    EXPECT_EQ(mesh.indices[0], 1);
    EXPECT_EQ(mesh.indices[1], 3);
    // The centre lies midway between the two vertices: (-2 + 4) / 2 = 1, (1 + 3) / 2 = 2 and (0 +
    // 8) / 2 = 4.
    EXPECT_EQ(mesh.centre.x, 1.0f);
    EXPECT_EQ(mesh.centre.y, 2.0f);
    EXPECT_EQ(mesh.centre.z, 4.0f);
}

// The reader has to stop right after the version number. Taking even one more value would shift
// whatever follows in the stream.
TEST(Meshes, AMorphOfVersionZeroReadsNothingMore) {
    Body b;
    b.i32(0).i32(77);
    MeshMorph morph;
    std::int32_t after = 0;
    ASSERT_TRUE(read_body(b, [&](auto& in) {
        morph.read_record(in);
        // The 77 is still unread, which proves that the morph consumed its version and nothing
        // else.
        in.read_int32(after);
    }));
    EXPECT_TRUE(morph.key_shapes.empty());
    EXPECT_EQ(after, 77);
}

// Version 1 has no stored centres, so they are computed per key shape. The shapes span x to x + 2
// for x = 0, 10 and 20, which puts the centres at 1, 11 and 21.
TEST(Meshes, AMorphOfVersionOneGetsOneCentrePerKeyShape) {
    Body b;
    b.i32(1).i32(3);
    for (float x : {0.0f, 10.0f, 20.0f}) {
        b.i32(2);
        vertex(b, x);
        vertex(b, x + 2);
    }
    // The tail of the record: an empty key table, then an index count of 0. The controller list
    // follows.
    b.f32(0).f32(1).i32(0).i32(0);
    no_controllers(b);
    MeshMorph morph;
    ASSERT_TRUE(read_body(b, [&](auto& in) { morph.read_record(in); }));
    ASSERT_EQ(morph.centres.size(), 3u);
    EXPECT_EQ(morph.centres[0].x, 1.0f);
    EXPECT_EQ(morph.centres[2].x, 21.0f);
}

// Each version adds to the one before. Version 2 has a draw mode that is read but replaced by 0,
// version 3 keeps it, version 4 adds a colour and version 5 a byte for the sides. What a version
// lacks falls back to white and two-sided.
TEST(Materials, VersionsDecideModeColourAndSides) {
    struct Case {
        int version, stored_mode, mode, red, green, blue;
        bool two_sided;
    };
    // The stored mode 7 shows the difference between versions 2 and 3: the same bytes give mode 0
    // in one and 7 in the other.
    for (const Case& c : {Case{2, 7, 0, 255, 255, 255, true}, Case{3, 7, 7, 255, 255, 255, true},
                          Case{4, 1, 1, 10, 20, 30, true}, Case{5, 2, 2, 10, 20, 30, false}}) {
        Body b;
        b.i32(c.version).str("wood.png").f32(0.5f).i32(c.stored_mode);
        b.i32(1).str("frame_a");  // frame names of versions 2 to 5
        no_controllers(b);
        // Four numbers, of which the last three are red, green and blue. The leading 99 is read to
        // keep the position right but must not reach color_alpha, which stays 255 below.
        if (c.version >= 4)
            b.i32(99).i32(10).i32(20).i32(30);
        if (c.version >= 5)
            b.byte(0);
        Material material;
        ASSERT_TRUE(read_body(b, [&](auto& in) { material.read_record(in); })) << c.version;
        EXPECT_EQ(material.draw_mode, c.mode) << c.version;
        EXPECT_EQ(material.red, c.red);
        EXPECT_EQ(material.green, c.green);
        EXPECT_EQ(material.blue, c.blue);
        EXPECT_EQ(material.color_alpha, 255);
        EXPECT_EQ(material.two_sided, c.two_sided);
        // The frame names of the old material end up as frames of its first map.
        ASSERT_EQ(material.map.frames.size(), 1u);
        EXPECT_EQ(material.map.frames[0].texture, "frame_a");
    }
}

// Version 3 keeps a single controller list in the material. On reading it is split: the texture
// transformation moves to the first map, and the alpha controller stays with the material.
TEST(Materials, OldMaterialsHandTheirTextureControllersToTheFirstMap) {
    TextureTransformationController moving;
    MaterialAlphaController alpha;
    const std::string bytes = a3d_test::write_bytes([&](ostra::io::OStream& out) {
        Body b;
        // Version 3, name, alpha 1, draw mode 0 and no frame names. The controller list is written
        // by hand below, because its entries are real objects.
        b.i32(3).str("x").f32(1).i32(0).i32(0);
        b.put(out);
        out.write_int32(2);
        out.write_object(&moving, names::kTextureTransformation);
        out.write_object(&alpha, names::kMaterialAlpha);
    });
    Material material;
    ASSERT_TRUE(a3d_test::read_bytes(bytes, [&](auto& in) { material.read_record(in); }));
    // One controller on each side: the two that were written are neither lost nor listed twice.
    ASSERT_EQ(material.controllers().size(), 1u);
    ASSERT_EQ(material.map.controllers().size(), 1u);
    EXPECT_NE(dynamic_cast<TextureTransformationController*>(material.map.controllers().front().get()),
              nullptr);
}

// The first map gets a name and the second a frame, so a mix-up of the two maps would show.
// Colours and frame fields have differing values for the same reason.
TEST(Materials, MapRecordsRoundTripThroughTheWriter) {
    Material material;
    material.alpha = 0.75f;
    material.draw_mode = 1;
    material.red = 1, material.green = 2, material.blue = 3;
    material.two_sided = true;
    material.map.name = "sea.png";
    material.map.wrap_u = false;
    TextureFrame frame;
    frame.texture = "atlas";
    frame.left = 0.25f, frame.bottom = 0.5f, frame.x = 3, frame.height = 64;
    material.second_map.frames.push_back(frame);
    Material back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { material.write_record(out); }),
                                     [&](auto& in) { back.read_record(in); }));
    EXPECT_EQ(back.alpha, 0.75f);
    EXPECT_EQ(back.draw_mode, 1);
    EXPECT_EQ(back.blue, 3);
    EXPECT_TRUE(back.two_sided);
    EXPECT_EQ(back.map.name, "sea.png");
    EXPECT_FALSE(back.map.wrap_u);
    // wrap_v was left at its default, so clearing wrap_u must not have touched it.
    EXPECT_TRUE(back.map.wrap_v);
    ASSERT_EQ(back.second_map.frames.size(), 1u);
    EXPECT_EQ(back.second_map.frames[0].texture, "atlas");
    EXPECT_EQ(back.second_map.frames[0].left, 0.25f);
    EXPECT_EQ(back.second_map.frames[0].x, 3);
    EXPECT_EQ(back.second_map.frames[0].height, 64);
}

// Case is ignored, and the override may match the full map name or the name without its last
// extension. The reverse does not hold: "wood.png" does not match a map called "wood". A map with
// frames refuses the override even if the name fits.
TEST(Materials, TextureOverridesMatchTheNameWithOrWithoutItsExtension) {
    struct Case {
        const char* map_name;
        bool has_frames;
        const char* override_name;
        bool taken;
    };
    for (const Case& c : {Case{"wood.png", false, "WOOD", true}, Case{"wood.png", false, "Wood.PNG", true},
                          Case{"wood", false, "wood", true}, Case{"wood", false, "wood.png", false},
                          Case{"wood.png", true, "wood", false}, Case{"a.b.png", false, "a.b", true}}) {
        Map map;
        map.name = c.map_name;
        if (c.has_frames)
            map.frames.emplace_back();
        // The image is null on purpose; the result depends on the names and the frames alone.
        EXPECT_EQ(map.set_texture(c.override_name, nullptr), c.taken) << c.map_name << " " << c.override_name;
    }
}

// The frame is the time divided by the frame time, rounded down and held to the last frame. 0.25 /
// 0.1 is 2.5 and gives frame 2; 5 / 0.1 is 50 and gives 9, the last of ten. A time of -0.25 gives
// the same frame as 0.25.
TEST(TextureAnimation, SequenceFrames) {
    TextureSequence s;
    s.frame_count = 10;
    s.frame_time = 0.1f;
    struct Case {
        float t;
        int frame;
    };
    for (const Case& c : {Case{0.05f, 0}, Case{0.25f, 2}, Case{5, 9}, Case{-0.25f, 2}})
        EXPECT_EQ(s.frame_at(c.t), c.frame) << c.t;
    s.frame_time = 0;  // quotients no int holds give frame 0
    EXPECT_EQ(s.frame_at(1), 0);
    TextureSequence one;
    one.frame_count = 1;
    one.frame_time = 0.5f;
    one.start = 1;
    EXPECT_EQ(one.frame_at(100), 0);
    // The start of 1 plus one frame of 0.5 gives 1.5.
    EXPECT_EQ(one.end_time(), 1.5f);
}

TEST(TextureAnimation, SwitcherFramesAreClamped) {
    TextureSwitcher s;
    s.frame_count = 5;
    // A key is the value followed by its time: frame 3 from time 0, frame 7 from time 1.
    s.switch_keys.add_key({3, 0.0f});
    s.switch_keys.add_key({7, 1.0f});
    // Values are not blended: until the key at time 1 is reached, frame 3 stays.
    EXPECT_EQ(s.frame_at(0.5f), 3);
    // The key asks for frame 7, but with five frames the last valid one is 4.
    EXPECT_EQ(s.frame_at(2), 4);
    s.frame_count = 0;
    EXPECT_EQ(s.frame_at(2), 0);
    // A version-0 record ends after its frame count; its start time is 0.
    Body b;
    // The 4 near the end is the frame count. The 123 no longer belongs to the record and has to be
    // left for the next read.
    b.byte(0).f32(9).i32(0).byte(0).f32(0).f32(1).i32(0).i32(4).f32(123);
    TextureSwitcher read;
    // Set to something other than 0 beforehand, so the check below proves that the reader resets
    // it.
    read.start = 5;
    float after = 0;
    ASSERT_TRUE(read_body(b, [&](auto& in) {
        read.read(in);
        ostra::g::detail::read_float(in, after);
    }));
    EXPECT_EQ(read.frame_count, 4);
    EXPECT_EQ(read.start, 0.0f);
    EXPECT_EQ(after, 123.0f);
}

// With default values the matrix leaves coordinates alone. A scale works around the middle of the
// texture, not around its corner.
TEST(TextureAnimation, TransformationMatrices) {
    TextureTransformationController t;
    float uv[4] = {0.75f, 0.25f, 1, 1};
    transform_vector4(uv, t.matrix_at(0));
    EXPECT_FLOAT_EQ(uv[0], 0.75f);
    EXPECT_FLOAT_EQ(uv[1], 0.25f);
    t.default_u_scale = 2;
    for (float u : {0.0f, 0.25f, 1.0f}) {
        float p[4] = {u, 0.5f, 1, 1};
        transform_vector4(p, t.matrix_at(0));
        // Scaling by 2 around 0.5 is (u - 0.5) * 2 + 0.5, that is 2u - 0.5: 0.25 goes to 0 and 1
        // goes to 1.5. The v of 0.5 stays in place.
        EXPECT_FLOAT_EQ(p[0], 2 * u - 0.5f) << u;
        EXPECT_FLOAT_EQ(p[1], 0.5f);
    }
    // Tracks without keys: the range is [100000, 0] whatever their stored times.
    TextureTransformationController written;
    written.u_offset.begin_time = -5;
    written.u_offset.end_time = 50;
    TextureTransformationController back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { written.write(out); }),
                                     [&](auto& in) { back.read(in); }));
    EXPECT_EQ(back.range_start, 100000.0f);
    EXPECT_EQ(back.range_end, 0.0f);
}

TEST(CameraAndFog, FogColourBytesAndFieldOfView) {
    Body b;
    b.i32(0);
    no_controllers(b);
    // The colour is packed with alpha in the top byte, then red, green and blue: 0x80 gives alpha
    // 128 and 0xFF gives red 255. The cast is there because the body takes signed numbers.
    b.byte(1).f32(0.25f).i32(static_cast<std::int32_t>(0x80FF0000u));
    Fog fog;
    ASSERT_TRUE(read_body(b, [&](auto& in) { fog.read_record(in); }));
    EXPECT_TRUE(fog.enabled);
    EXPECT_EQ(fog.red, 255);
    EXPECT_EQ(fog.green, 0);
    EXPECT_EQ(fog.blue, 0);
    EXPECT_EQ(fog.alpha, 128);
    Camera camera;
    camera.set_fov(1.0f);
    EXPECT_EQ(camera.fov, 1.0f);
    // Setting the field of view updates second_fov along with it.
    EXPECT_FLOAT_EQ(camera.second_fov, 0.67f);
}

// An empty viewport and equal planes would put zeros under the divisions of a projection. The
// matrices must still hold neither infinities nor NaN, in perspective and in orthographic mode.
TEST(CameraAndFog, DegenerateCamerasGiveFiniteMatrices) {
    Camera camera;  // zero viewport, near = far = 0
    camera.set_time(0);
    for (float v : camera.projection.m)
        EXPECT_TRUE(std::isfinite(v));
    camera.orthographic = true;
    camera.set_time(1);
    for (float v : camera.combined.m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(CameraAndFog, AnOrthographicCameraIgnoresTheFieldOfView) {
    Camera camera;
    camera.viewport[2] = 200;
    camera.viewport[3] = 100;
    camera.near_plane = 1;
    camera.far_plane = 101;
    camera.orthographic = true;
    camera.set_fov(0.5f);
    camera.set_time(0);
    // A copy, so that the second set_time cannot change the matrix it is compared with.
    const auto first = camera.projection;
    camera.set_fov(2.0f);
    camera.set_time(1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(first.m[i], camera.projection.m[i]);
    // The first entry is 2 divided by the viewport width: 2 / 200 = 0.01.
    EXPECT_FLOAT_EQ(first.m[0], 0.01f);
    Camera back;
    ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { camera.write(out); }),
                                     [&](auto& in) { back.read(in); }));
    EXPECT_TRUE(back.orthographic);
    EXPECT_EQ(back.far_plane, 101.0f);
}

// Both controllers get the same two keys. The linear one blends between them, while the discrete
// one holds the last key reached, so they differ at 0.5 and agree at the keys and beyond.
TEST(Visibility, LinearAndDiscreteControllers) {
    auto linear = std::make_shared<VisibilityController>();
    linear->keys = ostra::Ptr<LinearVisibilityTrack>(new LinearVisibilityTrack());
    linear->keys->add_key({0.0f, 0.0f});
    linear->keys->add_key({1.0f, 1.0f});
    auto discrete = std::make_shared<DiscreteVisibilityController>();
    discrete->keys = ostra::Ptr<DiscreteVisibilityTrack>(new DiscreteVisibilityTrack());
    discrete->keys->add_key({0.0f, 0.0f});
    discrete->keys->add_key({1.0f, 1.0f});
    for (auto* c : {static_cast<ostra::g::Controller*>(linear.get()),
                    static_cast<ostra::g::Controller*>(discrete.get())}) {
        // The range is set by hand, because these tracks were filled in code and did not go
        // through a read, which would derive it.
        c->mode = 0;
        c->range_start = 0;
        c->range_end = 1;
    }
    struct Case {
        float t, linear, discrete;
    };
    // Time 2 lies past the range; with mode 0 the value of its end is held instead of starting
    // over.
    for (const Case& c : {Case{0.5f, 0.5f, 0.0f}, Case{2, 1, 1}, Case{1, 1, 1}, Case{0, 0, 0}}) {
        Object a, b;
        a.add_controller(linear);
        b.add_controller(discrete);
        a.set_time(c.t);
        b.set_time(c.t);
        EXPECT_FLOAT_EQ(a.visibility, c.linear) << c.t;
        EXPECT_FLOAT_EQ(b.visibility, c.discrete) << c.t;
    }
    Object untouched;
    // A controller without a track has nothing to say, so the object keeps the 0.3 it had.
    auto empty = std::make_shared<VisibilityController>();
    untouched.visibility = 0.3f;
    untouched.add_controller(empty);
    untouched.set_time(1);
    EXPECT_EQ(untouched.visibility, 0.3f);
}

// The range is derived while reading: the start is held to at most 100000 and the end to at least
// 0. So an end of -3 becomes 0, a start of 200000 becomes 100000, and 1 to 2 passes unchanged.
TEST(Visibility, RangesFromTheStoredTimes) {
    struct Case {
        float begin, end, start, finish;
    };
    for (const Case& c : {Case{0, -3, 0, 0}, Case{200000, 5, 100000, 5}, Case{1, 2, 1, 2}}) {
        VisibilityController v;
        v.keys = ostra::Ptr<LinearVisibilityTrack>(new LinearVisibilityTrack());
        // The track has no keys, yet its stored times count here, unlike those of the texture
        // transformation tracks.
        v.keys->begin_time = c.begin;
        v.keys->end_time = c.end;
        VisibilityController back;
        ASSERT_TRUE(a3d_test::read_bytes(a3d_test::write_bytes([&](auto& out) { v.write(out); }),
                                         [&](auto& in) { back.read(in); }));
        EXPECT_EQ(back.range_start, c.start);
        EXPECT_EQ(back.range_end, c.finish);
    }
}

TEST(PropertyControllers, LoopedTrackAndColours) {
    auto alpha = std::make_shared<MaterialAlphaController>();
    alpha->interpolator = ostra::Ptr<LinearFloatTrack>(new LinearFloatTrack());
    alpha->interpolator->add_key({0.0f, 0.0f});
    alpha->interpolator->add_key({1.0f, 4.0f});
    // The track's times come from its keys and the controller's range from the track, so the two
    // updates have to run in this order.
    alpha->interpolator->update_times();
    alpha->update_range();
    Material material;
    material.add_controller(alpha);
    material.set_time(6);
    // The range is 0 to 4 and the controller loops: time 6 wraps to 2, halfway between the values
    // 0 and 1.
    EXPECT_FLOAT_EQ(material.alpha, 0.5f);
    alpha->enabled = false;
    // If it were still enabled, the controller would give 0.25 at time 1; switched off, it leaves
    // the last value standing.
    material.set_time(1);
    EXPECT_FLOAT_EQ(material.alpha, 0.5f);

    material.set_diffuse_color({0.5f, 0.25f, 1.0f, 0.0f});
    // Channels are rounded to the nearest byte: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 =
    // 63.75 gives 64. The fourth component is ignored, so color_alpha stays 255.
    EXPECT_EQ(material.red, 128);
    EXPECT_EQ(material.green, 64);
    EXPECT_EQ(material.blue, 255);
    EXPECT_EQ(material.color_alpha, 255);
    material.set_diffuse_color({1e30f, -5.0f, NAN, 0.0f});  // held to a byte
    // Too large gives 255, while negative and NaN give 0. The limit has to come before the
    // conversion, since C++ leaves converting a float outside the integer's range undefined.
    EXPECT_EQ(material.red, 255);
    EXPECT_EQ(material.green, 0);
    EXPECT_EQ(material.blue, 0);
}

TEST(PropertyControllers, AControllerOnAnObjectOfAnotherClassDrivesNothing) {
    auto fov = std::make_shared<CameraFovController>();
    // There is no track, so the controller would apply this default; a value other than 0 makes a
    // wrong write visible.
    fov->default_value = 2.0f;
    fov->range_end = 1;
    Fog fog;
    fog.add_controller(fov);
    fog.set_time(0.5f);  // a camera's setter must not run on a fog
    EXPECT_EQ(fog.density, 0.0f);
    auto later = std::make_shared<FogDensityController>();
    later->default_value = 0.75f;
    auto earlier = std::make_shared<FogDensityController>();
    earlier->default_value = 0.25f;
    Fog two;
    two.add_controller(earlier);
    two.add_controller(later);
    // Controllers run in the order they were added, so the last one, with 0.75, overwrites the
    // 0.25 of the first.
    two.set_time(0);
    EXPECT_EQ(two.density, 0.75f);
}

}  // namespace
