/*
 * Presents a Direct3D surface as a software image. The constructor reads size, format and usage
 * from the surface's description; lock later uses that size for a whole-surface rectangle and the
 * usage to choose flags, then hands the mapped pixels to the caller's Lock until unlock ends the
 * mapping.
 */
#include "base/device/surface.h"

#include "base/device/formats.h"
#include "base/device/result.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {

Surface::Surface(IDirect3DSurface9* surface, const ostra::g::PelFmt* pel_format) : surface_(surface) {
    if (surface_) {
        D3DSURFACE_DESC desc{};
        const HRESULT hr = surface_->GetDesc(&desc);
        if (FAILED(hr)) {
            // The destructor does not run for a throwing constructor.
            surface_->Release();
            // Matters when check_res lets a lost-device code pass: construction then goes on as an
            // empty image, and the destructor must not release the interface again.
            surface_ = nullptr;
            check_res(hr);
        }
        width = static_cast<std::int32_t>(desc.Width);
        height = static_cast<std::int32_t>(desc.Height);
        d3d_format_ = desc.Format;
        usage_ = desc.Usage;
    }
    // An indexed surface needs the caller's format, since an id taken from the Direct3D format
    // brings no palette.
    if (pel_format)
        format = *pel_format;
    else
        format = ostra::g::PelFmt(pel_format_id(d3d_format_));
}

Surface::~Surface() {
    if (surface_)
        surface_->Release();
}

ostra::g::Image* Surface::clone() {
    auto* copy = new ostra::g::ImageRow(width, height, format);
    copy->assign(0, 0, *this);
    return copy;
}

void Surface::lock(Lock& lock, const ostra::g::Rect* rect, std::int32_t mode) {
    if (!surface_)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    const ostra::g::Rect whole{0, 0, width, height};
    const ostra::g::Rect& r = rect ? *rect : whole;
    DWORD flags = 0;
    // Direct3D accepts the discard flag only for dynamic resources, so on other surfaces this mode
    // becomes a plain read-write lock.
    if (mode == kDiscard)
        flags = (usage_ & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    else if (mode == kReadOnly)
        flags = D3DLOCK_READONLY;
    const RECT area{r.left, r.top, r.right, r.bottom};
    D3DLOCKED_RECT locked{};
    const HRESULT hr = surface_->LockRect(&locked, &area, flags);
    check_res(hr);
    if (!locked.pBits) {
        // A lost device lets the call pass without pixels: nothing may be written.
        throw_failure(FAILED(hr) ? hr : D3DERR_INVALIDCALL, OSTRA_HERE);
    }
    lock.image = this;
    lock.rect = r;
    lock.mode = mode;
    // Direct3D returns the address of the locked rectangle's top-left pixel, so pixels belongs to
    // (r.left, r.top), not to the surface's origin.
    lock.pixels = static_cast<std::uint8_t*>(locked.pBits);
    lock.pitch = locked.Pitch;
}

void Surface::unlock(Lock& lock) {
    lock.pixels = nullptr;
    if (surface_)
        check_res(surface_->UnlockRect());
}

}  // namespace ostra::g::d3d
