// The device: creation, the state cache and its re-sending, a lost device's cycle through the
// software device's loss controls, palettes, argument checks and the result check.
#include "base/device/device.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "base/device/font.h"
#include "base/device/surface.h"
#include "base/device/texture.h"
#include "base/device/vertex_buffer.h"
#include "fixture.h"

namespace {

using namespace ostra::g::d3d;
using d3d_test::LayerTest;

// Drives a Device on the headless platform's software Direct3D 9 device and reads the results back
// through the raw interface, so that the cache and the device can be compared. Tests that need a
// plain windowed device get it from the fixture's make_device(), while those about creation,
// palettes or a missing device build their own. The loss tests queue a loss through the headless
// controls and let present() work through it. Statistics restart at begin_scene(), so the counting
// tests open a scene just before the calls they measure. The two lists here name the states that
// expect_device_matches_cache() reads back.
constexpr DWORD kRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
constexpr DWORD kStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};

// The member order is the layout that kTLFormat describes: four position floats, then the diffuse
// colour. The size, 20 bytes, serves as the stride in the drawing tests, so a new member needs a
// matching format flag.
struct TLVertex {
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD kTLFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A right triangle with legs of 8 pixels. The drawing tests either copy it into a buffer or pass
// its address, and its first two vertices also serve as a line.
const std::vector<TLVertex> kTriangle = {
    {0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}};

// Adds the helpers that tie the cache to the device. They work on the fixture's device member, so
// a test that builds its own Device must store it there before using them.
class DeviceTest : public LayerTest {
protected:
    // Every cached render, texture-stage and sampler state is what the device holds.
    void expect_device_matches_cache() {
        IDirect3DDevice9* d = device->device();
        for (DWORD s : kRenderStates) {
            // The odd start value makes a getter that returns D3D_OK without writing show up as a
            // mismatch. The ASSERT leaves just this helper when it fails; the calling test goes
            // on.
            DWORD v = 0xDEADBEEF;
            ASSERT_EQ(d->GetRenderState(s, &v), D3D_OK);
            EXPECT_EQ(v, device->render_state(s)) << "render state " << s;
        }
        for (DWORD stage = 0; stage < 8; ++stage) {
            for (DWORD s : kStageStates) {
                DWORD v = 0xDEADBEEF;
                ASSERT_EQ(d->GetTextureStageState(stage, s, &v), D3D_OK);
                EXPECT_EQ(v, device->texture_stage_state(stage, s)) << "stage " << stage << " state " << s;
            }
            // Sampler states are numbered from 1 (D3DSAMP_ADDRESSU) to 13 (D3DSAMP_DMAPOFFSET), so
            // the loop covers the full range without a list.
            for (DWORD s = 1; s <= 13; ++s) {
                DWORD v = 0xDEADBEEF;
                ASSERT_EQ(d->GetSamplerState(stage, s, &v), D3D_OK);
                EXPECT_EQ(v, device->sampler_state(stage, s)) << "sampler " << stage << " state " << s;
            }
        }
    }

    // Loses the device and presents until it is back (the first present finds it lost).
    HRESULT lose_and_come_back() {
        // With 0 a single present() is enough to get D3D_OK back. LostDeviceCycle passes 1 instead
        // and first gets D3DERR_DEVICELOST.
        platform::headless::lose_device(0);
        return device->present();
    }

    // Turns a thrown ExcD3d into its code. D3D_OK means that nothing was thrown, not that the call
    // succeeded: a returned HRESULT is dropped, so a present() that merely returns
    // D3DERR_DEVICELOST would also give D3D_OK. Exceptions of other types pass through to the
    // test.
    static HRESULT failure_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const ExcD3d& e) {
            return e.result();
        }
        return D3D_OK;
    }
};

