/*
 * Wraps a Direct3D 9 device and caches the states it is given, so that they can be set before a
 * device exists, read back, and sent again after a reset. create() makes the device from a
 * DeviceMode and pushes the cached render, stage and texture states to it. present() notices a
 * lost device and, once a reset is possible, calls restore(), which frees video memory, resets and
 * re-sends. Resources register through attach() so that the device can tell them to give up their
 * video memory first.
 */
#include "base/device/device.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstring>
#include <string>

#include "base/device/log.h"
#include "base/device/shaders.h"
#include "base/device/surface.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {
namespace {

// The palette-exhaustion text the application shows and logs.
constexpr const char* kNoPaletteSpace = "d3d::TextureContext::pal_add. No more space for palette.";

// Every render state of Direct3D 9, ascending.
constexpr DWORD kRenderStateList[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
// The state numbers have gaps, so update_render_state_vals and reapply_all_states walk this list
// instead of counting up. The check catches an entry lost in editing.
static_assert(std::size(kRenderStateList) == 103);

// The numbers index stage_states_[stage] directly, so kStageStates must be above 32.
constexpr DWORD kStageStateList[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
static_assert(std::size(kStageStateList) == 18);

constexpr DWORD kSamplerStateList[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Direct3D takes float states as raw bits in a DWORD: bits(1.0f) is 0x3F800000.
constexpr DWORD bits(float f) {
    return std::bit_cast<DWORD>(f);
}

D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// A caller's argument outside what the device or its cache can take.
[[noreturn]] void invalid_call(const ostra::SourceLocation& where) {
    throw_failure(D3DERR_INVALIDCALL, where);
}

}  // namespace

// ---- resources ----

Resource::~Resource() {
    // Leaves the device's list, so that free_all_video_mem does not call into a destroyed
    // resource. With null, attach() skips attached(), which must not run during destruction.
    attach(nullptr);
}

// Moves the resource from one device's list to another's. The lists hold plain pointers and own
// nothing. Attaching to the same device again returns at once, so the resource is not listed
// twice.
void Resource::attach(Device* device) {
    if (device_ == device)
        return;
    if (device_) {
        auto& list = device_->resources().resources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Set before attached() runs, so that the hook sees the new device and a finished
    // registration.
    device_ = device;
    if (device_) {
        device_->resources().resources.push_back(this);
        attached();
    }
}

ResourceD3D::~ResourceD3D() {
    set_d3d_resource(nullptr);
}

// Takes over the caller's reference, as there is no AddRef here. The old object is released unless
// the same pointer comes in again; releasing it then would drop the object being stored.
void ResourceD3D::set_d3d_resource(IDirect3DResource9* resource) {
    if (resource_ && resource_ != resource)
        resource_->Release();
    resource_ = resource;
}

// ---- construction ----

Device::Device()
    : resources_(std::make_unique<DeviceResources>()),
      shaders_processor_(std::make_shared<ShadersProcessor>(this)),
      shaders_dictionary_(std::make_unique<ShadersDictionary>()) {
    // Fills the cache only, as there is no device yet. create() sends these values, so a new
    // device starts with them and not with the driver's own. Setters called before create()
    // replace them in the cache.
    std::fill(std::begin(render_states_), std::end(render_states_), 0);
    DWORD* rs = render_states_;
    rs[D3DRS_ZENABLE] = 1;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = bits(1.0f);
    rs[D3DRS_FOGDENSITY] = bits(1.0f);
    rs[53] = rs[54] = rs[55] = 1;  // stencil fail, z-fail, pass: keep
    rs[56] = D3DCMP_ALWAYS;        // stencil function
    rs[58] = rs[59] = 0xFFFFFFFF;  // stencil masks
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[141] = 1;            // colour vertex
    rs[142] = 1;            // local viewer
    rs[145] = 1;            // diffuse material source: colour 1
    rs[146] = 2;            // specular material source: colour 2
    rs[154] = bits(1.0f);   // point size
    rs[155] = bits(1.0f);   // point size minimum
    rs[158] = bits(1.0f);   // point scale A
    rs[161] = 1;            // multisample antialias
    rs[162] = 0xFFFFFFFF;   // multisample mask
    rs[166] = bits(64.0f);  // point size maximum
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[172] = 3;                      // position degree: cubic
    rs[173] = 1;                      // normal degree: linear
    rs[178] = bits(1.0f);             // minimum tessellation level
    rs[179] = bits(1.0f);             // maximum tessellation level
    rs[182] = bits(1.0f);             // adaptive tessellation z
    rs[186] = rs[187] = rs[188] = 1;  // counter-clockwise stencil operations: keep
    rs[189] = D3DCMP_ALWAYS;
    rs[190] = rs[191] = rs[192] = 0xF;  // colour write masks of targets 1–3
    rs[193] = 0xFFFFFFFF;               // blend factor
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (int stage = 0; stage < kStages; ++stage) {
        DWORD* ts = stage_states_[stage];
        std::fill(ts, ts + kStageStates, 0);
        // Only stage 0 starts active. DISABLE in stage 1 ends the chain of texture stages, so the
        // later ones have no effect until they are enabled.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts by reading the texture coordinate set of its own number.
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;

        DWORD* ss = sampler_states_[stage];
        std::fill(ss, ss + kSamplerStates, 0);
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_BORDERCOLOR] = 15;
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // restore() sends these even if the caller never set them, and an all-zero matrix would
    // collapse every vertex.
    for (auto& t : transforms_)
        t = identity();
}

Device::~Device() {
    // Runs while the resources are still attached, so that each can receive free_video().
    free();
    // Resources that outlive the device must not reach back into it.
    const std::vector<Resource*> left = resources_->resources;
    // Walks a copy, because attach(nullptr) erases from the live list.
    for (Resource* r : left)
        r->attach(nullptr);
}

// ---- lifetime ----

void Device::create(DeviceMode& mode) {
    // A second create replaces the device instead of leaking it.
    if (device_)
        free();
    d3d_log("--- begin Device::create() ---\n");
    IDirect3D9* d3d = direct3d();
    AdapterCaps* adapter = d3d::adapter_caps(mode.adapter);
    // d3d::init() must have run, and mode.adapter must name a listed adapter; DeviceMode::create
    // leaves that field to the caller.
    if (!d3d || !adapter)
        invalid_call(OSTRA_HERE);
    focus_window_ = mode.window;
    kind_ = mode.kind;

    if (mode.full_screen) {
        d3d_log("starting in full screen mode\n");
    } else {
        d3d_log("starting in window\n");
        // A window takes the desktop's format and no refresh rate. Both are written back into
        // mode, so the caller sees the values in use.
        mode.back_buffer_format = static_cast<D3DFORMAT>(adapter->format);
        mode.refresh_rate = 0;
    }
    if (mode.lockable_back_buffer)
        d3d_log("need lockable backbuffer\n");
    DWORD flags = vertex_processing_flag(mode.kind);
    if (mode.multithreaded)
        flags |= D3DCREATE_MULTITHREADED;
    if (mode.pure_device)
        flags |= D3DCREATE_PUREDEVICE;

    D3DPRESENT_PARAMETERS& p = present_parameters_;
    // Cleared so that nothing of an earlier device remains. The parameters live in a member
    // because restore() passes them to Reset() again.
    p = D3DPRESENT_PARAMETERS{};
    // Negative sizes become 0. For a window, Direct3D reads 0 as the size of its client area.
    p.BackBufferWidth = static_cast<UINT>(std::max(0, mode.width));
    p.BackBufferHeight = static_cast<UINT>(std::max(0, mode.height));
    p.BackBufferFormat = mode.back_buffer_format;
    // A window gets one back buffer, whatever count the mode asks for.
    p.BackBufferCount = mode.full_screen ? static_cast<UINT>(std::max(0, mode.back_buffer_count)) : 1;
    p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(mode.multisample_type);
    p.MultiSampleQuality = 0;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = mode.window;
    p.Windowed = mode.full_screen ? FALSE : TRUE;
    p.EnableAutoDepthStencil = mode.depth_format != D3DFMT_UNKNOWN ? TRUE : FALSE;
    p.AutoDepthStencilFormat = mode.depth_format;
    p.Flags = mode.lockable_back_buffer ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    p.FullScreen_RefreshRateInHz = static_cast<UINT>(std::max(0, mode.refresh_rate));
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    d3d_log("calling d3d_p->CreateDevice()...\n");
    const auto a = static_cast<UINT>(mode.adapter);
    const D3DDEVTYPE type = device_type_of(mode.kind);
    IDirect3DDevice9* made = nullptr;
    HRESULT hr = d3d->CreateDevice(a, type, mode.window, flags, &p, &made);
    if (FAILED(hr) || !made) {
        // A failed CreateDevice may have corrected the parameters, for example by writing back the
        // number of back buffers it can provide. The second try uses the corrected values, and
        // they are kept for later resets.
        D3DPRESENT_PARAMETERS again = present_parameters_;
        hr = d3d->CreateDevice(a, type, mode.window, flags, &again, &made);
        present_parameters_ = again;
        check_res(hr);
    }
    // A lost answer passes check_res but leaves no device to work with.
    if (!made) {
        throw_failure(FAILED(hr) ? hr : D3DERR_INVALIDCALL, OSTRA_HERE);
    }
    device_ = made;
    in_scene_ = false;

    d3d_log("initializing pointer to adapter capabilities...\n");
    adapter_caps_ = adapter;
    d3d_log("initializing pointer to device capabilities...\n");
    device_caps_ = adapter->device(mode.kind);
    d3d_log("initializing pointer to back buffer capabilities...\n");
    // Looked up by the format in the presentation parameters, which CreateDevice may have
    // adjusted, and not by the mode's.
    back_buffer_caps_ =
        device_caps_ ? device_caps_->back_buffer(present_parameters_.BackBufferFormat) : nullptr;
    if (!device_caps_ || !back_buffer_caps_) {
        // The mode names a device kind or format the adapter does not list.
        free();
        invalid_call(OSTRA_HERE);
    }
    check_res(device_->GetDeviceCaps(&device_caps_->caps));

    d3d_log("calling Device::update_pel_equs()...\n");
    // This and the updates below need the pointers set above. Without device_caps_, stage_limit_()
    // would be 0 and no texture stage would be sent.
    update_pel_equs();
    d3d_log("calling Device::update_render_state_vals()...\n");
    update_render_state_vals();
    d3d_log("calling Device::update_texture_stage_state_vals()...\n");
    update_texture_stage_state_vals();
    d3d_log("calling Device::update_texture_vals()...\n");
    update_texture_vals();
    unbind_streams_();
    font_.reset();  // a font of an earlier device; font() makes the new device's

    // The device may have changed the floating-point unit's precision and rounding.
    std::fesetenv(FE_DFL_ENV);
    d3d_log("--- end Device::create() ---\n");
}

// Returns D3DERR_DEVICELOST while the device cannot be recovered yet. That is not thrown, so the
// caller has to check the result and try again later.
HRESULT Device::present(const RECT* source, const RECT* dest, HWND window) {
    if (!device_)
        invalid_call(OSTRA_HERE);
    HRESULT hr = device_->Present(source, dest, window, nullptr);
    if (hr == D3DERR_DEVICELOST) {
        d3d_log("WARNING: Device lost!\n");
        // Present only says that the device is lost; this call tells whether it has to stay so for
        // now or can be reset.
        hr = device_->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST)
            return hr;
        // This code means that the device is back and waits for a reset, so restore() can run now.
        if (hr == D3DERR_DEVICENOTRESET) {
            d3d_log("WARNING: Device cannot reset!\n");
            return restore();
        }
    }
    check_res(hr);
    declare_dynamic_buffers_full_();
    return hr;
}

HRESULT Device::restore() {
    if (!device_)
        invalid_call(OSTRA_HERE);
    d3d_log("--- begin Device::restore() ---\n");
    // While the device is still lost a reset would fail, so the method leaves before freeing
    // anything.
    HRESULT hr = device_->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
        return hr;
    d3d_log("caling Device::free_all_video_mem()...\n");
    // Reset fails while default-pool resources exist, so they have to go first. This also empties
    // the shader, texture and stream entries of the cache, so the caller must bind those again
    // after a restore.
    free_all_video_mem();
    d3d_log("caling m_device_p->Reset()...\n");
    hr = device_->Reset(&present_parameters_);
    check_res(hr);
    // These codes get past check_res. Render, stage and transform states are still cached, so a
    // later restore() can finish the work.
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DEVICENOTRESET)
        return hr;
    // A reset drops an open scene, so drawing needs a new begin_scene().
    in_scene_ = false;
    d3d_log("caling Device::update_texture_stage_state_vals()...\n");
    update_texture_stage_state_vals();
    d3d_log("caling Device::update_texture_vals()...\n");
    update_texture_vals();
    d3d_log("update render states...\n");
    update_render_state_vals();
    // The reset also set every transform back to identity; the cache still holds the caller's.
    static constexpr D3DTRANSFORMSTATETYPE kCached[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
    // Each type sent here and in the next loop has a slot, 0 to 2 and then 3 to 10. A type without
    // one would give -1 and index outside transforms_.
    for (D3DTRANSFORMSTATETYPE t : kCached)
        check_res(device_->SetTransform(t, &transforms_[transform_slot_(t)]));
    for (DWORD t = D3DTS_TEXTURE0; t <= D3DTS_TEXTURE7; ++t)
        check_res(device_->SetTransform(t, &transforms_[transform_slot_(t)]));
    d3d_log("restoring palettes...\n");
    // Goes by the stored copies and not by palette_slots, so a removed slot that still has its
    // copy is sent too.
    for (std::size_t slot = 0; slot < resources_->palettes.size(); ++slot) {
        if (resources_->palettes[slot])
            check_res(device_->SetPaletteEntries(static_cast<UINT>(slot), resources_->palettes[slot].get()));
    }
    // The reset put the device's scissor rectangle back to its default. Without this,
    // set_scissor_rect() would skip a rectangle equal to the cached one, although the device no
    // longer has it.
    scissor_valid_ = false;
    d3d_log("--- end Device::restore() ---\n");
    return hr;
}

// Unbinds first and frees afterwards, because the device holds references to bound shaders,
// buffers and textures, and those would keep the memory alive. Then the callback runs, and last
// each resource's free_video().
void Device::free_all_video_mem() {
    if (device_) {
        set_vertex_shader(nullptr, 0);
        vertex_shader_required_ = 0;
        set_fvf(0);
        set_pixel_shader(nullptr, 0);
    }
    if (device_caps_) {
        // Idle streams are skipped, since set_stream_source() throws at or above the device's
        // limit, which can be lower than kStreams.
        for (UINT s = 0; s < kStreams; ++s) {
            if (streams_[s].buffer || streams_[s].stride || streams_[s].offset)
                set_stream_source(s, nullptr, 0, 0);
        }
        for (DWORD stage = 0; stage < kStages; ++stage) {
            if (textures_[stage])
                set_texture(stage, nullptr);
        }
    }
    if (resources_->free_callback)
        resources_->free_callback();
    // Copied because free_video() may change the live list during the loop.
    const std::vector<Resource*> list = resources_->resources;
    for (Resource* r : list) {
        // A resource may have been destroyed by an earlier one's free_video.
        const auto& now = resources_->resources;
        if (std::find(now.begin(), now.end(), r) != now.end())
            r->free_video();
    }
}

// The font, the bound objects and the shared buffers go while device_ is still valid, and the
// device itself goes last. Render, stage, sampler and transform states stay cached, so the next
// create() finds them. With no device the lists are still cleared.
void Device::free() {
    d3d_log("--- begin Device::free() ---\n");
    font_.reset();
    free_all_video_mem();
    d3d_log("deleting shared index buffers...\n");
    resources_->shared_index_buffers.clear();
    d3d_log("deleting shared vertex buffers...\n");
    resources_->shared_vertex_buffers.clear();
    d3d_log("deleting shared dynamic index buffers...\n");
    resources_->dynamic_index_buffers.clear();
    d3d_log("deleting shared dynamic vertex buffers...\n");
    resources_->dynamic_vertex_buffers.clear();
    d3d_log("deleting palettes...\n");
    // Only the colours go. The slots stay marked as taken, so their numbers are not handed out
    // again before pal_remove().
    for (auto& copy : resources_->palettes)
        copy.reset();
    d3d_log("deleting state blocks...\n");
    if (device_) {
        d3d_log("caling m_device_p->Release()...\n");
        device_->Release();
        device_ = nullptr;
    }
    in_scene_ = false;
    d3d_log("--- end Device::free() ---\n");
    vertex_shader_ = nullptr;
    vertex_shader_required_ = 0;
    pixel_shader_ = nullptr;
    pixel_shader_version_ = 0;
}

// The callback runs inside free_all_video_mem(), ahead of the resources, and so on every restore
// that gets that far, on free() and on destruction.
void Device::set_free_callback(std::function<void()> callback) {
    resources_->free_callback = std::move(callback);
}

// ---- creation of Direct3D objects ----

IDirect3DTexture9* Device::create_direct3d_texture(UINT width, UINT height, D3DFORMAT format, UINT levels,
                                                   DWORD usage, D3DPOOL pool) {
    if (!device_)
        invalid_call(OSTRA_HERE);
    d3d_log("--- end Device::create_direct3d_texture() ---\n");
    d3d_log("texture size is %dx%d\n", static_cast<int>(width), static_cast<int>(height));
    d3d_log("texture D3DFORMAT is %s\n", format_name(format));
    d3d_log("texture D3DPOOL is %d\n", static_cast<int>(pool));
    d3d_log("texture usage is %d\n", static_cast<int>(usage));
    d3d_log("calling m_device_p->CreateTexture()...\n");
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = device_->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr);
    check_res(hr);
    d3d_log("--- end Device::create_direct3d_texture() ---\n");
    // The caller owns the returned reference and must release it. It can be null, as a lost-device
    // answer passes check_res without an exception.
    return texture;
}

IDirect3DVertexBuffer9* Device::create_vertex_buffer(UINT size, DWORD usage, DWORD fvf, D3DPOOL pool) {
    if (!device_)
        invalid_call(OSTRA_HERE);
    d3d_log("--- begin Device::create_vertex_buffer() ---\n");
    d3d_log("calling m_device_p->CreateVertexBuffer()\n");
    d3d_log("size  = %d\n", static_cast<int>(size));
    d3d_log("usage = 0x0%08X\n", static_cast<unsigned>(usage));
    d3d_log("fvf   = 0x0%08X\n", static_cast<unsigned>(fvf));
    d3d_log("pool  = 0x0%08X\n", static_cast<unsigned>(pool));
    IDirect3DVertexBuffer9* buffer = nullptr;
    check_res(device_->CreateVertexBuffer(size, usage, fvf, pool, &buffer, nullptr));
    d3d_log("--- end Device::create_vertex_buffer() ---\n");
    // Owned by the caller, and possibly null on a lost device, as with textures.
    return buffer;
}

// ---- formats and sizes ----

void fit_texture_size(const D3DCAPS9& caps, std::uint32_t& width, std::uint32_t& height) {
    // The steps run in a fixed order: clamp, power of two, square, aspect ratio. With a maximum of
    // 2048 and both the POW2 and SQUAREONLY bits set, 300x200 becomes 512x256 and then 512x512.
    if (width == 0)
        width = 4;
    if (height == 0)
        height = 4;
    // A maximum of 0 means the device did not say; no clamp then.
    const std::uint32_t max_w = caps.MaxTextureWidth ? caps.MaxTextureWidth : 0x80000000u;
    const std::uint32_t max_h = caps.MaxTextureHeight ? caps.MaxTextureHeight : 0x80000000u;
    width = std::min(width, max_w);
    height = std::min(height, max_h);
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        auto pow2 = [](std::uint32_t side, std::uint32_t max) {
            if (side <= 1)
                return side;
            std::uint32_t p = 1;
            // Rounds up but stops at the largest power of two within the maximum: with a maximum
            // of 300, side 300 ends at 256, as 512 would not fit. The test on max / 2 also keeps p
            // from overflowing.
            while (p < side && p <= max / 2)
                p *= 2;
            return p;
        };
        width = pow2(width, max_w);
        height = pow2(height, max_h);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        if (width > height && width <= max_h)
            height = width;
        else
            width = height;
    }
    const std::uint32_t ratio = caps.MaxTextureAspectRatio;
    // Halves the longer side, which keeps powers of two intact. With a ratio of 8, 1024x64 gives
    // 16, which is too much, so it becomes 512x64. A ratio of 0 or 1 skips the step.
    if (ratio > 1) {
        while (width / height > ratio)
            width /= 2;
        while (height / width > ratio)
            height /= 2;
    }
}

void Device::fit_texture_size(std::uint32_t& width, std::uint32_t& height) const {
    d3d::fit_texture_size(caps(), width, height);
}

// Looks up the substitute that update_pel_equs() stored for this use. The render-target bit is
// tested first, so it wins if both bits are set. UNKNOWN means that there is no back-buffer record
// yet or that the map has no entry for the format.
D3DFORMAT Device::texture_format_for(D3DFORMAT format, DWORD usage) const {
    if (!back_buffer_caps_)
        return D3DFMT_UNKNOWN;
    const FormatMap& map =
        back_buffer_caps_->equivalents[(usage & D3DUSAGE_RENDERTARGET)   ? map_texture_render_target
                                       : (usage & D3DUSAGE_DEPTHSTENCIL) ? map_texture_depth_stencil
                                                                         : map_texture];
    const auto found = map.find(format);
    return found != map.end() ? found->second : D3DFMT_UNKNOWN;
}

// Rebuilds the maps that texture_format_for() reads, one per pairing of texture kind and usage in
// kUses. They sit in the adapter's back-buffer record and not in this object, so devices made with
// the same record share them.
void Device::update_pel_equs() {
    if (!back_buffer_caps_)
        return;
    BackBufferCaps& bb = *back_buffer_caps_;
    const D3DDEVTYPE type = device_type_of(bb.kind);
    struct Use {
        FormatMapKind map;
        D3DRESOURCETYPE resource;
        DWORD usage;
    };
    static constexpr Use kUses[] = {
        {map_texture, D3DRTYPE_TEXTURE, 0},
        {map_texture_render_target, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET},
        {map_texture_depth_stencil, D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL},
        {map_cube_texture, D3DRTYPE_CUBETEXTURE, 0},
        {map_cube_texture_render_target, D3DRTYPE_CUBETEXTURE, D3DUSAGE_RENDERTARGET},
        {map_cube_texture_depth_stencil, D3DRTYPE_CUBETEXTURE, D3DUSAGE_DEPTHSTENCIL},
        {map_volume_texture, D3DRTYPE_VOLUMETEXTURE, 0},
    };
    for (const Use& u : kUses)
        build_format_equivalents(bb.equivalents[u.map], direct3d(), bb.adapter, type, bb.format, u.resource,
                                 u.usage);
}

// ---- palettes ----

std::uint32_t Device::pal_add(const PALETTEENTRY* entries) {
    // entries must point to 256 colours, because the copy below takes that many.
    if (!entries)
        invalid_call(OSTRA_HERE);
    DeviceResources& r = *resources_;
    // Every slot below the hint is taken.
    std::uint32_t slot =
        std::min<std::uint32_t>(palette_hint_, static_cast<std::uint32_t>(r.palette_slots.size()));
    // With slots 0 to 4 taken, removing 2 lowers the hint to 2. The next add returns 2 and sets
    // the hint to 3; the one after that scans past 3 and 4 and appends slot 5.
    while (slot < r.palette_slots.size() && r.palette_slots[slot])
        ++slot;
    if (slot == r.palette_slots.size()) {
        if (r.palette_slots.size() >= kMaxPaletteSlots) {
            const ostra::Exception failure(kNoPaletteSpace);
            if (ostra::report_failure(OSTRA_HERE, failure))
                ostra::detail::break_into_debugger();
            throw failure;
        }
        // Both vectors grow together, so that one slot number indexes both.
        r.palette_slots.push_back(false);
        r.palettes.push_back(nullptr);
    }
    auto& copy = r.palettes[slot];
    if (!copy)
        copy = std::make_unique<PALETTEENTRY[]>(256);
    std::memcpy(copy.get(), entries, 256 * sizeof(PALETTEENTRY));
    // Comes before the slot is marked: if the call throws, the slot is still free and the next add
    // uses it again.
    if (device_)
        check_res(device_->SetPaletteEntries(slot, copy.get()));
    r.palette_slots[slot] = true;
    palette_hint_ = slot + 1;
    return slot;
}

// Keeps the stored colours, which the next pal_add() on this slot overwrites. Lowering the hint
// preserves the rule that no free slot lies below it. An unknown slot is ignored.
void Device::pal_remove(std::uint32_t slot) {
    if (slot < resources_->palette_slots.size()) {
        resources_->palette_slots[slot] = false;
        palette_hint_ = std::min(palette_hint_, slot);
    }
}

// ---- state setters ----

void Device::set_render_state(D3DRENDERSTATETYPE state, DWORD value) {
    // The check keeps the write below inside render_states_.
    if (state >= kRenderStates)
        invalid_call(OSTRA_HERE);
    // The device comes before the cache, so if check_res throws, the cache still holds the last
    // accepted value. The stage and sampler setters keep the same order.
    if (device_)
        check_res(device_->SetRenderState(state, value));
    render_states_[state] = value;
    ++statistics_.render_state_changes;
}

void Device::set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= kStages || state >= kStageStates)
        invalid_call(OSTRA_HERE);
    if (device_)
        check_res(device_->SetTextureStageState(stage, state, value));
    stage_states_[stage][state] = value;
    ++statistics_.texture_stage_state_changes;
}

