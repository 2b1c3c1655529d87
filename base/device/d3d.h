// Direct3D start-up: the process-wide Direct3D object, one capability record per adapter (its
// identifier, display modes and the devices that run on it with their back-buffer, depth and
// multisampling formats), and the choice of a device and display mode for a window.
//
// Process-wide state, main thread only. init() builds it once (again after exit()); the records
// stay unchanged until exit(). Every step writes a trace to "d3d.log" (d3d/log.h).
//
//     ostra::g::d3d::init();
//     ostra::g::d3d::DeviceModeRequest request;
//     request.window = hwnd;
//     request.full_screen = false;
//     request.depth_class = 0;
//     ostra::g::d3d::DeviceMode mode;
//     mode.create(request);               // throws ostra::Exception when nothing fits
//     device.create(mode);                // d3d/device.h
//     ...
//     ostra::g::d3d::exit();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/device/formats.h"
#include "platform/d3d9.h"

namespace ostra::g::d3d {

// The kinds of device, least capable first; the values are stored and logged.
enum class DeviceKind : std::int32_t {
    ref = 0,              // reference rasterizer, software vertex processing
    hal_software_vp = 1,  // hardware device, software vertex processing
    hal_mixed_vp = 2,     // hardware device, mixed vertex processing
    hal_hardware_vp = 3,  // hardware device, hardware vertex processing
};

// "REF", "HAL_SOFTWARE_VP", "HAL_MIXED_VP", "HAL_HARDWARE_VP" ("UNKNOWN" otherwise).
const char* device_kind_name(DeviceKind kind);
// D3DDEVTYPE_REF for ref, D3DDEVTYPE_HAL for the others.
D3DDEVTYPE device_type_of(DeviceKind kind);
// The vertex-processing behaviour flag of device creation: 0x20, 0x20, 0x80, 0x40.
DWORD vertex_processing_flag(DeviceKind kind);

// One display mode of an adapter.
struct AdapterMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
    std::uint32_t format = 0;
};

// What one back-buffer format of one device allows.
struct BackBufferCaps {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Multisampling types, ascending (0 included when supported).
    std::vector<std::uint32_t> multisample_types;
    // Depth formats in the order examined (D32, D24X8, D24S8, D24X4S4, D16, D15S1).
    std::vector<D3DFORMAT> depth_formats;
    // Filled by Device::update_pel_equs when a device is made with this format.
    FormatMap equivalents[format_map_count];
    std::int32_t adapter = 0;
    DeviceKind kind = DeviceKind::ref;

    // Examines format f on the adapter for the device kind (the Direct3D object must exist).
    void examine(std::int32_t adapter_ordinal, DeviceKind device_kind, D3DFORMAT f);
    bool has_depth_format(D3DFORMAT f) const;
};

// One kind of device on one adapter.
struct DeviceCaps {
    DeviceKind kind = DeviceKind::ref;
    // The device's capability record; for hal_software_vp the hardware transform-and-lighting
    // bit and the vertex-processing fields are cleared.
    D3DCAPS9 caps{};
    // The back-buffer formats the device accepts full screen, in the order of the back-buffer
    // format table.
    std::vector<std::shared_ptr<BackBufferCaps>> back_buffers;

    void examine(std::int32_t adapter_ordinal, DeviceKind device_kind);
    // The record of a back-buffer format; null when the device does not accept it.
    BackBufferCaps* back_buffer(D3DFORMAT f) const;
};

// One adapter.
struct AdapterCaps {
    std::int32_t ordinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    // Display modes of the six display formats, in enumeration order.
    std::vector<std::shared_ptr<AdapterMode>> modes;
    // The devices, most capable first: HAL_MIXED_VP, HAL_HARDWARE_VP, HAL_SOFTWARE_VP, REF as
    // far as present. REF is always listed.
    std::vector<std::shared_ptr<DeviceCaps>> devices;
    // The current display mode.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
    std::uint32_t format = 0;

    void examine(std::int32_t adapter_ordinal);
    // The device record of a kind; null when the adapter does not list it.
    DeviceCaps* device(DeviceKind kind) const;
    // Whether a display mode of exactly this size and format is listed.
    bool has_mode(std::uint32_t mode_width, std::uint32_t mode_height, std::uint32_t mode_format) const;
};

// Creates the Direct3D object and examines every adapter; runs exit() first when started.
// Reports and throws ostra::Exception when there is no adapter.
void init();
// Deletes the adapter records and releases the Direct3D object; safe without init().
void exit();

// The Direct3D object; null before init() and after exit().
IDirect3D9* direct3d();
// The adapter records, one per ordinal, in ordinal order.
const std::vector<std::unique_ptr<AdapterCaps>>& adapters();
// The record of an adapter ordinal; null when there is none.
AdapterCaps* adapter_caps(std::int32_t ordinal);

// What the caller wants of a device. Pixel-format class 0–3 and depth class 0–1 have rows in
// the tables; other values find no format (the device does not fit).
struct DeviceModeRequest {
    HWND window = nullptr;
    std::int32_t adapter = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    // 0: X1R5G5B5, R5G6B5, R8G8B8, X8R8G8B8; 1: X8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5;
    // 2: R5G6B5, X1R5G5B5; 3: X8R8G8B8, R8G8B8 (full screen only).
    std::int32_t pixel_format_class = 2;
    // 0: the adapter's default rate (0 Hz); 1: the highest rate listed for the size and format.
    std::int32_t refresh_choice = 0;
    bool full_screen = true;
    // 0: any kind; 1, 2, 3: that DeviceKind; 4: REF only.
    std::int32_t device_type = 0;
    std::int32_t back_buffer_count = 2;
    bool lockable_back_buffer = false;
    // 1: the highest supported multisampling type; anything else: none.
    std::int32_t multisampling = 0;
    // 0: no depth buffer; 1: a depth buffer from the stencil class's row.
    std::int32_t depth_class = 2;
    std::int32_t stencil_class = 0;
    bool pure_device = false;
};

// The device and display mode Device::create makes.
struct DeviceMode {
    HWND window = nullptr;
    // Not set by create(): the caller sets it before Device::create.
    std::int32_t adapter = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t refresh_rate = 0;
    D3DFORMAT back_buffer_format = D3DFMT_R5G6B5;
    bool full_screen = true;
    DeviceKind kind = DeviceKind::hal_software_vp;
    std::int32_t back_buffer_count = 2;
    bool lockable_back_buffer = false;
    std::int32_t multisample_type = 0;
    D3DFORMAT depth_format = D3DFMT_UNKNOWN;  // 0: no depth buffer
    bool multithreaded = false;
    bool pure_device = false;

    // Fills this mode from the request with the first device of the request's adapter (most
    // capable first) that fits it. Reports and throws ostra::Exception for an unknown adapter and
    // when no device fits.
    void create(const DeviceModeRequest& request);
};

}  // namespace ostra::g::d3d
