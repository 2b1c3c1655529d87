// The one Direct3D 9 device of the program: creation from a DeviceMode, presentation with the
// handling of a lost device, reset, the registry of device-dependent resources, texture
// palettes, the pool of dynamic vertex buffers and the cache of every device state it sets.
//
// How it fails: every Direct3D result goes through check_res, which lets success and the two
// device-lost codes pass and reports and throws ExcD3d for anything else; a state is cached only
// after its call did not throw. Caller-supplied indexes and counts (stages, streams, states,
// palette slots, rectangle counts) are checked against the cache sizes and the device's
// capabilities and throw ExcD3d(D3DERR_INVALIDCALL) before anything is sent. Main thread only.
//
//     ostra::g::d3d::Device device;
//     device.set_free_callback([&] { drop_my_textures(); });
//     device.create(mode);                     // d3d/d3d.h
//     device.begin_scene();
//     device.set_render_state(D3DRS_ALPHABLENDENABLE, TRUE);
//     device.draw_primitive_up(D3DPT_TRIANGLELIST, 2, vertices, sizeof(Vertex));
//     device.end_scene();
//     device.present();                        // resets a lost device once it can
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/device/d3d.h"
#include "base/device/result.h"
#include "base/foundation/exception.h"
#include "platform/d3d9.h"

namespace ostra::g::d3d {

class Device;
class Font;
class VertexBuffer;
class ShadersDictionary;
class ShadersProcessor;
class Surface;

// A device-dependent object: it registers with its device while attached and frees its video
// copy when the device frees its video memory (before a reset and when the device goes).
class Resource {
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    // Detaches from the device.
    virtual ~Resource();
    virtual void create_video() {}
    virtual void free_video() {}
    virtual void attached() {}
    virtual void reserved_hook() {}

    // Registers with the device (detaching from a former one); null only detaches.
    void attach(Device* device);
    Device* device() const { return device_; }

private:
    Device* device_ = nullptr;
};

// A resource holding one Direct3D resource interface (one reference, released by the
// destructor).
class ResourceD3D : public Resource {
public:
    ~ResourceD3D() override;
    IDirect3DResource9* d3d_resource() const { return resource_; }

protected:
    // Releases the held interface and takes over `resource` (one reference).
    void set_d3d_resource(IDirect3DResource9* resource);
    IDirect3DResource9* resource_ = nullptr;
};

// The device's resource registry, buffer pools, palettes and free callback.
struct DeviceResources {
    // Every live resource attached to the device (not owned).
    std::vector<Resource*> resources;
    std::vector<std::shared_ptr<VertexBuffer>> shared_vertex_buffers;
    std::vector<std::shared_ptr<VertexBuffer>> shared_index_buffers;
    // The pool of dynamic vertex buffers (Device::dynamic_vertex_buffer), in creation order.
    std::vector<std::shared_ptr<VertexBuffer>> dynamic_vertex_buffers;
    std::vector<std::shared_ptr<VertexBuffer>> dynamic_index_buffers;
    // One bit per palette slot in use; one 256-entry copy per slot ever allocated (null after
    // Device::free).
    std::vector<bool> palette_slots;
    std::vector<std::unique_ptr<PALETTEENTRY[]>> palettes;
    std::function<void()> free_callback;
};

// Per-frame counts, cleared by begin_scene.
struct FrameStatistics {
    std::int32_t primitives = 0;  // triangle lists, strips and fans only
    std::int32_t render_state_changes = 0;
    std::int32_t texture_stage_state_changes = 0;
    std::int32_t sampler_state_changes = 0;
    std::int32_t texture_changes = 0;
    std::int32_t draw_calls = 0;
    std::int32_t stream_source_changes = 0;
};

// One cached stream source.
struct StreamSource {
    IDirect3DVertexBuffer9* buffer = nullptr;  // not owned
    UINT stride = 0;
    UINT offset = 0;
};

// Fits a texture size to a capability record (Device::fit_texture_size with the current
// device's record).
void fit_texture_size(const D3DCAPS9& caps, std::uint32_t& width, std::uint32_t& height);

class Device {
public:
    static constexpr int kRenderStates = 256;
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 48;
    static constexpr int kSamplerStates = 16;
    static constexpr int kStreams = 16;
    static constexpr int kTransforms = 16;
    static constexpr std::uint32_t kMaxPaletteSlots = 0x4000;

    // No Direct3D device yet; the caches hold the documented Direct3D 9 defaults (depth test on,
    // sampler border colour 15).
    Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    // free(), then the owned objects.
    virtual ~Device();

