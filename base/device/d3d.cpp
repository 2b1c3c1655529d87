/*
 * Builds a catalogue of what each display adapter can do in Direct3D 9 and picks from it the first
 * device and display mode that fit a request. init() creates the Direct3D object, then the examine
 * methods nest: an adapter examines its devices, and a device its back-buffer formats.
 * DeviceMode::create reads only these records, trying the adapter's devices front to back with
 * try_device. The object and the records are process-wide, so init() must run first, and pointers
 * into the records end with exit().
 */
#include "base/device/d3d.h"

#include <algorithm>

#include "base/device/log.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {
namespace {

// Failure texts the application shows and logs.
constexpr const char* kNoAdapters = "d3d::init. No one adapters can be found.";
constexpr const char* kInvalidAdapter = "d3d::DeviceMode::create. Invalid adapter number.";
constexpr const char* kNoDevice = "d3d::DeviceMode::create. No one valid Direct3D devices can be found.";

// Holds the reference that exit() releases. The examine methods fetch it through direct3d(), so
// init() sets it before examining anything.
IDirect3D9* g_direct3d = nullptr;
// unique_ptr keeps each record at a fixed address while the vector grows.
std::vector<std::unique_ptr<AdapterCaps>> g_adapters;

// Direct3D lists display modes per format, so a format absent here never reaches
// AdapterCaps::modes, and has_mode() then rejects it.
constexpr D3DFORMAT kDisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10,
                                         D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

// A format missing here cannot be chosen by try_device, whatever kPixelFormatClasses lists.
constexpr D3DFORMAT kBackBufferFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,    D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,
    D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10, D3DFMT_A1R5G5B5};

// These are the formats to examine; the preference among them comes from kDepthRows, not from this
// order.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D32,     D3DFMT_D24X8, D3DFMT_D24S8,
                                       D3DFMT_D24X4S4, D3DFMT_D16,   D3DFMT_D15S1};