void Device::set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    if (sampler >= kStages || state >= kSamplerStates)
        invalid_call(OSTRA_HERE);
    if (device_)
        check_res(device_->SetSamplerState(sampler, state, value));
    sampler_states_[sampler][state] = value;
    ++statistics_.sampler_state_changes;
}

// The cache stores the plain pointer and adds no reference. With no device to hold one, the caller
// has to keep the texture alive.
void Device::set_texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kStages)
        invalid_call(OSTRA_HERE);
    if (device_)
        check_res(device_->SetTexture(stage, texture));
    textures_[stage] = texture;
    ++statistics_.texture_changes;
}

void Device::set_stream_source(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride, UINT offset) {
    if (stream >= stream_limit_())
        invalid_call(OSTRA_HERE);
    // Direct3D expects the offset before the stride, the reverse of this method's own parameters.
    if (device_)
        check_res(device_->SetStreamSource(stream, buffer, offset, stride));
    streams_[stream] = {buffer, stride, offset};
    ++statistics_.stream_source_changes;
}

void Device::set_stream_source_if_changed(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride,
                                          UINT offset) {
    // Checked here too, before streams_ is indexed, and not just in set_stream_source().
    if (stream >= stream_limit_())
        invalid_call(OSTRA_HERE);
    const StreamSource& s = streams_[stream];
    if (s.buffer == buffer && s.stride == stride && s.offset == offset)
        return;
    set_stream_source(stream, buffer, stride, offset);
}

