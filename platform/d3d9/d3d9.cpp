// The Direct3D object of the software device: one adapter, its display modes and capabilities,
// device creation; and the headless controls of the device (loss, frames as PNG).
#include "platform/d3d9.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/driver.h"
#include "platform/d3d9/internal.h"
#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/internal.h"

namespace platform::d3d9 {

LossControl& loss_control() {
    static LossControl* control = [] {
        auto* made = new LossControl;
        platform::detail::add_headless_reset(&platform::headless::reset_d3d9);
        return made;
    }();
    return *control;
}

namespace {

constexpr D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};

bool texture_format(D3DFORMAT f) {
    return format_from_d3d(f) != Format::unknown;
}

}  // namespace

void fill_caps(D3DDEVTYPE type, D3DCAPS9& caps) {
    caps = {};
    caps.DeviceType = type;
    caps.AdapterOrdinal = 0;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_DRAWPRIMTLVERTEX;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.ShadeCaps = 0x4 | 0x8 | 0x40000 | 0x80000;  // Gouraud colour and specular, alpha, fog
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
    caps.TextureFilterCaps = 0x0100 | 0x0200 | 0x01000000 | 0x02000000;  // point and linear, min and mag
    caps.TextureAddressCaps = 0x1 | 0x4;                                 // wrap, clamp
    caps.LineCaps = 0x2 | 0x4 | 0x8 | 0x10;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -16384.0f;
    caps.GuardBandRight = caps.GuardBandBottom = 16384.0f;
    caps.FVFCaps = 8;  // texture coordinate sets
    caps.TextureOpCaps = 0x7F;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 2;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 508;
    caps.VertexShaderVersion = 0xFFFE0000;
    caps.PixelShaderVersion = 0xFFFF0000;
    caps.NumSimultaneousRTs = 1;
    LossControl& control = loss_control();
    std::lock_guard<std::mutex> guard(control.mutex);
    if (control.caps_hook)
        control.caps_hook(caps);
}

Direct3D::Direct3D(const DisplayMode& desktop) : desktop_(desktop) {
    const int sizes[][2] = {{800, 600}, {1024, 768}, {desktop.width, desktop.height}};
    for (D3DFORMAT f : kModeFormats) {
        std::vector<D3DDISPLAYMODE> list;
        for (const auto& s : sizes) {
            const D3DDISPLAYMODE m{UINT(s[0]), UINT(s[1]), UINT(desktop.refresh), f};
            if (std::none_of(list.begin(), list.end(), [&](const D3DDISPLAYMODE& o) {
                    return o.Width == m.Width && o.Height == m.Height;
                })) {
                list.push_back(m);
            }
        }
        std::sort(list.begin(), list.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
            return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
        });
        modes_.insert(modes_.end(), list.begin(), list.end());
    }
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof *identifier);
    std::strcpy(identifier->Driver, "varnwick_soft");
    std::strcpy(identifier->Description, "Varnwick software renderer");
    std::strcpy(identifier->DeviceName, "\\\\.\\DISPLAY1");
    identifier->DriverVersion.QuadPart = 0x0001000000000001LL;
    identifier->DeviceId = 1;
    identifier->WHQLLevel = 0;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != 0)
        return 0;
    return static_cast<UINT>(std::count_if(modes_.begin(), modes_.end(),
                                           [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out)
        return D3DERR_INVALIDCALL;
    UINT i = 0;
    for (const D3DDISPLAYMODE& m : modes_) {
        if (m.Format != format)
            continue;
        if (i++ == mode) {
            *out = m;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    *mode = {UINT(desktop_.width), UINT(desktop_.height), UINT(desktop_.refresh), D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                  D3DFORMAT back_buffer_format, BOOL) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    if (display_format != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (back_buffer_format != D3DFMT_X8R8G8B8 && back_buffer_format != D3DFMT_A8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                    D3DRESOURCETYPE resource_type, D3DFORMAT format) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    if (adapter_format != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (resource_type != D3DRTYPE_TEXTURE && resource_type != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    return texture_format(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    if (quality_levels)
        *quality_levels = samples == D3DMULTISAMPLE_NONE ? 1 : 0;
    return samples == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, D3DFORMAT) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    return D3DERR_NOTAVAILABLE;  // no depth buffers
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    fill_caps(type, *caps);
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !params || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    const DWORD vp =
        behavior_flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                          D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    if (!focus_window && !params->hDeviceWindow)
        return D3DERR_INVALIDCALL;
    if (params->BackBufferWidth > 16384 || params->BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    const D3DFORMAT bb = params->BackBufferFormat;
    if (bb != D3DFMT_X8R8G8B8 && bb != D3DFMT_A8R8G8B8 && !(bb == D3DFMT_UNKNOWN && params->Windowed)) {
        return D3DERR_INVALIDCALL;
    }
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;  // no depth formats
    auto* d = new Device(this, focus_window, *params);
    platform::note_backend_in_use();  // its frames go to a window of this back-end
    *device = d;
    return D3D_OK;
}

}  // namespace platform::d3d9

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
    if (sdk_version != D3D_SDK_VERSION)
        return nullptr;
    platform::d3d9::DisplayMode desktop;
    platform::d3d9::DesktopMode mode;
    if (platform::d3d9::driver().desktop_mode(mode) && mode.width > 0 && mode.height > 0) {
        desktop.width = mode.width;
        desktop.height = mode.height;
        desktop.refresh = mode.refresh > 0 ? mode.refresh : 60;
    }
    return new platform::d3d9::Direct3D(desktop);
}

namespace platform {

void set_d3d9_worker_threads(int count) {
    raster::set_worker_threads(count);
}

D3d9FrameCounts d3d9_frame_counts() {
    const raster::FrameCounts counts = raster::frame_counts();
    return D3d9FrameCounts{counts.whole, counts.part, counts.unchanged};
}

namespace headless {

void lose_device(int lost_answers) {
    auto& control = d3d9::loss_control();
    control.lost_answers = std::max(0, lost_answers);
    control.pending = true;
}

bool write_png(const std::string& path, const FrameView& frame, std::string* error) {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width * 4 ||
        frame.pitch % 4) {
        if (error)
            *error = path + ": empty or malformed frame";
        return false;
    }
    return d3d9::write_png_file(path, frame.pixels, frame.width, frame.height, frame.pitch / 4, error);
}

void set_d3d9_caps_hook(std::function<void(D3DCAPS9&)> hook) {
    auto& control = d3d9::loss_control();
    std::lock_guard<std::mutex> guard(control.mutex);
    control.caps_hook = std::move(hook);
}

void set_d3d9_texture_row_padding(int bytes) {
    d3d9::loss_control().row_padding = (std::clamp(bytes, 0, 4096) + 3) / 4 * 4;
}

void reset_d3d9() {
    auto& control = d3d9::loss_control();
    control.pending = false;
    control.lost_answers = 0;
    control.row_padding = 0;
    std::lock_guard<std::mutex> guard(control.mutex);
    control.caps_hook = nullptr;
}

}  // namespace headless
}  // namespace platform