// Full-screen back-buffer formats by pixel-format class, in order of preference.
const std::vector<D3DFORMAT> kPixelFormatClasses[] = {
    {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
    {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5},
    {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5},
    {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8},
};

// Depth candidates: row stencil class + 6 × depth class; depth class 0 never reads its rows.
const std::vector<D3DFORMAT> kDepthRows[] = {
    {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
    {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
    {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4},
    {D3DFMT_D24S8},
    {D3DFMT_D24X4S4, D3DFMT_D24S8},
    {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
    {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1},
    {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1},
    {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1},
    {D3DFMT_D24S8},
    {D3DFMT_D24X4S4, D3DFMT_D24S8},
    {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1},
};

// Never returns. The failure is reported first, a true answer from report_failure also stops in
// the debugger, and then the same exception is thrown.
[[noreturn]] void fail_d3d(const char* text, const ostra::SourceLocation& where) {
    const ostra::Exception failure(text);
    if (ostra::report_failure(where, failure))
        ostra::detail::break_into_debugger();
    throw failure;
}

// Fits one device to the request in stages: device kind, pixel format, refresh rate,
// multisampling, depth format. It writes into mode as it goes, so a false return can leave mode
// partly changed, and its contents count only after true.
bool try_device(const AdapterCaps& adapter, const DeviceCaps& d, const DeviceModeRequest& request,
                DeviceMode& mode) {
    d3d_log("checking device type...");
    switch (request.device_type) {
        case 1:
        case 2:
        case 3:
            if (static_cast<std::int32_t>(d.kind) != request.device_type)
                return false;
            break;
        // REF needs a request number of its own, because its enum value 0 already means any kind
        // there. Requests 1 to 3 equal the enum values and are compared directly.
        case 4:
            if (d.kind != DeviceKind::ref)
                return false;
            break;
        default:
            break;
    }
    d3d_log("device type (%d) valid", static_cast<int>(d.kind));
    mode.window = request.window;

    d3d_log("searching for valid adapter pixel format...");
    // A format must pass twice: the device accepts it as a back buffer, and the adapter lists a
    // mode of exactly this size with it.
    auto mode_test = [&](D3DFORMAT f, std::uint32_t w, std::uint32_t h) {
        return d.back_buffer(f) != nullptr && adapter.has_mode(w, h, f);
    };
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (!request.full_screen) {
        d3d_log("running in windowed mode...");
        // A window shares the desktop's format, so the only candidate is the current display mode,
        // tested with the desktop's size and not the requested one.
        const auto current = static_cast<D3DFORMAT>(adapter.format);
        d3d_log("checking adapter mode...");
        if (mode_test(current, adapter.width, adapter.height))
            format = current;
    } else {
        d3d_log("running in fullscreen mode...");
        d3d_log("enumerating pixel formats...");
        // These checks guard the table index and the casts to unsigned. When they fail, format
        // stays UNKNOWN and the device is turned down below.
        if (request.pixel_format_class >= 0 && request.pixel_format_class < 4 && request.width > 0 &&
            request.height > 0) {
            // The first match wins, so the order within a class is the preference: class 2 takes
            // R5G6B5 if it can and otherwise X1R5G5B5.
            for (D3DFORMAT f : kPixelFormatClasses[request.pixel_format_class]) {
                if (mode_test(f, static_cast<std::uint32_t>(request.width),
                              static_cast<std::uint32_t>(request.height))) {
                    format = f;
                    break;
                }
            }
        }
    }
    if (format == D3DFMT_UNKNOWN)
        return false;
    d3d_log("selected pixel format is %s", format_name(format));

    d3d_log("searching for valid adapter mode...");
    mode.width = request.width;
    mode.height = request.height;
    // Rate 0 asks Direct3D for the default rate, and it is the only value allowed for a windowed
    // device.
    if (!request.full_screen || request.refresh_choice == 0) {
        mode.refresh_rate = 0;
    } else if (request.refresh_choice == 1) {
        // Only entries of the chosen size and format count, as another mode's higher rate would
        // not be valid here. With 60, 75 and 85 Hz listed, 85 is kept. At least one entry matches,
        // because mode_test has already found it.
        std::uint32_t highest = 0;
        for (const auto& m : adapter.modes) {
            if (m->width == static_cast<std::uint32_t>(request.width) &&
                m->height == static_cast<std::uint32_t>(request.height) && m->format == format) {
                highest = std::max(highest, m->refresh_rate);
            }
        }
        mode.refresh_rate = static_cast<std::int32_t>(highest);
    }
    mode.back_buffer_format = format;
    d3d_log("selected adapter mode is %dx%dx%s@%d", mode.width, mode.height, format_name(format),
            mode.refresh_rate);
    mode.full_screen = request.full_screen;
    mode.back_buffer_count = request.back_buffer_count;

    d3d_log("getting capabilities for selected pixel format");
    // Cannot be null: mode_test accepted the format only after finding this same record.
    const BackBufferCaps* bb = d.back_buffer(format);

    d3d_log("searching for valid multisampling type...");
    d3d_log("enumerating multisampling types...");
    std::uint32_t samples = 0;
    // The list is ascending, so its last entry is the highest: from 0, 2, 4 the result is 4. In
    // the other cases 0 stays, which means no multisampling.
    if (request.multisampling == 1 && !bb->multisample_types.empty())
        samples = bb->multisample_types.back();
    mode.multisample_type = static_cast<std::int32_t>(samples);
    d3d_log("selected multisampling type is %d", mode.multisample_type);

    d3d_log("searching for valid depth buffer format...");
    d3d_log("enumerating depth buffer formats...");
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (request.depth_class != 0) {
        // Only depth class 1 has rows; any other class or stencil class finds nothing.
        const std::int32_t row = request.stencil_class + 6 * request.depth_class;
        if (request.depth_class == 1 && request.stencil_class >= 0 && request.stencil_class < 6) {
            // Stencil class 3 gives row 3 + 6 = 9, which holds only D24S8, so a device without
            // that format is turned down and not given another one.
            for (D3DFORMAT f : kDepthRows[row]) {
                if (bb->has_depth_format(f)) {
                    depth = f;
                    break;
                }
            }
        }
        // Here UNKNOWN means that no candidate fits. With depth class 0 this test is not reached,
        // and UNKNOWN stands for no depth buffer.
        if (depth == D3DFMT_UNKNOWN)
            return false;
    }
    mode.depth_format = depth;
    d3d_log("selected depth buffer type is %s", format_name(depth));
    mode.lockable_back_buffer = request.lockable_back_buffer;
    return true;
}

}  // namespace

const char* device_kind_name(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::ref:
            return "REF";
        case DeviceKind::hal_software_vp:
            return "HAL_SOFTWARE_VP";
        case DeviceKind::hal_mixed_vp:
            return "HAL_MIXED_VP";
        case DeviceKind::hal_hardware_vp:
            return "HAL_HARDWARE_VP";
    }
    return "UNKNOWN";
}

D3DDEVTYPE device_type_of(DeviceKind kind) {
    return kind == DeviceKind::ref ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
}

// CreateDevice wants exactly one vertex-processing flag. REF and the software kind share the
// default case.
DWORD vertex_processing_flag(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::hal_mixed_vp:
            return D3DCREATE_MIXED_VERTEXPROCESSING;
        case DeviceKind::hal_hardware_vp:
            return D3DCREATE_HARDWARE_VERTEXPROCESSING;
        default:
            return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
}

// ---- back buffers, devices, adapters ----

void BackBufferCaps::examine(std::int32_t adapter_ordinal, DeviceKind device_kind, D3DFORMAT f) {
    // Device::update_pel_equs reads format, adapter and kind back from this record for its own
    // format queries.
    format = f;
    adapter = adapter_ordinal;
    kind = device_kind;
    IDirect3D9* d3d = direct3d();
    const auto a = static_cast<UINT>(adapter_ordinal);
    const D3DDEVTYPE type = device_type_of(device_kind);
    d3d_log("enumerating depth buffers...\n");
    // Cleared so that examining again does not list formats twice.
    depth_formats.clear();
    for (D3DFORMAT depth : kDepthFormats) {
        // Two checks are needed, since the device may support a depth format and still not pair it
        // with this colour format. f stands for both the display and the render-target format, as
        // in the CheckDeviceType call that admitted it.
        if (SUCCEEDED(d3d->CheckDeviceFormat(a, type, f, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(a, type, f, f, depth))) {
            depth_formats.push_back(depth);
            d3d_log("found valid depth buffer format %s\n", format_name(depth));
        }
    }
    d3d_log("enumerating multisampling types...\n");
    multisample_types.clear();
    for (std::uint32_t samples = 0; samples < 16; ++samples) {
        // NONMASKABLE is no sample count: its meaning depends on a quality level, which is not
        // queried here. The remaining values are tried in ascending order, and try_device relies
        // on that when it takes the last entry.
        if (samples == D3DMULTISAMPLE_NONMASKABLE)
            continue;
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(a, type, f, FALSE,
                                                      static_cast<D3DMULTISAMPLE_TYPE>(samples), nullptr))) {
            multisample_types.push_back(samples);
            d3d_log("found valid multisampling type %d\n", static_cast<int>(samples));
        }
    }
}

bool BackBufferCaps::has_depth_format(D3DFORMAT f) const {
    return std::find(depth_formats.begin(), depth_formats.end(), f) != depth_formats.end();
}

// Fills caps first and then keeps a BackBufferCaps for each accepted format. AdapterCaps::examine
// reads an empty back_buffers list as the sign that there is no usable hardware device.
void DeviceCaps::examine(std::int32_t adapter_ordinal, DeviceKind device_kind) {
    kind = device_kind;
    IDirect3D9* d3d = direct3d();
    const auto a = static_cast<UINT>(adapter_ordinal);
    // The three HAL kinds map to one Direct3D device type, so they send the same queries; only the
    // masking below tells their caps apart.
    const D3DDEVTYPE type = device_type_of(device_kind);
    d3d_log("calling d3d_p->GetDeviceCaps()...\n");
    caps = D3DCAPS9{};
    d3d->GetDeviceCaps(a, type, &caps);  // a failed call leaves zeros
    // GetDeviceCaps describes the hardware whatever vertex processing will be used, so the figures
    // of the hardware's vertex unit are taken out for a kind that does not use it.
    if (device_kind == DeviceKind::hal_software_vp && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.VertexProcessingCaps = 0;
        caps.MaxActiveLights = 0;
        caps.MaxUserClipPlanes = 0;
        caps.MaxVertexBlendMatrices = 0;
        caps.MaxVertexBlendMatrixIndex = 0;
    }
    d3d_log("Texture caps:\n");
    d3d_log("%s", (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? " +cube_map\n" : " -cube_map\n");
    d3d_log("%s", (caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) ? " +volume_map\n" : " -volume_map\n");
    d3d_log("enumerating back buffers...\n");
    back_buffers.clear();
    for (D3DFORMAT f : kBackBufferFormats) {
        // FALSE asks about full screen, with f as display and back-buffer format alike. Windowed
        // requests depend on this list as well, because mode_test looks the desktop format up in
        // it.
        if (SUCCEEDED(d3d->CheckDeviceType(a, type, f, f, FALSE))) {
            d3d_log("\nfound valid backbuffer format %s\n", format_name(f));
            d3d_log("--- examining backbuffer capabilities...\n");
            auto bb = std::make_shared<BackBufferCaps>();
            bb->examine(adapter_ordinal, device_kind, f);
            back_buffers.push_back(std::move(bb));
        }
    }
}

// The pointer stays owned by this record, so callers must not delete it or keep it past exit().
BackBufferCaps* DeviceCaps::back_buffer(D3DFORMAT f) const {
    for (const auto& bb : back_buffers) {
        if (bb->format == f)
            return bb.get();
    }
    return nullptr;
}

void AdapterCaps::examine(std::int32_t adapter_ordinal) {
    ordinal = adapter_ordinal;
    IDirect3D9* d3d = direct3d();
    const auto a = static_cast<UINT>(adapter_ordinal);
    d3d_log("calling d3d_p->GetAdapterIdentifier()...\n");
    // Zeroed first, so that the log lines below print empty values if the query fails.
    identifier = D3DADAPTER_IDENTIFIER9{};
    d3d->GetAdapterIdentifier(a, 0, &identifier);
    d3d_log("Adapter Description = %s\n", identifier.Description);
    d3d_log("Adapter DeviceId = %d\n", static_cast<int>(identifier.DeviceId));
    d3d_log("Driver = %s\n", identifier.Driver);
    d3d_log("Driver Version = 0x0%08X\n",
            static_cast<unsigned>(identifier.DriverVersion.QuadPart & 0xFFFFFFFFu));

    D3DDISPLAYMODE current{};
    d3d->GetAdapterDisplayMode(a, &current);
    // The desktop mode as it is at this moment. try_device uses it for windowed requests, and a
    // later change of the desktop is not followed.
    width = current.Width;
    height = current.Height;
    refresh_rate = current.RefreshRate;
    format = current.Format;

    d3d_log("calling d3d_p->GetAdapterModeCount()...\n");
    modes.clear();
    // A size can appear several times within a format, once per refresh rate; try_device needs
    // these entries to find the highest rate.
    for (D3DFORMAT f : kDisplayFormats) {
        const UINT count = d3d->GetAdapterModeCount(a, f);
        d3d_log("found %d adapter modes...\n", static_cast<int>(count));
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE m{};
            d3d->EnumAdapterModes(a, f, i, &m);
            modes.push_back(std::make_shared<AdapterMode>(
                AdapterMode{m.Width, m.Height, m.RefreshRate, static_cast<std::uint32_t>(m.Format)}));
            d3d_log("mode %d: %dx%dx%s@%d\n", static_cast<int>(i), static_cast<int>(m.Width),
                    static_cast<int>(m.Height), format_name(m.Format), static_cast<int>(m.RefreshRate));
        }
    }

    // Devices, most capable in front: each kind is examined only when the one before it
    // qualified.
    devices.clear();
    auto examine_kind = [&](DeviceKind kind) {
        d3d_log("\n-- examining %s device...\n", device_kind_name(kind));
        auto d = std::make_shared<DeviceCaps>();
        d->examine(adapter_ordinal, kind);
        return d;
    };
    // Inserting at the front turns the order of examination into the order of preference. With
    // everything present the list grows from REF to SOFTWARE, REF, then HARDWARE, SOFTWARE, REF,
    // and ends as MIXED, HARDWARE, SOFTWARE, REF.
    devices.insert(devices.begin(), examine_kind(DeviceKind::ref));
    auto software = examine_kind(DeviceKind::hal_software_vp);
    // Without a back-buffer format the hardware device cannot be used, so REF stays alone in the
    // list.
    if (software->back_buffers.empty())
        return;
    devices.insert(devices.begin(), software);
    auto hardware = examine_kind(DeviceKind::hal_hardware_vp);
    // Hardware and mixed vertex processing both need hardware transform and lighting, so one test
    // rules out both. The software record cannot answer this, as its bit was cleared.
    if (!(hardware->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return;
    devices.insert(devices.begin(), hardware);
    devices.insert(devices.begin(), examine_kind(DeviceKind::hal_mixed_vp));
}

DeviceCaps* AdapterCaps::device(DeviceKind kind) const {
    for (const auto& d : devices) {
        if (d->kind == kind)
            return d.get();
    }
    return nullptr;
}

// The refresh rate is left out of the comparison, so several entries may match.
bool AdapterCaps::has_mode(std::uint32_t mode_width, std::uint32_t mode_height,
                           std::uint32_t mode_format) const {
    return std::any_of(modes.begin(), modes.end(), [&](const std::shared_ptr<AdapterMode>& m) {
        return m->width == mode_width && m->height == mode_height && m->format == mode_format;
    });
}

// ---- start and stop ----

void init() {
    // Starting again rebuilds everything. Inside this namespace the name means d3d::exit(), not
    // the C library's exit.
    if (g_direct3d)
        exit();
    d3d_log("--- begin d3d::init() ---\n");
    d3d_log("calling Direct3DCreate9()...\n");
    g_direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    d3d_log("calling d3d_p->GetAdapterCount()...\n");
    // A failed Direct3DCreate9 counts as zero adapters, so both cases end in the same exception.
    const UINT count = g_direct3d ? g_direct3d->GetAdapterCount() : 0;
    d3d_log("found %d adapters\n", static_cast<int>(count));
    if (count == 0)
        fail_d3d(kNoAdapters, OSTRA_HERE);
    d3d_log("geting adapters capabilities...\n");
    for (UINT i = 0; i < count; ++i) {
        d3d_log("\n- examining adapter %d...\n", static_cast<int>(i));
        auto adapter = std::make_unique<AdapterCaps>();
        adapter->examine(static_cast<std::int32_t>(i));
        g_adapters.push_back(std::move(adapter));
    }
    d3d_log("\n--- end d3d::init() ---\n\n");
}

void exit() {
    d3d_log("--- begin d3d::exit() ---\n");
    d3d_log("deleting adapter capabilities structures...\n");
    // Ends the records behind adapter_caps(), device() and back_buffer(). A Device keeps such
    // pointers and reads them while freeing, so devices must be destroyed before this call.
    g_adapters.clear();
    d3d_log("calling d3d_p->Release()...\n");
    if (g_direct3d)
        g_direct3d->Release();
    g_direct3d = nullptr;
    d3d_log("--- end d3d::exit() ---\n");
}

IDirect3D9* direct3d() {
    return g_direct3d;
}

const std::vector<std::unique_ptr<AdapterCaps>>& adapters() {
    return g_adapters;
}

AdapterCaps* adapter_caps(std::int32_t ordinal) {
    // Searching instead of indexing makes a negative or too large ordinal yield null and not an
    // out-of-range read.
    for (const auto& a : g_adapters) {
        if (a->ordinal == ordinal)
            return a.get();
    }
    return nullptr;
}

// ---- device modes ----

void DeviceMode::create(const DeviceModeRequest& request) {
    d3d_log("--- begin DeviceMode::create() ---");
    d3d_log("askable adapter is %d", request.adapter);
    d3d_log("searching for ascable adapter...");
    const AdapterCaps* adapter = adapter_caps(request.adapter);
    if (!adapter)
        fail_d3d(kInvalidAdapter, OSTRA_HERE);
    d3d_log("ascable adapter was found");
    d3d_log("- searching for best valid device...");
    for (const auto& d : adapter->devices) {
        d3d_log("checking next device...");
        if (try_device(*adapter, *d, request, *this)) {
            kind = d->kind;
            // The pure device is a wish and not a condition: without the capability the flag is
            // dropped and the device is still accepted.
            pure_device = request.pure_device && (d->caps.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0;
            d3d_log("valid device was founded");
            d3d_log("--- end DeviceMode::create() ---");
            return;
        }
        d3d_log("invalid device. skipping...");
    }
    fail_d3d(kNoDevice, OSTRA_HERE);
}

}  // namespace ostra::g::d3d
