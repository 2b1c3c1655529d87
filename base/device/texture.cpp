/*
 * Keeps a texture in up to two copies: system_, which the program locks and edits, and the video
 * copy, which the device draws from. In the managed and system-memory pools one texture serves as
 * both; otherwise create makes the system copy, except for depth textures, and bind has
 * create_video make the other. Edits go through lock_level and mark_changed, and needs_upload_
 * then makes the next upload carry them over. video_newer_ marks levels that must travel the other
 * way, which lock_level does before it hands out a surface.
 */
#include "base/device/texture.h"

#include <algorithm>
#include <memory>

#include "base/device/formats.h"
#include "base/device/result.h"
#include "base/device/surface.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {
namespace {

bool compressed(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

}  // namespace

Texture::Texture(Device* device) {
    attach(device);
}

Texture::~Texture() {
    release_copies_();
}

IDirect3DTexture9* Texture::video_texture() const {
    return static_cast<IDirect3DTexture9*>(resource_);
}

void Texture::release_copies_() {
    // create may store one pointer under both names; only a separate system copy has a reference
    // of its own to drop here.
    if (system_ && system_ != video_texture())
        system_->Release();
    system_ = nullptr;
    set_d3d_resource(nullptr);
    if (has_palette_slot_ && device())
        device()->pal_remove(palette_slot_);
    has_palette_slot_ = false;
}

void Texture::create(std::uint32_t width, std::uint32_t height, D3DFORMAT format, std::int32_t levels,
                     D3DPOOL pool, DWORD usage, std::int32_t filter, const ostra::g::Palette* palette) {
    Device* d = device();
    if (!d || levels < 0)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    // The old copies go first, so a creation that fails below leaves the texture with neither
    // copy.
    release_copies_();
    usage_ = usage;
    filter_ = filter;
    pool_ = pool;
    width_ = width;
    height_ = height;
    format_ = format;
    levels_ = levels;
    needs_upload_ = false;

    const auto level_count = static_cast<UINT>(levels);
    if (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM) {
        IDirect3DTexture9* made = d->create_direct3d_texture(width, height, format, level_count, usage, pool);
        if (!made)
            throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
        set_d3d_resource(made);
        system_ = made;
    } else if (!(usage & D3DUSAGE_DEPTHSTENCIL)) {
        // The usage is 0 because Direct3D allows render targets only in the default pool;
        // create_video applies the real usage_ to the video copy.
        system_ = d->create_direct3d_texture(width, height, format, level_count, 0, D3DPOOL_SYSTEMMEM);
        if (!system_)
            throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    }
    // A request for 0 levels means the full chain, so the real count is read back: a 256 by 64
    // system copy has 9. Without a system copy the texture counts as one level.
    levels_ = system_ ? static_cast<std::int32_t>(system_->GetLevelCount()) : 1;

    if (format == D3DFMT_P8 && palette && palette->count >= 1) {
        palette_ = *palette;
        PALETTEENTRY entries[256];
        // A Direct3D palette has 256 entries, so those past the palette's count are filled with
        // opaque white: with 16 colours, entries 16 to 255.
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint8_t rgba[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            if (i < palette_.count)
                palette_.entry_rgba(rgba, i);
            entries[i] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        palette_slot_ = d->pal_add(entries);
        has_palette_slot_ = true;
        // Built over the member copy, so the format does not depend on how long the caller's
        // palette lives.
        pel_format_ = ostra::g::PelFmt(ostra::g::pel_index8, &palette_);
    } else {
        palette_ = ostra::g::Palette();
        pel_format_ = ostra::g::PelFmt(pel_format_id(format));
    }
    video_newer_.assign(static_cast<std::size_t>(levels_), false);
    up_to_date_.assign(static_cast<std::size_t>(levels_), false);
}

void Texture::create_fitted(std::uint32_t width, std::uint32_t height, D3DFORMAT format, std::int32_t levels,
                            D3DPOOL pool, DWORD usage, std::int32_t filter,
                            const ostra::g::Palette* palette) {
    Device* d = device();
    if (!d)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    d->fit_texture_size(width, height);
    const D3DFORMAT use = d->texture_format_for(format, usage);
    if (use == D3DFMT_UNKNOWN)
        throw_failure(D3DERR_NOTAVAILABLE, OSTRA_HERE);
    // Passes on the format the device chose, so format_ and everything derived from it may differ
    // from what the caller asked for.
    create(width, height, use, levels, pool, usage, filter, palette);
}

void Texture::create_video() {
    // Direct3D itself moves managed textures into video memory, and a system-memory texture
    // already has its resource from create.
    if (pool_ == D3DPOOL_MANAGED || resource_)
        return;
    Device* d = device();
    if (!d)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    IDirect3DTexture9* made =
        d->create_direct3d_texture(width_, height_, format_, static_cast<UINT>(levels_), usage_, pool_);
    if (!made)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    set_d3d_resource(made);
    std::fill(video_newer_.begin(), video_newer_.end(), false);
    std::fill(up_to_date_.begin(), up_to_date_.end(), false);
    // A new video copy holds nothing yet: it is filled from the system copy.
    if (system_ && system_ != made)
        needs_upload_ = true;
    upload();
}

void Texture::free_video() {
    // Direct3D requires default-pool resources to be released before a device reset; textures in
    // the other pools survive it.
    if (pool_ != D3DPOOL_DEFAULT)
        return;
    set_d3d_resource(nullptr);
    if (video_newer_.empty() || !video_newer_[0])
        needs_upload_ = true;
    std::fill(up_to_date_.begin(), up_to_date_.end(), false);
}

void Texture::upload() {
    if (!system_ || !needs_upload_)
        return;
    needs_upload_ = false;
    // UpdateTexture copies only the regions marked dirty in its source, so the whole texture is
    // marked first. For a managed texture the mark is enough, as Direct3D refreshes its video
    // memory from it.
    check_res(system_->AddDirtyRect(nullptr));
    IDirect3DTexture9* video = video_texture();
    if (video && video != system_) {
        Device* d = device();
        if (!d || !d->device())
            throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
        check_res(d->device()->UpdateTexture(system_, video));
    }
    std::fill(up_to_date_.begin(), up_to_date_.end(), true);
}

void Texture::mark_changed() {
    needs_upload_ = true;
}

void Texture::bind(DWORD stage) {
    Device* d = device();
    if (!d)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    // Must come before upload, which would otherwise clear needs_upload_ with no video copy to
    // fill.
    create_video();
    if (format_ == D3DFMT_P8 && has_palette_slot_)
        d->set_current_texture_palette(palette_slot_);
    upload();
    IDirect3DTexture9* video = video_texture();
    if (d->texture(stage) != video)
        d->set_texture(stage, video);
}

std::int64_t Texture::video_bytes() {
    IDirect3DTexture9* video = video_texture();
    if (!video)
        return 0;
    std::int64_t total = 0;
    const DWORD count = video->GetLevelCount();
    for (DWORD level = 0; level < count; ++level) {
        D3DSURFACE_DESC desc{};
        const HRESULT hr = video->GetLevelDesc(level, &desc);
        // Thrown directly because check_res would let a lost-device code pass, and the level would
        // then count as 0 bytes.
        if (FAILED(hr))
            throw_failure(hr, OSTRA_HERE);
        // A 4 by 4 texture of 2 bytes per pixel with three levels gives 32 + 8 + 2 = 42.
        total += std::int64_t{n_bytes(format_)} * desc.Width * desc.Height;
    }
    return total;
}

// The caller owns the returned Surface. Nothing here records that its pixels change, so after
// writing to it the caller needs mark_changed for the next bind to upload them.
Surface* Texture::lock_level(std::int32_t level) {
    if (!system_ || level < 0 || level >= levels_)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    // Levels the device drew into come back to the system copy first.
    IDirect3DTexture9* video = video_texture();
    Device* d = device();
    for (std::size_t i = 0; i < video_newer_.size(); ++i) {
        if (!video_newer_[i] || !video || !d || !d->device())
            continue;
        IDirect3DSurface9* from = nullptr;
        IDirect3DSurface9* to = nullptr;
        check_res(video->GetSurfaceLevel(static_cast<UINT>(i), &from));
        check_res(system_->GetSurfaceLevel(static_cast<UINT>(i), &to));
        HRESULT hr = D3D_OK;
        if (from && to) {
            hr = (usage_ & D3DUSAGE_RENDERTARGET) ? d->device()->GetRenderTargetData(from, to)
                                                  : d->device()->UpdateSurface(from, nullptr, to, nullptr);
        }
        if (from)
            from->Release();
        if (to)
            to->Release();
        // Checked after both releases, so a failed copy does not leak the two surfaces.
        check_res(hr);
        video_newer_[i] = false;
    }
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = system_->GetSurfaceLevel(static_cast<UINT>(level), &surface);
    check_res(hr);
    // check_res passes a lost device, which may leave no surface, so the pointer needs its own
    // test.
    if (!surface)
        throw_failure(FAILED(hr) ? hr : D3DERR_INVALIDCALL, OSTRA_HERE);
    // The reference obtained from GetSurfaceLevel passes to the Surface, which releases it.
    return new Surface(surface, &pel_format_);
}

void Texture::build_mip_levels() {
    // Block-compressed levels are left alone, as is a texture with a single level or no system
    // copy.
    if (levels_ < 2 || compressed(format_) || !system_)
        return;
    std::unique_ptr<Surface> source(lock_level(0));
    std::int32_t w = static_cast<std::int32_t>(width_);
    std::int32_t h = static_cast<std::int32_t>(height_);
    for (std::int32_t i = 1; i < levels_; ++i) {
        // Each side halves but stops at 1: 8 by 2 goes to 4 by 1, 2 by 1 and 1 by 1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        std::unique_ptr<Surface> level(lock_level(i));
        level->copy_resized(*source, w, h, filter_);
        // Each level is resized from the one just made, not from level 0; the assignment also
        // frees the previous source.
        source = std::move(level);
    }
    needs_upload_ = true;
    check_res(system_->AddDirtyRect(nullptr));
}

}  // namespace ostra::g::d3d