// Maps a transform to its place in the cache: texture transform 2 gives 3 + 2 = 5. The result -1
// marks types that are sent but not cached, such as the extra world matrices of vertex blending.
int Device::transform_slot_(D3DTRANSFORMSTATETYPE type) const {
    if (type == D3DTS_VIEW)
        return 0;
    if (type == D3DTS_PROJECTION)
        return 1;
    if (type == D3DTS_WORLD)
        return 2;
    if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        return 3 + static_cast<int>(type - D3DTS_TEXTURE0);
    return -1;
}

void Device::set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix) {
    // Sent even when the type has no slot. restore() cannot bring such a matrix back, and
    // transform() reports identity for it.
    if (device_)
        check_res(device_->SetTransform(type, &matrix));
    const int slot = transform_slot_(type);
    if (slot >= 0)
        transforms_[slot] = matrix;
}

void Device::set_viewport(const D3DVIEWPORT9& viewport) {
    if (device_)
        check_res(device_->SetViewport(&viewport));
    viewport_ = viewport;
}

void Device::set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    if (!matrix)
        invalid_call(OSTRA_HERE);
    set_transform(type, *matrix);
}

void Device::set_viewport(const D3DVIEWPORT9* viewport) {
    if (!viewport)
        invalid_call(OSTRA_HERE);
    set_viewport(*viewport);
}

