// The software device's objects behind the interfaces of platform/d3d9.h. Internal to
// platform/d3d9/.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/raster/raster.h"

namespace platform::d3d9 {

class Device;
class Texture;
struct Processed;

// The pixels of one surface: a texture level, the back buffer.
struct Storage {
    Format format = Format::unknown;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes
    std::vector<std::uint8_t> bytes;

    std::uint32_t* argb() { return reinterpret_cast<std::uint32_t*>(bytes.data()); }
    const std::uint32_t* argb() const { return reinterpret_cast<const std::uint32_t*>(bytes.data()); }
    raster::Target target() { return {argb(), width, height, pitch / 4}; }
};

// Rows lie width × bytes per pixel + row_padding bytes apart.
std::shared_ptr<Storage> make_storage(Format format, int width, int height, int row_padding = 0);

// Counts references; deletes itself at zero.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refs() const { return refs_; }

protected:
    std::atomic<ULONG> refs_{1};
};

class Surface final : public IDirect3DSurface9 {
public:
    // A level of a texture: references go to the texture.
    Surface(Texture* owner, int level, std::shared_ptr<Storage> storage);
    // The back buffer: owned by the device, counted on its own (the device's hold is not counted).
    Surface(Device* device, std::shared_ptr<Storage> storage);

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Storage& storage() { return *storage_; }
    const std::shared_ptr<Storage>& shared_storage() { return storage_; }
    Texture* owner() { return owner_; }
    int level() const { return level_; }
    Device* device();
    bool render_target() const;
    bool lockable() const;
    D3DPOOL pool() const;
    DWORD usage() const;
    ULONG external_refs() const { return refs_; }
    bool locked() const { return locked_; }
    void detach() { device_ = nullptr; }
    void replace_storage(std::shared_ptr<Storage> storage) { storage_ = std::move(storage); }
    // Called before the pixels are written outside a lock (a texture's pixels read in place by
    // drawings recorded before are left to them) and after they changed.
    void before_write();
    void changed();

private:
    Texture* owner_ = nullptr;
    Device* device_ = nullptr;
    int level_ = 0;
    std::shared_ptr<Storage> storage_;
    std::atomic<ULONG> refs_{0};
    bool locked_ = false;
    bool lockable_back_buffer_ = false;
    friend class Device;
};

class Texture final : public Counted<IDirect3DTexture9> {
public:
    Texture(Device* device, int width, int height, int levels, DWORD usage, Format format, D3DPOOL pool);
    ~Texture() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    Device* device() { return device_; }
    void detach() { device_ = nullptr; }
    Format format() const { return format_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int level_count() const { return static_cast<int>(levels_.size()); }
    Surface& level(int i) { return *levels_[static_cast<std::size_t>(i)]; }

    // Level 0 as the rasteriser reads it; P8 decodes through `palette`.
    std::shared_ptr<const raster::TexelImage> texels(const std::uint32_t* palette,
                                                     std::uint64_t palette_version);
    // Before the level's pixels are written: when texels() hands them out in place and a recorded
    // drawing still holds them, the level takes a copy to write in.
    void before_write(int level);
    void level_changed(int level);

private:
    Device* device_;
    int width_, height_;
    DWORD usage_;
    Format format_;
    D3DPOOL pool_;
    std::vector<std::unique_ptr<Surface>> levels_;
    std::shared_ptr<raster::TexelImage> decoded_;
    bool dirty_ = true;
    std::uint64_t decoded_palette_ = 0;
    const std::uint32_t* decoded_palette_ptr_ = nullptr;
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    D3DPOOL pool() const { return pool_; }
    void detach() { device_ = nullptr; }

private:
    Device* device_;
    std::vector<std::uint8_t> bytes_;
    DWORD usage_, fvf_;
    D3DPOOL pool_;
    int locks_ = 0;
};

// The vertex layout an FVF code describes; valid = false for codes the device cannot draw.
struct VertexLayout {
    bool valid = false;
    bool transformed = false;  // XYZRHW
    int size = 0;
    int diffuse = -1, specular = -1;
    int texcoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texcoord_floats[8] = {};
    int texcoord_count = 0;
};
VertexLayout layout_of(DWORD fvf);

struct DisplayMode {
    int width = 1024;
    int height = 768;
    int refresh = 60;
};

class Direct3D final : public Counted<IDirect3D9> {
public:
    explicit Direct3D(const DisplayMode& desktop);

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                            D3DFORMAT back_buffer_format, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE resource_type, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                   D3DFORMAT render_target_format, D3DFORMAT depth_format) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

private:
    std::vector<D3DDISPLAYMODE> modes_;
    DisplayMode desktop_;
};

