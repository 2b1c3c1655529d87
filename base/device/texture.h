// The device layer's texture: a system-memory copy of every level, which survives device loss
// and is written by the software imaging code, and a video copy made and filled when the
// texture is bound. Size and format are fitted to the device at creation; mip levels can be
// built in software by repeated halving. 8-bit indexed textures keep their palette in a device
// palette slot.
//
// Failures throw ExcD3d (result.h). Main thread only.
//
//     ostra::g::d3d::Texture texture(&device);
//     texture.create_fitted(300, 20, D3DFMT_A8R8G8B8, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
//     std::unique_ptr<ostra::g::d3d::Surface> level(texture.lock_level(0));
//     ... write through an ostra::g::Image::Lock on *level ...
//     texture.bind(0);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/device/device.h"
#include "base/imaging/pel_format.h"

namespace ostra::g::d3d {

class Surface;

// A resource that can be bound to a texture stage.
class BaseTexture : public ResourceD3D {
public:
    virtual void bind(DWORD stage) = 0;
    // Bytes of video memory in use; 0 here.
    virtual std::int64_t video_bytes() { return 0; }
};

class Texture : public BaseTexture {
public:
    // Attached to `device`, nothing created yet (system-memory pool).
    explicit Texture(Device* device);
    ~Texture() override;

    // (Re)creates the texture with exactly these values. Pool managed or system memory: one
    // texture serves as system and video copy. Default pool: a system-memory copy now (none with
    // the depth-stencil usage), the video texture at the first bind. A P8 texture with a palette
    // takes a device palette slot.
    void create(std::uint32_t width, std::uint32_t height, D3DFORMAT format, std::int32_t levels,
                D3DPOOL pool, DWORD usage, std::int32_t filter, const ostra::g::Palette* palette);
    // create() after Device::fit_texture_size and Device::texture_format_for; throws ExcD3d
    // (D3DERR_NOTAVAILABLE) when the device has no substitute for the format.
    void create_fitted(std::uint32_t width, std::uint32_t height, D3DFORMAT format, std::int32_t levels,
                       D3DPOOL pool, DWORD usage, std::int32_t filter, const ostra::g::Palette* palette);

    // Makes the video texture of the default pool when missing and uploads the system copy.
    void create_video() override;
    // Default pool: drops the video texture; the next bind makes and fills it again.
    void free_video() override;
    // create_video, the palette for P8, upload, then the device's set_texture when the stage
    // holds another texture.
    void bind(DWORD stage) override;
    // Sum over the video texture's levels of n_bytes × width × height; 0 without one.
    std::int64_t video_bytes() override;
    // Sends the system copy to the video copy when it changed.
    void upload();

    // A new surface over the system copy's level, with the texture's pixel format, owned by the
    // caller. ExcD3d (D3DERR_INVALIDCALL) for a level out of range or a texture without a system
    // copy. Writing through it does not mark the texture changed: call mark_changed().
    Surface* lock_level(std::int32_t level);
    // Fills levels 1 … n−1, each from the one above it (box filter); nothing for one level or a
    // compressed format.
    void build_mip_levels();
    // The system copy changed: upload it at the next bind.
    void mark_changed();

    IDirect3DTexture9* video_texture() const;
    IDirect3DTexture9* system_texture() const { return system_; }
    std::uint32_t palette_slot() const { return palette_slot_; }
    bool has_palette_slot() const { return has_palette_slot_; }
    std::int32_t levels() const { return levels_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    const ostra::g::PelFmt& pel_format() const { return pel_format_; }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    std::int32_t filter() const { return filter_; }
    bool needs_upload() const { return needs_upload_; }

private:
    void release_copies_();

    IDirect3DTexture9* system_ = nullptr;
    std::uint32_t palette_slot_ = 0;
    bool has_palette_slot_ = false;
    std::int32_t levels_ = 0;
    std::vector<bool> video_newer_;
    std::vector<bool> up_to_date_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    ostra::g::PelFmt pel_format_;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    ostra::g::Palette palette_;
    D3DPOOL pool_ = D3DPOOL_SYSTEMMEM;
    DWORD usage_ = 0;
    std::int32_t filter_ = 0;
    bool needs_upload_ = false;
};

}  // namespace ostra::g::d3d