void Device::set_scissor_rect(const RECT* rect) {
    if (!rect)
        invalid_call(OSTRA_HERE);
    set_scissor_rect(*rect);
}

D3DVIEWPORT9 Device::get_viewport() const {
    return viewport_;
}

void Device::set_scissor_rect(const RECT& rect) {
    // The cached rectangle is compared only while scissor_valid_ says that it matches the device;
    // restore() clears that flag.
    if (scissor_valid_ && rect.left == scissor_.left && rect.top == scissor_.top &&
        rect.right == scissor_.right && rect.bottom == scissor_.bottom) {
        return;
    }
    if (device_)
        check_res(device_->SetScissorRect(&rect));
    scissor_ = rect;
    scissor_valid_ = true;
}

void Device::set_fvf(DWORD fvf) {
    if (device_)
        check_res(device_->SetFVF(fvf));
    fvf_ = fvf;
}

void Device::set_vertex_shader(IDirect3DVertexShader9* shader, DWORD required_version) {
    // A mixed device can switch vertex processing at run time, and a shader beyond the hardware's
    // version has to run in software. A required 0xFFFE0300 (3.0) against hardware 0xFFFE0200
    // (2.0) switches to software; a required 0 always selects hardware.
    if (device_ && kind_ == DeviceKind::hal_mixed_vp) {
        const bool software = vertex_shader_version() < required_version;
        // Acts only on a real change, because reapply_all_states() sends the cached states again
        // and unbinds every stream. Callers should therefore set stream sources after the vertex
        // shader, not before.
        if ((device_->GetSoftwareVertexProcessing() != FALSE) != software) {
            check_res(device_->SetSoftwareVertexProcessing(software ? TRUE : FALSE));
            reapply_all_states();
        }
    }
    vertex_shader_ = shader;
    vertex_shader_required_ = required_version;
    if (device_)
        check_res(device_->SetVertexShader(shader));
}