TEST_F(DeviceTest, CreationSendsTheDefaultsAndTheFontComesAtItsFirstUse) {
    Device& d = make_device(64, 48);
    ASSERT_NE(d.device(), nullptr);
    EXPECT_EQ(d.kind(), DeviceKind::hal_software_vp);
    const D3DPRESENT_PARAMETERS& p = d.present_parameters();
    EXPECT_EQ(p.BackBufferWidth, 64u);
    EXPECT_EQ(p.BackBufferHeight, 48u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8) << "a window takes the desktop's format";
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(d.back_buffer_caps()->format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d.render_state(D3DRS_ZENABLE), 1u);
    // Render states are DWORDs, so a float state is kept as its bit pattern: 1.0f is 0x3F800000,
    // not 1.
    EXPECT_EQ(d.render_state(D3DRS_FOGEND), std::bit_cast<DWORD>(1.0f));
    EXPECT_EQ(d.sampler_state(5, D3DSAMP_BORDERCOLOR), 15u);
    EXPECT_EQ(d.texture_stage_state(0, D3DTSS_COLOROP), DWORD{D3DTOP_MODULATE});
    // A disabled colour operation ends the texture cascade, so by default just stage 0
    // contributes.
    EXPECT_EQ(d.texture_stage_state(1, D3DTSS_COLOROP), DWORD{D3DTOP_DISABLE});
    // By default a stage reads the coordinate set of its own number, so this default differs from
    // stage to stage and cannot be one shared constant.
    EXPECT_EQ(d.texture_stage_state(3, D3DTSS_TEXCOORDINDEX), 3u);
    expect_device_matches_cache();
    // The font's texture is made when the font is first asked for, not with the device.
    const std::size_t resources = d.resources().resources.size();
    ASSERT_NE(d.font(), nullptr);
    EXPECT_GT(d.resources().resources.size(), resources);
    // Codes 32 to 128 with both ends included: 128 - 32 + 1 = 97.
    EXPECT_EQ(d.font()->glyphs().size(), 97u);
    // The high word 0xFFFE marks a vertex shader version and the low word holds major and minor.
    // Here they are 0.0, so the hardware offers no vertex shaders.
    EXPECT_EQ(d.vertex_shader_version(), 0xFFFE0000u);
    EXPECT_EQ(d.present(), D3D_OK);
}

