// One Direct3D surface (a texture level, a render target, the back buffer or a depth surface)
// as a software image, so that pixel copies, conversions and reads go through ostra::g.
//
// The surface holds one reference of the interface and releases it when destroyed. Its width,
// height and format come from the surface's description; the pixel format is the one given at
// construction (palette copied) or the id pel_format_id gives for the surface's format. Locks
// go through ostra::g::Image::Lock, whose destructor unlocks. Failures throw ExcD3d
// (result.h). Main thread only.
//
//     ostra::g::d3d::Surface surface(level_surface, nullptr);
//     ostra::g::Image::Lock lock(&surface, ostra::g::Image::kReadOnly);
//     surface.lock(lock, nullptr, ostra::g::Image::kReadOnly);
//     ... lock.pixels, lock.pitch ...
#pragma once

#include <cstdint>

#include "base/imaging/image.h"
#include "platform/d3d9.h"

namespace ostra::g::d3d {

class Surface : public ostra::g::Image {
public:
    // Lock types beside Image's: 1 read-only, 3 discarding on a dynamic surface, anything else a
    // plain read-write lock.
    static constexpr std::int32_t kDiscard = 3;

    // Takes over one reference of `surface` (may be null: an empty image). Throws ExcD3d when
    // the description cannot be read.
    Surface(IDirect3DSurface9* surface, const ostra::g::PelFmt* format);
    ~Surface() override;

    // A copy of the pixels in memory (an ostra::g::ImageRow), owned by the caller.
    ostra::g::Image* clone() override;
    // The pixels belong to the surface: nothing to allocate or free.
    void allocate_pixels() override {}
    void free_pixels() override {}
    // Locks `rect` (the whole surface when null) with the lock type's flags; ExcD3d on failure,
    // and on a surface without an interface.
    void lock(Lock& lock, const ostra::g::Rect* rect, std::int32_t mode) override;
    void unlock(Lock& lock) override;

    IDirect3DSurface9* d3d_surface() const { return surface_; }
    D3DFORMAT d3d_format() const { return d3d_format_; }
    DWORD usage() const { return usage_; }

private:
    IDirect3DSurface9* surface_ = nullptr;
    D3DFORMAT d3d_format_ = D3DFMT_UNKNOWN;
    DWORD usage_ = 0;
};

}  // namespace ostra::g::d3d