void Device::set_pixel_shader(IDirect3DPixelShader9* shader, DWORD version) {
    if (device_)
        check_res(device_->SetPixelShader(shader));
    pixel_shader_ = shader;
    pixel_shader_version_ = version;
}

// Keeps no copy, so restore() does not send these colours again. Palettes that must survive a
// reset go through pal_add().
void Device::set_palette_entries(UINT slot, const PALETTEENTRY* entries) {
    if (!entries)
        invalid_call(OSTRA_HERE);
    if (device_)
        check_res(device_->SetPaletteEntries(slot, entries));
}

void Device::set_current_texture_palette(UINT slot) {
    if (device_)
        check_res(device_->SetCurrentTexturePalette(slot));
}

void Device::set_render_target(Surface* colour, Surface* depth) {
    if (!device_)
        invalid_call(OSTRA_HERE);
    check_res(device_->SetRenderTarget(0, colour ? colour->d3d_surface() : nullptr));
    check_res(device_->SetDepthStencilSurface(depth ? depth->d3d_surface() : nullptr));
    // Depth testing and writing cannot work without a depth surface. Both go through
    // set_render_state() so that the cache follows. They are not turned on again when a later
    // target has a depth surface; the caller must do that.
    if (!depth) {
        if (render_states_[D3DRS_ZENABLE] != 0)
            set_render_state(D3DRS_ZENABLE, 0);
        if (render_states_[D3DRS_ZWRITEENABLE] != 0)
            set_render_state(D3DRS_ZWRITEENABLE, 0);
    }
}

