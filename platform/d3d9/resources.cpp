// Surfaces, textures and vertex buffers of the software device. Every pool keeps its pixels in
// ordinary memory; the pool only decides what may be locked and what blocks a reset.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/internal.h"

namespace platform::d3d9 {

// Allocates zeroed pixel storage, hands it out through locks and turns level 0 of a texture into
// texels for the rasteriser. A texture owns one surface per level, and those surfaces forward
// reference counts, usage and pool to it, while a surface without an owner answers from its own
// fields. A writable lock goes through before_write, which detaches the level from texels still in
// use, and unlocking marks the texture dirty, so the next texels call builds its image afresh.
// Vertex buffers lock plain bytes, and layout_of turns a vertex format code into byte offsets.
std::shared_ptr<Storage> make_storage(Format format, int width, int height, int row_padding) {
    auto s = std::make_shared<Storage>();
    s->format = format;
    s->width = width;
    s->height = height;
    s->pitch = width * bytes_per_pixel(format) + row_padding;
    s->bytes.assign(static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(height), 0);
    return s;
}

namespace {

// A null rectangle means the whole level. An empty or inverted one is refused, as left must be
// below right and top below bottom; right and bottom are exclusive, so they may equal the width
// and height.
bool valid_lock_rect(const RECT* rect, int width, int height) {
    if (!rect)
        return true;
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           rect->right <= width && rect->bottom <= height;
}

HRESULT lock_storage(Storage& s, D3DLOCKED_RECT* locked, const RECT* rect) {
    if (!locked || !valid_lock_rect(rect, s.width, s.height))
        return D3DERR_INVALIDCALL;
    const int left = rect ? rect->left : 0, top = rect ? rect->top : 0;
    locked->Pitch = s.pitch;
    // The pointer addresses the rectangle's first pixel, while the pitch stays that of the full
    // row. With a pitch of 64 and 4 bytes per pixel, left 2 and top 3 give 3 * 64 + 2 * 4 = byte
    // 200.
    locked->pBits = s.bytes.data() + static_cast<std::size_t>(top) * s.pitch +
                    static_cast<std::size_t>(left) * bytes_per_pixel(s.format);
    return D3D_OK;
}

}  // namespace

// ---- Surface ----

Surface::Surface(Texture* owner, int level, std::shared_ptr<Storage> storage)
    : owner_(owner), level_(level), storage_(std::move(storage)) {}

Surface::Surface(Device* device, std::shared_ptr<Storage> storage)
    : device_(device), storage_(std::move(storage)) {}

// A level has no count of its own: its references are its texture's, so holding a level keeps the
// whole texture alive.
ULONG Surface::AddRef() {
    if (owner_)
        return owner_->AddRef();
    return ++refs_;
}

// For a surface without an owner, reaching zero deletes it only when device_ is null; otherwise
// the object stays and can be referenced again. The zero check also keeps the unsigned count from
// wrapping.
ULONG Surface::Release() {
    if (owner_)
        return owner_->Release();
    if (refs_ == 0)
        return 0;  // the device's own hold is not counted
    const ULONG left = --refs_;
    if (left == 0 && device_ == nullptr)
        delete this;  // outlived its device
    return left;
}

Device* Surface::device() {
    return owner_ ? owner_->device() : device_;
}

bool Surface::render_target() const {
    return owner_ ? (owner_->usage() & D3DUSAGE_RENDERTARGET) != 0 : true;
}

// A texture level in the default pool can be locked only with dynamic usage, and in the other
// pools regardless of it. A surface without an owner follows its own flag.
bool Surface::lockable() const {
    if (!owner_)
        return lockable_back_buffer_;
    return owner_->pool() != D3DPOOL_DEFAULT || (owner_->usage() & D3DUSAGE_DYNAMIC) != 0;
}

D3DPOOL Surface::pool() const {
    return owner_ ? owner_->pool() : D3DPOOL_DEFAULT;
}

DWORD Surface::usage() const {
    return owner_ ? owner_->usage() : D3DUSAGE_RENDERTARGET;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = static_cast<D3DFORMAT>(d3d_from_format(storage_->format));
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage();
    desc->Pool = pool();
    desc->Width = static_cast<UINT>(storage_->width);
    desc->Height = static_cast<UINT>(storage_->height);
    return D3D_OK;
}

// One flag covers the whole surface, so a second lock fails until UnlockRect, even for a rectangle
// that does not overlap the first. A failed lock leaves the flag clear and needs no unlock.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked_ || !lockable())
        return D3DERR_INVALIDCALL;
    if (Device* d = device())
        d->finish_drawing_with(this);
    // Must run before lock_storage: it may swap in a new storage, and a pointer taken earlier
    // would lead into the old pixels that recorded drawings still read.
    if ((flags & D3DLOCK_READONLY) == 0)
        before_write();
    const HRESULT hr = lock_storage(*storage_, locked, rect);
    if (SUCCEEDED(hr))
        locked_ = true;
    return hr;
}