    // ---- lifetime ----
    // Creates the Direct3D device (one silent retry, then ExcD3d), re-sends the whole state cache
    // and makes the device font. In a window the mode's back-buffer format becomes the adapter's
    // current format and its refresh rate 0. A device made before is freed first.
    void create(DeviceMode& mode);
    // Presents the back buffer. A lost device drops the frame and answers D3DERR_DEVICELOST
    // until it can be reset; then restore() runs and its answer is returned. Every dynamic
    // vertex buffer counts as full afterwards.
    HRESULT present(const RECT* source = nullptr, const RECT* dest = nullptr, HWND window = nullptr);
    // Resets a lost device: frees all video memory, resets, re-sends the cached states and the
    // palettes. Answers D3DERR_DEVICELOST while the device is not ready; throws ExcD3d when the
    // reset fails.
    HRESULT restore();
    // Releases everything that depends on the Direct3D device and the device itself. Harmless
    // when repeated.
    void free();
    // Unbinds shaders, streams and textures, runs the free callback and lets every resource free
    // its video copy.
    void free_all_video_mem();
    void set_free_callback(std::function<void()> callback);

    // ---- creation of Direct3D objects (one reference owned by the caller; ExcD3d on failure)
    IDirect3DTexture9* create_direct3d_texture(UINT width, UINT height, D3DFORMAT format, UINT levels,
                                               DWORD usage, D3DPOOL pool);
    IDirect3DVertexBuffer9* create_vertex_buffer(UINT size, DWORD usage, DWORD fvf, D3DPOOL pool);

    // ---- formats and sizes ----
    // Fits a texture size to the device: 0 → 4, clamped to the maximum, powers of two and
    // square when the device asks, then within the maximum aspect ratio.
    void fit_texture_size(std::uint32_t& width, std::uint32_t& height) const;
    // The supported format to use for a wanted texture format (0 when none): the render-target
    // map for the render-target usage bit, the depth-stencil map for its bit, else the plain one.
    D3DFORMAT texture_format_for(D3DFORMAT format, DWORD usage) const;
    // Builds the seven equivalence maps of the current back-buffer record.
    void update_pel_equs();

    // ---- palettes ----
    // Takes the lowest free slot (appending one when all are taken), keeps a copy of the 256
    // entries and sends them; the slot. Reports and throws ostra::Exception when 16384 slots are
    // in use.
    std::uint32_t pal_add(const PALETTEENTRY* entries);
    // Frees the slot; its copy stays for the next pal_add. Unknown slots are ignored.
    void pal_remove(std::uint32_t slot);

    // ---- vertex buffers ----
    // A dynamic vertex buffer of the pool that nobody has locked, of at least
    // vertex_size × max(vertex_count, 10000) bytes; made or replaced as needed. The pool owns it.
    VertexBuffer* dynamic_vertex_buffer(std::uint32_t vertex_size, std::uint32_t vertex_count, DWORD usage);