std::shared_ptr<Surface> Device::get_render_target(DWORD index) {
    if (!device_)
        invalid_call(OSTRA_HERE);
    IDirect3DSurface9* surface = nullptr;
    check_res(device_->GetRenderTarget(index, &surface));
    return surface ? std::make_shared<Surface>(surface, nullptr) : nullptr;
}

std::shared_ptr<Surface> Device::get_depth_stencil_surface() {
    if (!device_)
        invalid_call(OSTRA_HERE);
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = device_->GetDepthStencilSurface(&surface);
    // A device without a depth surface answers "not found": nothing to return.
    if (hr == D3DERR_NOTFOUND)
        return nullptr;
    check_res(hr);
    return surface ? std::make_shared<Surface>(surface, nullptr) : nullptr;
}

void Device::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, DWORD stencil,
                   float depth) {
    // A count of 0 clears the whole target, and rects may then be null.
    if (!device_ || (count > 0 && !rects))
        invalid_call(OSTRA_HERE);
    const std::vector<D3DRECT> copy(rects, rects + count);
    check_res(device_->Clear(count, count ? copy.data() : nullptr, flags, colour, depth, stencil));
}

void Device::begin_scene() {
    if (!device_)
        invalid_call(OSTRA_HERE);
    // The counters restart here, so after end_scene() the frame's totals can be read until the
    // next begin_scene(). State changes made between the two scenes still add to the old totals.
    statistics_ = FrameStatistics{};
    check_res(device_->BeginScene());
    in_scene_ = true;
}