TEST_F(DeviceTest, CreationFailures) {
    start();
    struct Case {
        const char* what;
        void (*change)(DeviceMode&);
    };
    // Each row spoils one field of an otherwise valid mode, so the refusal can be put down to that
    // field. The mixed kind is refused under the default capabilities;
    // MixedDeviceSwitchesVertexProcessingForAShader raises them through a hook to get it.
    const Case cases[] = {
        {"no window: refused twice", [](DeviceMode& m) { m.window = nullptr; }},
        {"a kind the adapter does not list", [](DeviceMode& m) { m.kind = DeviceKind::hal_mixed_vp; }},
        {"an unknown adapter", [](DeviceMode& m) { m.adapter = 3; }},
    };
    for (const Case& c : cases) {
        DeviceMode mode;
        mode.create(d3d_test::windowed_request());
        c.change(mode);
        // A new Device for each row, so the null check below tells what this failed create() left
        // behind and not what an earlier row did.
        Device d;
        EXPECT_EQ(failure_of([&] { d.create(mode); }), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(d.device(), nullptr) << c.what;
    }
}

// Three presents walk through the cycle. The first finds the device lost and changes nothing, the
// second frees the video resources but fails in the reset, and the third resets and restores.
// Something of each cached kind is set beforehand so that its return can be checked.
TEST_F(DeviceTest, LostDeviceCycle) {
    Device& d = make_device();
    int freed = 0;
    d.set_free_callback([&] { ++freed; });
    d.set_render_state(D3DRS_ALPHABLENDENABLE, TRUE);
    d.set_render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.set_texture_stage_state(1, D3DTSS_COLOROP, D3DTOP_ADD);
    d.set_sampler_state(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    D3DMATRIX world{};
    // A scale of 2 differs from the identity a new device starts with, so finding it after the
    // reset proves that the matrix was sent again.
    world.m[0][0] = 2;
    world.m[3][3] = 1;
    d.set_transform(D3DTS_WORLD, world);
    PALETTEENTRY entries[256] = {};
    entries[1] = {10, 20, 30, 255};
    const std::uint32_t slot = d.pal_add(entries);
    Texture texture(&d);
    // Direct3D 9 refuses a reset while default-pool resources exist. This one was made through the
    // device layer, which can release it and make it again; the raw one below stays with the test.
    texture.create(8, 8, D3DFMT_A8R8G8B8, 1, D3DPOOL_DEFAULT, 0, 0, nullptr);
    texture.bind(0);
    ASSERT_NE(texture.video_texture(), nullptr);
    // A default-pool texture the device layer does not know of blocks the reset.
    IDirect3DTexture9* held = d.create_direct3d_texture(4, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_DEFAULT);

    platform::headless::lose_device(1);
    EXPECT_EQ(d.present(), D3DERR_DEVICELOST) << "not yet resettable";
    EXPECT_EQ(freed, 0) << "nothing is freed while the device cannot be reset";
    // The binding must survive a present that cannot reset yet, because the texture behind it has
    // not been freed.
    EXPECT_EQ(d.texture(0), texture.video_texture());

    EXPECT_EQ(failure_of([&] { d.present(); }), D3DERR_INVALIDCALL) << "the held texture blocks the reset";
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(texture.video_texture(), nullptr) << "video copies go before the reset";
    // The cached binding has to go with the video copy, or the cache would hold a pointer to a
    // released texture.
    EXPECT_EQ(d.texture(0), nullptr);

    // Drops the last reference to the texture that blocked the reset, so the next present() can
    // succeed.
    held->Release();
    EXPECT_EQ(d.present(), D3D_OK) << "restored";
    // The callback runs for each reset attempt, including the one that failed, so it must cope
    // with being called again when there is nothing left to free.
    EXPECT_EQ(freed, 2);
    expect_device_matches_cache();
    EXPECT_EQ(d.render_state(D3DRS_ALPHABLENDENABLE), 1u);
    D3DMATRIX now{};
    ASSERT_EQ(d.device()->GetTransform(D3DTS_WORLD, &now), D3D_OK);
    EXPECT_EQ(now.m[0][0], 2.0f);
    // This has no expectation of its own: a slot the device does not know makes the call throw, as
    // slot 77 does in ArgumentsOutsideTheCacheAndCapsAreRefused, and that would fail the test.
    d.set_current_texture_palette(slot);  // the palette came back with the reset
    texture.bind(0);
    EXPECT_NE(texture.video_texture(), nullptr) << "made again at its next bind";
    EXPECT_EQ(d.texture(0), texture.video_texture());
    EXPECT_EQ(d.present(), D3D_OK);
}

TEST_F(DeviceTest, DynamicBuffersCountAsFullAfterPresent) {
    Device& d = make_device();
    VertexBuffer* vb = d.dynamic_vertex_buffer(sizeof(TLVertex), 10, 0);
    vb->lock(0, 64, D3DLOCK_DISCARD);
    vb->unlock();
    EXPECT_EQ(vb->write_position(), 64u);
    EXPECT_EQ(d.present(), D3D_OK);
    // A position equal to the size leaves no room behind it, so later writes cannot be appended to
    // the data of the frame just presented.
    EXPECT_EQ(vb->write_position(), vb->size());
}

TEST_F(DeviceTest, EqualScissorRectanglesAreSentOnceUntilAReset) {
    Device& d = make_device();
    const RECT a{1, 2, 30, 40};
    const RECT b{5, 5, 6, 6};
    // Asks the device and not the cache, since the test is about whether a rectangle was really
    // sent. The left edges, 1 for a and 5 for b, are enough to tell the two apart.
    auto on_device = [&] {
        RECT r{};
        d.device()->GetScissorRect(&r);
        return r;
    };
    d.set_scissor_rect(a);
    d.device()->SetScissorRect(&b);  // behind the cache's back
    d.set_scissor_rect(a);
    EXPECT_EQ(on_device().left, b.left) << "the second equal rectangle is not sent";
    ASSERT_EQ(lose_and_come_back(), D3D_OK);
    EXPECT_FALSE(d.scissor_cached());
    // The reset has emptied the cache, so b is put on the device once more. If a were still taken
    // as already sent, the left edge would stay 5.
    d.device()->SetScissorRect(&b);
    d.set_scissor_rect(a);
    EXPECT_EQ(on_device().left, a.left) << "after a reset the next rectangle is sent";
}

TEST_F(DeviceTest, RenderTargetWithoutDepthTurnsDepthStatesOffOnce) {
    Device& d = make_device();
    {
        // The reference lives only in this block. A back-buffer reference still held at the reset
        // would make it fail, and the present after the block would not return D3D_OK.
        const std::shared_ptr<Surface> target = d.get_render_target(0);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->width, 64);
        EXPECT_EQ(d.get_depth_stencil_surface(), nullptr) << "the device has no depth surface";
        // Starts the counts from zero, so the 2 below comes from set_render_target() alone: one
        // change for ZENABLE and one for ZWRITEENABLE.
        d.begin_scene();
        d.set_render_target(target.get(), nullptr);
        EXPECT_EQ(d.render_state(D3DRS_ZENABLE), 0u);
        EXPECT_EQ(d.render_state(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(d.statistics().render_state_changes, 2);
        DWORD v = 1;
        d.device()->GetRenderState(D3DRS_ZWRITEENABLE, &v);
        EXPECT_EQ(v, 0u);
        // Both states are already 0, so the same call has nothing to send and the count stays at
        // 2.
        d.set_render_target(target.get(), nullptr);
        EXPECT_EQ(d.statistics().render_state_changes, 2) << "only when they were on";
        d.end_scene();
    }
    EXPECT_EQ(lose_and_come_back(), D3D_OK) << "no surface reference is left behind";
}

// Direct3D 9 unbinds stream 0 itself when it draws from user memory. The cache has to follow, or
// the next bind of the same buffer would look redundant, be skipped and leave the device without a
// stream.
TEST_F(DeviceTest, DrawingFromMemoryForgetsTheStreams) {
    Device& d = make_device();
    VertexBuffer* vb = d.dynamic_vertex_buffer(sizeof(TLVertex), 3, 0);
    auto* data = static_cast<TLVertex*>(vb->lock(0, sizeof(TLVertex) * 3, D3DLOCK_DISCARD));
    std::memcpy(data, kTriangle.data(), sizeof(TLVertex) * 3);
    vb->unlock();
    d.begin_scene();
    d.set_fvf(kTLFormat);
    vb->bind(sizeof(TLVertex), 0);
    EXPECT_EQ(d.stream_source(0).buffer, vb->buffer());
    d.draw_primitive(D3DPT_TRIANGLELIST, 0, 1);
    d.draw_primitive_up(D3DPT_LINELIST, 1, kTriangle.data(), sizeof(TLVertex));
    EXPECT_EQ(d.stream_source(0).buffer, nullptr);
    vb->bind(sizeof(TLVertex), 0);
    EXPECT_EQ(d.stream_source(0).buffer, vb->buffer()) << "the same buffer is bound again";
    const FrameStatistics& s = d.statistics();
    EXPECT_EQ(s.draw_calls, 2);
    EXPECT_EQ(s.primitives, 1) << "lines are not counted";
    // These are the two vb->bind() calls. The unbinding caused by the memory draw does not count
    // as a change.
    EXPECT_EQ(s.stream_source_changes, 2);
    EXPECT_EQ(s.render_state_changes, 0);
    d.end_scene();
    d.begin_scene();
    EXPECT_EQ(d.statistics().draw_calls, 0) << "a scene starts with fresh counts";
    d.end_scene();
}

TEST_F(DeviceTest, MixedDeviceSwitchesVertexProcessingForAShader) {
    // The hook has to be set before start(), and make_device() cannot be used because it asks for
    // the default device kind.
    platform::headless::set_d3d9_caps_hook([](D3DCAPS9& caps) {
        caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.VertexShaderVersion = 0xFFFE0101;  // 1.1
    });
    start();
    DeviceModeRequest request = d3d_test::windowed_request();
    request.device_type = static_cast<int>(DeviceKind::hal_mixed_vp);
    DeviceMode mode;
    mode.create(request);
    // Stored in the fixture's member so that expect_device_matches_cache() sees this device and
    // TearDown() destroys it before Direct3D is shut down.
    device = std::make_unique<Device>();
    Device& d = *device;
    d.create(mode);
    ASSERT_EQ(d.kind(), DeviceKind::hal_mixed_vp);
    EXPECT_EQ(d.vertex_shader_version(), 0xFFFE0101u);

    d.set_vertex_shader(nullptr, 0xFFFE0200);  // needs 2.0: software
    EXPECT_TRUE(d.device()->GetSoftwareVertexProcessing());
    // The scene begins after the first switch, so the counts below belong to the switch from
    // software back to hardware alone.
    d.begin_scene();
    d.set_vertex_shader(nullptr, 0xFFFE0101);  // needs 1.1: the hardware does it
    EXPECT_FALSE(d.device()->GetSoftwareVertexProcessing());
    const FrameStatistics& s = d.statistics();
    // 103 is the length of kRenderStates. The same holds below: 18 stage states on 8 stages make
    // 144 changes, and 13 sampler states on 8 samplers make 104.
    EXPECT_EQ(s.render_state_changes, 103) << "every state once";
    EXPECT_EQ(s.texture_stage_state_changes, 18 * 8);
    EXPECT_EQ(s.sampler_state_changes, 13 * 8);
    EXPECT_EQ(s.texture_changes, 8);
    EXPECT_EQ(s.stream_source_changes, 0) << "streams are unbound, not counted";
    // The version needed is the same as before, so the processing mode stays and nothing may be
    // sent again.
    d.set_vertex_shader(nullptr, 0xFFFE0101);
    EXPECT_EQ(s.render_state_changes, 103) << "no switch, no re-send";
    EXPECT_EQ(d.vertex_shader_required_version(), 0xFFFE0101u);
    d.end_scene();
    expect_device_matches_cache();
}

TEST_F(DeviceTest, PaletteSlots) {
    Device d;  // palettes are kept without a Direct3D device too
    PALETTEENTRY entries[256] = {};
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(d.pal_add(entries), i);
    // Slots 0 to 4 are taken at this point. Freeing 3 leaves a hole, so the next add must return 3
    // and the one after it 5.
    d.pal_remove(3);
    d.pal_remove(99);  // unknown: ignored
    entries[0] = {1, 2, 3, 4};
    EXPECT_EQ(d.pal_add(entries), 3u) << "the lowest free slot";
    // PALETTEENTRY holds red, green, blue and flags in that order, so {1, 2, 3, 4} has blue 3. The
    // earlier all-zero entries would give 0 here.
    EXPECT_EQ(d.resources().palettes[3][0].peBlue, 3) << "its copy is overwritten";
    EXPECT_EQ(d.pal_add(entries), 5u);
    // Slots 0 to 5 are in use again, so this fills the rest up to the limit and the next add has
    // to fail.
    for (std::uint32_t i = 6; i < Device::kMaxPaletteSlots; ++i)
        d.pal_add(entries);
    try {
        d.pal_add(entries);
        ADD_FAILURE() << "a slot beyond the last";
    } catch (const ostra::Exception& e) {
        EXPECT_STREQ(e.what(), "d3d::TextureContext::pal_add. No more space for palette.");
    }
    // Being full is not a lasting state: one freed slot is handed out again at once.
    d.pal_remove(100);
    EXPECT_EQ(d.pal_add(entries), 100u);
}

TEST_F(DeviceTest, ArgumentsOutsideTheCacheAndCapsAreRefused) {
    Device& d = make_device();
    const DWORD before = d.render_state(D3DRS_ZENABLE);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Most index rows use the first value past the end, such as 256, 8 or 16, where an off-by-one
    // check would slip. For the large buffer, 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32
    // bits, so the product must be checked before it is narrowed.
    const Case cases[] = {
        {"render state 256", [&] { d.set_render_state(256, 1); }},
        {"texture stage 8", [&] { d.set_texture_stage_state(8, D3DTSS_COLOROP, 1); }},
        {"texture-stage state 48", [&] { d.set_texture_stage_state(0, 48, 1); }},
        {"sampler state 16", [&] { d.set_sampler_state(0, 16, 1); }},
        {"sampler 9", [&] { d.set_sampler_state(9, D3DSAMP_MINFILTER, 1); }},
        {"texture stage 8", [&] { d.set_texture(8, nullptr); }},
        {"stream 16", [&] { d.set_stream_source(16, nullptr, 0, 0); }},
        {"stream 16 if changed", [&] { d.set_stream_source_if_changed(16, nullptr, 4, 0); }},
        {"rectangles missing", [&] { d.clear(2, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f); }},
        {"no palette entries", [&] { d.pal_add(nullptr); }},
        {"more primitives than the device draws",
         [&] { d.draw_primitive_up(D3DPT_TRIANGLELIST, 0x100000, kTriangle.data(), sizeof(TLVertex)); }},
        {"no vertices", [&] { d.draw_primitive_up(D3DPT_TRIANGLELIST, 1, nullptr, sizeof(TLVertex)); }},
        {"a buffer larger than 32 bits", [&] { d.dynamic_vertex_buffer(0x10000, 0x10000, 0); }},
        {"a vertex of no bytes", [&] { d.dynamic_vertex_buffer(0, 10, 0); }},
        {"the device refuses", [&] { d.set_current_texture_palette(77); }},
        {"no matrix", [&] { d.set_transform(D3DTS_WORLD, static_cast<const D3DMATRIX*>(nullptr)); }},
        {"no viewport", [&] { d.set_viewport(static_cast<const D3DVIEWPORT9*>(nullptr)); }},
        {"no rectangle", [&] { d.set_scissor_rect(static_cast<const RECT*>(nullptr)); }},
        {"a viewport outside the target",
         [&] {
             // The target is 64 by 48. The height just fits, while 0 + 65 reaches one column too
             // far.
             d.set_viewport(D3DVIEWPORT9{0, 0, 65, 48, 0.0f, 1.0f});
         }},
    };
    // The rows share one device, so a refused call must leave nothing behind that would change the
    // outcome of the next.
    for (const Case& c : cases)
        EXPECT_EQ(failure_of(c.call), D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(d.render_state(D3DRS_ZENABLE), before);
    EXPECT_EQ(d.statistics().render_state_changes, 0) << "nothing refused is counted";
}

// Follows one Device object from having no Direct3D device, through two creations, to being freed.
// The object must stay usable throughout, and free() must be harmless when there is nothing to
// free.
TEST_F(DeviceTest, WithoutADirect3DDevice) {
    Device d;
    // States are kept for the device made later; calls that need the device are refused.
    d.set_render_state(D3DRS_LIGHTING, FALSE);
    EXPECT_EQ(d.render_state(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(failure_of([&] { d.present(); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(failure_of([&] { d.begin_scene(); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(failure_of([&] { d.create_direct3d_texture(4, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED); }),
              D3DERR_INVALIDCALL);
    d.free();
    d.free();
    EXPECT_EQ(d.texture_format_for(D3DFMT_A8R8G8B8, 0), D3DFMT_UNKNOWN);

    start();
    DeviceMode mode;
    mode.create(d3d_test::windowed_request());
    d.create(mode);
    DWORD v = 1;
    // Lighting is on in a new Direct3D 9 device, so a 0 here can only come from the state set
    // before the device existed.
    d.device()->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, 0u) << "the cache reached the new device";
    d.create(mode);  // replaces the first device (the leak check would see a lost one)
    d.device()->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, 0u);
    d.free();
    EXPECT_EQ(d.device(), nullptr);
    EXPECT_EQ(d.font(), nullptr);
    // The buffers belong to the device being freed, so their list has to empty with it; entries
    // left there would refer to a device that is gone.
    EXPECT_TRUE(d.resources().dynamic_vertex_buffers.empty());
    d.free();
}

TEST_F(DeviceTest, TextureFormatsOfTheSoftwareDevice) {
    Device& d = make_device();
    struct Case {
        D3DFORMAT wanted;
        DWORD usage;
        D3DFORMAT used;
    };
    // A format the device takes is kept, otherwise a substitute is chosen. As a render target
    // X1R5G5B5 ends at X8R8G8B8, the fifth and last entry of its row in formats_test.cpp. D24S8
    // without depth usage and A8R8G8B8 with it have no row at all and give D3DFMT_UNKNOWN.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0, D3DFMT_A8R8G8B8},
        {D3DFMT_R8G8B8, 0, D3DFMT_X8R8G8B8},
        {D3DFMT_A4R4G4B4, 0, D3DFMT_A4R4G4B4},
        {D3DFMT_P8, 0, D3DFMT_P8},
        {D3DFMT_DXT1, 0, D3DFMT_A1R5G5B5},
        {D3DFMT_DXT5, 0, D3DFMT_A8R8G8B8},
        {D3DFMT_X4R4G4B4, 0, D3DFMT_X1R5G5B5},
        {kFormatL16, 0, D3DFMT_UNKNOWN},
        {D3DFMT_X1R5G5B5, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8},
        {D3DFMT_A4R4G4B4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
        {D3DFMT_D24S8, D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN},
        {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_UNKNOWN},
        {D3DFMT_A8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.texture_format_for(c.wanted, c.usage), c.used)
            << format_name(c.wanted) << " usage " << c.usage;
    }
}

TEST(D3dResults, CheckRes) {
    // A lost device is no error for check_res(): both loss codes pass, which lets present() return
    // them and handle the loss. HRESULT 1 is a success code other than D3D_OK, so testing for
    // equality with D3D_OK would be too strict.
    for (HRESULT passes : {D3D_OK, HRESULT{1}, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET})
        EXPECT_NO_THROW(check_res(passes));
    struct Case {
        HRESULT code;
        const char* message;
    };
    // The last row has no name in the table and falls back to the code in hexadecimal.
    const Case cases[] = {
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {static_cast<HRESULT>(0x80001234), "HRESULT 0x80001234"},
    };
    for (const Case& c : cases) {
        try {
            check_res(c.code);
            // Reached only if nothing was thrown; without it a code that wrongly passes would go
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const ExcD3d& e) {
            EXPECT_EQ(e.result(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