HRESULT Surface::UnlockRect() {
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    // Marks the texture dirty after the caller has written, so that texels also recomputes what it
    // derives from the pixels, such as the opaque flag.
    changed();
    return D3D_OK;
}

void Surface::before_write() {
    if (owner_)
        owner_->before_write(level_);
}

void Surface::changed() {
    if (owner_)
        owner_->level_changed(level_);
}

// ---- Texture ----

Texture::Texture(Device* device, int width, int height, int levels, DWORD usage, Format format, D3DPOOL pool)
    : device_(device), width_(width), height_(height), usage_(usage), format_(format), pool_(pool) {
    int w = width, h = height;
    // Each level halves the one before, rounding down and never below 1: 8x2 is followed by 4x1,
    // 2x1 and 1x1.
    for (int i = 0; i < levels; ++i) {
        levels_.push_back(std::make_unique<Surface>(
            this, i, make_storage(format, w, h, loss_control().row_padding.load())));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    if (device_)
        device_->attach(this);
}

Texture::~Texture() {
    if (device_)
        device_->detach(this);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    // The returned level is released through its owner, so the reference is taken on the texture.
    AddRef();
    *surface = levels_[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

// The rectangle is only validated, not kept: any accepted call makes the next decode cover all of
// level 0.
HRESULT Texture::AddDirtyRect(const RECT* rect) {
    if (rect && !valid_lock_rect(rect, width_, height_))
        return D3DERR_INVALIDCALL;
    dirty_ = true;
    return D3D_OK;
}

// Only level 0 feeds texels, so changes to the smaller levels leave the cached image valid.
void Texture::level_changed(int level) {
    if (level == 0)
        dirty_ = true;
}

// Matters only when the cached image reads level 0's storage directly. Decoded copies never set
// keep, so they fail the comparison and need no protection, and render targets are meant to change
// in place.
void Texture::before_write(int level) {
    if (level != 0 || !decoded_ || decoded_->keep != levels_[0]->shared_storage() ||
        (usage_ & D3DUSAGE_RENDERTARGET) != 0)
        return;
    // The pixels are read in place: a drawing recorded with them keeps them as they are, and the
    // level is written in a copy.
    if (decoded_.use_count() > 1)
        levels_[0]->replace_storage(std::make_shared<Storage>(levels_[0]->storage()));
    // Dropping the cached image releases this texture's hold on the old storage; drawings that
    // share the image keep it alive through their own pointers.
    decoded_.reset();
    dirty_ = true;
}

// Answers the image of level 0 from one of three sources: a render target's live pixels, the
// level's own storage when its layout already fits, or a decoded copy. The last two are cached
// until the level or, for p8, the palette changes.
std::shared_ptr<const raster::TexelImage> Texture::texels(const std::uint32_t* palette,
                                                          std::uint64_t palette_version) {
    Storage& s = levels_[0]->storage();
    // A render target of A8R8G8B8 is read in place: drawing into it always finishes before
    // another target's drawing can read it.
    if ((usage_ & D3DUSAGE_RENDERTARGET) && format_ == Format::a8r8g8b8) {
        // The cached image stays good while the storage address is the same, since it shows new
        // pixels without being rebuilt.
        if (!decoded_ || decoded_->texels != s.argb()) {
            auto image = std::make_shared<raster::TexelImage>();
            image->width = s.width;
            image->height = s.height;
            image->texels = s.argb();
            image->keep = levels_[0]->shared_storage();
            image->changes_in_place = true;
            decoded_ = image;
        }
        return decoded_;
    }
    if ((usage_ & D3DUSAGE_RENDERTARGET) != 0)
        dirty_ = true;  // X8R8G8B8 targets: alpha is made opaque
    // Only p8 pixels depend on the palette. Both pointer and version are compared, so a switch to
    // another palette and an edit of the same one each force a decode.
    const bool palette_changed =
        format_ == Format::p8 && (decoded_palette_ != palette_version || decoded_palette_ptr_ != palette);
    if (decoded_ && !dirty_ && !palette_changed)
        return decoded_;
    const std::size_t count = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    std::shared_ptr<raster::TexelImage> image;
    // Texel images have no pitch, so rows must be tightly packed: at width 100 the pitch must be
    // 400. Any row padding sends the texture to the decoding branch.
    if (format_ == Format::a8r8g8b8 && s.pitch == s.width * 4 && (usage_ & D3DUSAGE_RENDERTARGET) == 0) {
        // Already the rasteriser's texels: read where they are. A write to the level leaves them
        // to the drawings that still read them and gives the level a copy (before_write).
        image = std::make_shared<raster::TexelImage>();
        image->texels = s.argb();
        image->keep = levels_[0]->shared_storage();
    } else {
        // The decoded copy of the last decode, when nothing else reads it any more, takes the new
        // one: no fresh memory to clear and touch for every change of the texture.
        if (decoded_ && decoded_.use_count() == 1 && decoded_->owned && decoded_->width == s.width &&
            decoded_->height == s.height)
            image = std::move(decoded_);
        else
            image = std::make_shared<raster::TexelImage>();
        // A recycled image already has an array of the right size, as its width and height were
        // compared. A new array starts uninitialised, and the loop fills each row.
        if (!image->owned)
            image->owned = std::make_unique_for_overwrite<std::uint32_t[]>(count);
        for (int y = 0; y < s.height; ++y) {
            decode_row(s.format, s.bytes.data() + static_cast<std::size_t>(y) * s.pitch, s.width, palette,
                       image->owned.get() + static_cast<std::size_t>(y) * s.width);
        }
        image->texels = image->owned.get();
    }
    image->width = s.width;
    image->height = s.height;
    // The AND keeps an alpha bit only if every texel has it, so a single texel with alpha 0x80
    // leaves 0x80000000 and the image is not opaque.
    std::uint32_t alpha = 0xFF000000u;
    for (std::size_t i = 0; i < count; ++i)
        alpha &= image->texels[i];
    image->opaque = alpha == 0xFF000000u;
    decoded_ = std::move(image);
    dirty_ = false;
    decoded_palette_ = palette_version;
    decoded_palette_ptr_ = palette;
    return decoded_;
}

// ---- VertexBuffer ----

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : device_(device), bytes_(length, 0), usage_(usage), fvf_(fvf), pool_(pool) {
    if (device_)
        device_->attach(this);
}

VertexBuffer::~VertexBuffer() {
    if (device_)
        device_->detach(this);
}

// Offset 0 with size 0 locks the whole buffer. Locks are counted rather than exclusive, so several
// may be open and each needs its own Unlock.
HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (size == 0 && offset == 0)
        size = static_cast<UINT>(bytes_.size());
    // Subtracting after the offset check avoids the overflow that offset + size could have. In a
    // buffer of 100 bytes, offset 40 accepts size 60 and refuses 61.
    if (offset > bytes_.size() || size > bytes_.size() - offset)
        return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    ++locks_;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (locks_ == 0)
        return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = static_cast<D3DFORMAT>(100);  // vertex data
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(bytes_.size());
    desc->FVF = fvf_;
    return D3D_OK;
}

// ---- vertex layouts ----

VertexLayout layout_of(DWORD fvf) {
    VertexLayout l;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    int offset = 0;
    if (position == D3DFVF_XYZ) {
        offset = 12;
    } else if (position == D3DFVF_XYZRHW) {
        offset = 16;
        l.transformed = true;
    } else {
        return l;  // blended positions and no position are not drawn
    }
    // The fields follow in the fixed order of the vertex format, so each test must stay in this
    // sequence. Normal and point size are skipped over but still move the later offsets.
    // Transformed position, diffuse and one two-float coordinate pair give diffuse at 16, texcoord
    // at 20 and a size of 28.
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = offset;
        offset += 4;
    }
    const int count = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (count > 8)
        return l;
    // Indexed by the two-bit code each coordinate set has from bit 16 upwards. Code 0 means two
    // floats, so a format that sets none of these bits gets ordinary pairs.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    for (int i = 0; i < count; ++i) {
        l.texcoord[i] = offset;
        l.texcoord_floats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * l.texcoord_floats[i];
    }
    l.texcoord_count = count;
    l.size = offset;
    // Set only here, once every offset is known; the early returns leave it untouched.
    l.valid = true;
    return l;
}

}  // namespace platform::d3d9