void Device::end_scene() {
    if (!device_)
        invalid_call(OSTRA_HERE);
    check_res(device_->EndScene());
    in_scene_ = false;
}

namespace {
// Points and lines raise draw_calls but not the primitive total.
bool counts_primitives(D3DPRIMITIVETYPE type) {
    return type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
}
}  // namespace

void Device::draw_primitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    // A maximum of 0 means that the device gave no limit, so the count is not checked.
    if (!device_ || (caps().MaxPrimitiveCount && primitive_count > caps().MaxPrimitiveCount))
        invalid_call(OSTRA_HERE);
    check_res(device_->DrawPrimitive(type, start_vertex, primitive_count));
    ++statistics_.draw_calls;
    if (counts_primitives(type))
        statistics_.primitives += static_cast<std::int32_t>(primitive_count);
}

void Device::draw_primitive_up(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                               UINT stride) {
    if (!device_ || !vertices || (caps().MaxPrimitiveCount && primitive_count > caps().MaxPrimitiveCount))
        invalid_call(OSTRA_HERE);
    check_res(device_->DrawPrimitiveUP(type, primitive_count, vertices, stride));
    ++statistics_.draw_calls;
    if (counts_primitives(type))
        statistics_.primitives += static_cast<std::int32_t>(primitive_count);
    // Drawing from memory unbinds the device's streams.
    const UINT streams = stream_limit_();
    // The cache has to follow, or set_stream_source_if_changed() would take an old binding for
    // current and skip the call that is needed.
    for (UINT s = 0; s < streams; ++s)
        streams_[s] = StreamSource{};
}