class Device final : public Counted<IDirect3DDevice9> {
public:
    Device(Direct3D* d3d, HWND focus, const D3DPRESENT_PARAMETERS& params);
    ~Device() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                          const POINT* dest_point) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT palette) override;
    HRESULT GetCurrentTexturePalette(UINT* palette) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override { return software_vp_; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                            UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;

    // Resource registry: every live texture and vertex buffer of this device.
    void attach(Texture* texture);
    void detach(Texture* texture);
    void attach(VertexBuffer* buffer);
    void detach(VertexBuffer* buffer);
    // Runs pending drawing before `surface` is read or written outside the queue.
    void finish_drawing_with(Surface* surface);
    // Forgets the back buffer surface's device when it is released after the device.
    void back_buffer_released() {}

private:
    static constexpr int kStages = 8;
    static constexpr int kStageStates = 33;
    static constexpr int kSamplerStates = 14;

    void set_defaults();
    void make_back_buffer();
    void use_target(Surface* surface);
    raster::Rect clip_rect() const;
    std::shared_ptr<const raster::Compiled> draw_state();
    HRESULT draw(D3DPRIMITIVETYPE type, UINT primitive_count, const std::uint8_t* data, std::size_t available,
                 UINT stride);
    void fetch_vertices(const std::uint8_t* data, int n, UINT stride, const VertexLayout& layout,
                        std::vector<Processed>& vertices) const;
    int live_default_resources() const;

    Direct3D* d3d_;
    HWND focus_;
    D3DPRESENT_PARAMETERS params_{};
    std::shared_ptr<Storage> back_storage_;
    Surface* back_buffer_ = nullptr;  // owned; counted for outside holders only
    Surface* target_ = nullptr;  // back buffer, or a render-target texture level (its texture referenced)
    IDirect3DSurface9* depth_ = nullptr;
    raster::Queue queue_;
    HWND presented_window_ = nullptr;  // where the last frame went

    DWORD render_[256] = {};
    DWORD stage_[kStages][kStageStates] = {};
    DWORD sampler_[kStages][kSamplerStates] = {};
    Texture* textures_[kStages] = {};
    struct Stream {
        VertexBuffer* buffer = nullptr;
        UINT offset = 0, stride = 0;
    } streams_[16];
    D3DMATRIX world_{}, view_{}, projection_{}, texture_matrix_[8]{};
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    DWORD fvf_ = 0;
    // The layout of `layout_fvf_`, the vertex format of the last draw.
    VertexLayout layout_;
    DWORD layout_fvf_ = 0;
    bool layout_known_ = false;
    bool software_vp_ = false;
    bool in_scene_ = false;
    std::map<UINT, std::array<std::uint32_t, 256>> palettes_;
    std::uint64_t palette_version_ = 1;
    UINT current_palette_ = 0xFFFF;

    bool state_dirty_ = true;
    std::shared_ptr<const raster::Compiled> compiled_;

    // The pre-transformed draws of the frame being drawn and of the frame before, in order, each
    // with everything its commands depend on: a draw that comes at the same place with the same
    // input as in the frame before takes the commands recorded then instead of assembling them.
    // A frame whose queue was flushed or whose draws could not all be noted is not compared with.
    // What a draw's commands depend on besides its compiled state and its vertex bytes.
    struct DrawInput {
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT primitive_count = 0, stride = 0;
        DWORD fvf = 0, cull = 0, fill = 0, coord_index[kStages] = {};
        bool operator==(const DrawInput&) const = default;
    };
    struct NotedDraw {
        std::shared_ptr<const raster::Compiled> state;
        std::vector<std::uint8_t> vertices;
        DrawInput input;
        std::size_t begin = 0, end = 0;  // the commands recorded
    };
    std::vector<NotedDraw> draws_, previous_draws_;
    std::size_t draws_noted_ = 0, previous_noted_ = 0;
    bool draws_comparable_ = true;
    std::uint64_t draws_flushes_ = 0;  // the queue's flush count when the frame began
    // Ends the frame's notes: they become the frame before's when they are whole.
    void turn_draw_notes();

    bool lost_ = false;
    int lost_answers_ = 0;

    std::set<Texture*> textures_alive_;
    std::set<VertexBuffer*> buffers_alive_;
    std::uint64_t frames_ = 0;
};

void fill_caps(D3DDEVTYPE type, D3DCAPS9& caps);

// The headless controls of the device: a loss to simulate, the capability hook and the texture
// row padding.
struct LossControl {
    std::atomic<bool> pending{false};
    std::atomic<int> lost_answers{0};
    std::mutex mutex;  // guards caps_hook
    std::function<void(D3DCAPS9&)> caps_hook;
    std::atomic<int> row_padding{0};
};
LossControl& loss_control();

// Writes an X8R8G8B8 frame as an 8-bit RGB PNG file; false with `error` set on failure.
bool write_png_file(const std::string& path, const std::uint32_t* pixels, int width, int height,
                    int pitch_pixels, std::string* error);

}  // namespace platform::d3d9