    // ---- state setters (send, then cache, then count) ----
    void set_render_state(D3DRENDERSTATETYPE state, DWORD value);
    void set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    void set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    void set_texture(DWORD stage, IDirect3DBaseTexture9* texture);
    void set_stream_source(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride, UINT offset);
    // Sends only when buffer, stride or offset differ from the cache.
    void set_stream_source_if_changed(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride, UINT offset);
    // View, projection, world and texture 0–7 are cached; other types are only sent.
    void set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix);
    // The pointer forms refuse null with ExcD3d(D3DERR_INVALIDCALL).
    void set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    void set_viewport(const D3DVIEWPORT9& viewport);
    void set_viewport(const D3DVIEWPORT9* viewport);
    D3DVIEWPORT9 get_viewport() const;
    // Sent only when it differs from the cache (the cache is cleared by restore()).
    void set_scissor_rect(const RECT& rect);
    void set_scissor_rect(const RECT* rect);
    void set_fvf(DWORD fvf);
    // On a HAL_MIXED_VP device, switches software vertex processing to
    // (vertex_shader_version() < required_version) when that differs from the device's switch,
    // and then re-sends every state (the switch loses them).
    void set_vertex_shader(IDirect3DVertexShader9* shader, DWORD required_version);
    void set_pixel_shader(IDirect3DPixelShader9* shader, DWORD version);
    void set_palette_entries(UINT slot, const PALETTEENTRY* entries);
    void set_current_texture_palette(UINT slot);
    // Render target 0 and the depth-stencil surface (either may be null). Without a depth
    // surface depth test (7) and depth write (14) are switched off when the cache has them on.
    void set_render_target(Surface* colour, Surface* depth);
    // The device's render target / depth-stencil surface; empty when there is none.
    std::shared_ptr<Surface> get_render_target(DWORD index);
    std::shared_ptr<Surface> get_depth_stencil_surface();
    // Clears the rectangles (the whole target when count is 0).
    void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, DWORD stencil, float depth);
    // begin_scene clears the frame statistics.
    void begin_scene();
    void end_scene();
    void draw_primitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count);
    // Draws from memory; every cached stream source is unbound afterwards, as the device does.
    void draw_primitive_up(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride);

    // ---- re-sending the cache (not counted) ----
    void update_render_state_vals();
    void update_texture_stage_state_vals();
    void update_texture_vals();
    // Texture-stage and sampler states, textures and render states through the counting setters,
    // then every stream source unbound.
    void reapply_all_states();

    // ---- the cache ----
    // Inline: the engine reads them before every setting it makes (several per image drawn).
    DWORD render_state(D3DRENDERSTATETYPE state) const {
        return state < kRenderStates ? render_states_[state] : 0;
    }
    DWORD texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const {
        return stage < kStages && state < kStageStates ? stage_states_[stage][state] : 0;
    }
    DWORD sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE state) const {
        return sampler < kStages && state < kSamplerStates ? sampler_states_[sampler][state] : 0;
    }
    IDirect3DBaseTexture9* texture(DWORD stage) const;
    const StreamSource& stream_source(UINT stream) const;
    // The cached matrix of view, projection, world or texture 0–7; identity for other types.
    const D3DMATRIX& transform(D3DTRANSFORMSTATETYPE type) const;
    const RECT& scissor_rect() const { return scissor_; }
    bool scissor_cached() const { return scissor_valid_; }
    DWORD fvf() const { return fvf_; }
    IDirect3DVertexShader9* vertex_shader() const { return vertex_shader_; }
    DWORD vertex_shader_required_version() const { return vertex_shader_required_; }
    IDirect3DPixelShader9* pixel_shader() const { return pixel_shader_; }
    DWORD pixel_shader_version() const { return pixel_shader_version_; }
    bool in_scene() const { return in_scene_; }
    const FrameStatistics& statistics() const { return statistics_; }

    // ---- the device ----
    // The Direct3D device; null before create() and after free().
    IDirect3DDevice9* device() const { return device_; }
    DeviceKind kind() const { return kind_; }
    HWND focus_window() const { return focus_window_; }
    const D3DPRESENT_PARAMETERS& present_parameters() const { return present_parameters_; }
    // The records of the current adapter, device kind and back-buffer format; null before create().
    AdapterCaps* adapter_caps() const { return adapter_caps_; }
    DeviceCaps* device_caps() const { return device_caps_; }
    BackBufferCaps* back_buffer_caps() const { return back_buffer_caps_; }
    // The capability record of the current device (zeros before create()).
    const D3DCAPS9& caps() const;
    // 0xFFFE0000 (no vertex shaders) for REF and HAL_SOFTWARE_VP, else the device's version.
    DWORD vertex_shader_version() const;
    // The device font, made at the first call after create() (most runs never ask for it, and
    // making it reads the system's fonts); null before create() and after free().
    Font* font();
    DeviceResources& resources() { return *resources_; }
    const DeviceResources& resources() const { return *resources_; }
    ShadersDictionary& shaders_dictionary() { return *shaders_dictionary_; }
    const std::shared_ptr<ShadersProcessor>& shaders_processor() const { return shaders_processor_; }

private:
    // The resources the device makes itself, defined with them in device_resources.cpp: the
    // device font (made by font()) and the marking of every dynamic vertex buffer as full (by
    // present()).
    void make_font_();
    void declare_dynamic_buffers_full_();
    void unbind_streams_();
    // Stages the re-send operations walk (the device's blend stages, at most kStages) and the
    // streams the device takes (at most kStreams).
    UINT stage_limit_() const;
    UINT stream_limit_() const;
    int transform_slot_(D3DTRANSFORMSTATETYPE type) const;

    FrameStatistics statistics_;
    std::unique_ptr<DeviceResources> resources_;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS present_parameters_{};
    HWND focus_window_ = nullptr;
    DeviceKind kind_ = DeviceKind::hal_software_vp;
    AdapterCaps* adapter_caps_ = nullptr;
    DeviceCaps* device_caps_ = nullptr;
    BackBufferCaps* back_buffer_caps_ = nullptr;

    DWORD render_states_[kRenderStates];
    DWORD stage_states_[kStages][kStageStates];
    DWORD sampler_states_[kStages][kSamplerStates];
    IDirect3DBaseTexture9* textures_[kStages] = {};
    StreamSource streams_[kStreams];
    D3DMATRIX transforms_[kTransforms];
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    bool scissor_valid_ = false;
    IDirect3DVertexShader9* vertex_shader_ = nullptr;
    DWORD vertex_shader_required_ = 0;
    IDirect3DPixelShader9* pixel_shader_ = nullptr;
    DWORD pixel_shader_version_ = 0;
    DWORD fvf_ = 0;

    std::uint32_t palette_hint_ = 0;  // the lowest slot that may be free
    // Shared so that the device's own code can drop it without the font's definition.
    std::shared_ptr<Font> font_;
    bool in_scene_ = false;
    std::shared_ptr<ShadersProcessor> shaders_processor_;
    std::unique_ptr<ShadersDictionary> shaders_dictionary_;
};

}  // namespace ostra::g::d3d