// ---- re-sending ----

UINT Device::stage_limit_() const {
    // Without a device record this is 0, so the loops over stages do nothing.
    const DWORD stages = caps().MaxTextureBlendStages;
    return static_cast<UINT>(std::min<DWORD>(stages, kStages));
}

UINT Device::stream_limit_() const {
    const DWORD streams = caps().MaxStreams;
    // Unlike the stage limit, a 0 falls back to kStreams, so streams can be set in the cache
    // before a device exists.
    return static_cast<UINT>(streams ? std::min<DWORD>(streams, kStreams) : kStreams);
}

// Calls the device directly and not through set_render_state(), so sending the cache again does
// not count as state changes.
void Device::update_render_state_vals() {
    if (!device_)
        return;
    for (DWORD s : kRenderStateList)
        check_res(device_->SetRenderState(s, render_states_[s]));
}

void Device::update_texture_stage_state_vals() {
    if (!device_)
        return;
    for (DWORD stage = 0; stage < stage_limit_(); ++stage) {
        for (DWORD s : kStageStateList)
            check_res(device_->SetTextureStageState(stage, s, stage_states_[stage][s]));
        for (DWORD s : kSamplerStateList)
            check_res(device_->SetSamplerState(stage, s, sampler_states_[stage][s]));
    }
}

void Device::update_texture_vals() {
    if (!device_)
        return;
    for (DWORD stage = 0; stage < stage_limit_(); ++stage)
        check_res(device_->SetTexture(stage, textures_[stage]));
}

// Feeds the cached values back through the setters, which leaves the values as they are but adds
// to the statistics. Transforms, viewport and shaders are not sent, and the streams end up
// unbound.
void Device::reapply_all_states() {
    for (DWORD stage = 0; stage < stage_limit_(); ++stage) {
        for (DWORD s : kStageStateList)
            set_texture_stage_state(stage, s, stage_states_[stage][s]);
        for (DWORD s : kSamplerStateList)
            set_sampler_state(stage, s, sampler_states_[stage][s]);
    }
    for (DWORD stage = 0; stage < stage_limit_(); ++stage)
        set_texture(stage, textures_[stage]);
    for (DWORD s : kRenderStateList)
        set_render_state(s, render_states_[s]);
    unbind_streams_();
}

// Empties the device's bindings and the cached ones together, so that the two keep agreeing.
void Device::unbind_streams_() {
    for (UINT s = 0; s < stream_limit_(); ++s) {
        if (device_)
            check_res(device_->SetStreamSource(s, nullptr, 0, 0));
        streams_[s] = StreamSource{};
    }
}

// ---- the cache ----

IDirect3DBaseTexture9* Device::texture(DWORD stage) const {
    // An out-of-range stage reads as null, whereas set_texture() throws for it.
    return stage < kStages ? textures_[stage] : nullptr;
}

const StreamSource& Device::stream_source(UINT stream) const {
    // Static, so that the returned reference stays valid after the call.
    static const StreamSource none;
    return stream < kStreams ? streams_[stream] : none;
}

const D3DMATRIX& Device::transform(D3DTRANSFORMSTATETYPE type) const {
    static const D3DMATRIX unit = identity();
    const int slot = transform_slot_(type);
    // Types without a slot read as identity, whatever was last sent for them.
    return slot >= 0 ? transforms_[slot] : unit;
}

const D3DCAPS9& Device::caps() const {
    static const D3DCAPS9 none{};
    // Before create() callers see an all-zero record, and they read 0 as unknown: no size clamp in
    // fit_texture_size(), the full kStreams in stream_limit_().
    return device_caps_ ? device_caps_->caps : none;
}

DWORD Device::vertex_shader_version() const {
    // REF and software devices report version 0.0 in Direct3D's encoding instead of the figure in
    // caps. The mixed kind passes on the hardware's version, which set_vertex_shader() needs for
    // its comparison.
    if (kind_ == DeviceKind::ref || kind_ == DeviceKind::hal_software_vp)
        return 0xFFFE0000u;
    return caps().VertexShaderVersion;
}

}  // namespace ostra::g::d3d
