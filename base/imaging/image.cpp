/*
 * Implements the pixel access, colour key and content bounds of a base image, and a subclass that
 * keeps its pixels in one heap buffer. The base code reaches pixels through a Lock, whose non-null
 * pointer means success and whose destructor hands the lock back. Changing size or format goes
 * through reformat, which has the subclass free the old buffer and allocate one from the fields
 * just set.
 */
#include "base/imaging/image.h"

#include <algorithm>
#include <cstring>

namespace ostra::g {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// ---- Lock -----------------------------------------------------------------------------------

Image::Lock::~Lock() {
    // A lock that yielded no pixels is not handed back.
    if (pixels && image)
        image->unlock(*this);
}

// c and r count from the corner of the locked rectangle, not of the image, because pixels points
// at that corner.
std::uint8_t* Image::Lock::at(std::int32_t c, std::int32_t r) const {
    return pixels + std::ptrdiff_t(r) * pitch + std::ptrdiff_t(c) * pixel_size(image->format.id);
}

// ---- Image ----------------------------------------------------------------------------------

Image::~Image() = default;

void Image::set_color_key(std::uint32_t pixel) {
    key_on = 1;
    key = pixel;
    key_color = format.convert(pixel, pel_rgbx8888);
}

// key and key_color keep their last values; only the flag changes.
void Image::clear_color_key() {
    key_on = 0;
}

std::uint32_t Image::get_pixel(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    // The lock covers just this pixel, so l.pixels already points at it and needs no further
    // offset.
    Rect r{x, y, x + 1, y + 1};
    Lock l(this, kReadOnly);
    lock(l, &r, kReadOnly);
    if (!l.pixels)
        return 0;
    const std::uint8_t* p = l.pixels;
    switch (format.id) {
        case pel_rgb888:
        case pel_rgbx8888:
            return Rgb888::load(p);
        case pel_rgba8888:
            return Rgba8888::load(p);
        case pel_rgb565:
        case pel_rgbx5551:
        case pel_rgba5551:
        case pel_rgbx4444:
        case pel_rgba4444:
            return Rgb565::load(p);
        case pel_index8:
            return p[0];
        default:
            return 0;
    }
}

void Image::bounds(Rect& out) {
    out = Rect{0, 0, width, height};
}

void Image::opaque_bounds(Rect& out) {
    // Per format: the bits compared with the key, or (Rgba8888) the alpha byte tested for 0.
    std::uint32_t mask;
    switch (format.id) {
        case pel_rgb888:
        case pel_rgbx8888:
            mask = 0x00FFFFFFu;
            break;
        case pel_rgba8888:
            mask = 0xFF000000u;
            break;
        case pel_rgb565:
        case pel_rgba5551:
        case pel_rgba4444:
        case pel_format_10:
        case pel_format_12:
            mask = 0xFFFFu;
            break;
        case pel_rgbx5551:
            mask = 0x7FFFu;
            break;
        case pel_rgbx4444:
            mask = 0x0FFFu;
            break;
        case pel_index8:
            mask = 0xFFu;
            break;
        case pel_format_11:
            mask = 0xFFFFFFFFu;
            break;
        default:
            return;
    }
    // Rgba8888 ignores the key: a pixel counts as empty when its alpha byte is 0.
    const std::uint32_t reference = format.id == pel_rgba8888 ? 0u : (key & mask);
    const std::int32_t size = pixel_size(format.id);
    Lock l(this, kReadOnly);
    if (width > 0 && height > 0)
        lock(l, nullptr, kReadOnly);
    if (!l.pixels) {
        out = Rect{};
        return;
    }
    // The extremes start inverted, so the first pixel kept sets all four; right still at -1
    // afterwards means none was found.
    std::int32_t left = width, right = -1, top = height, bottom = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = l.pixels + std::ptrdiff_t(y) * l.pitch;
        for (std::int32_t x = 0; x < width; ++x) {
            // Cleared for each pixel because the copy fills only size bytes, leaving the upper
            // ones 0.
            std::uint32_t v = 0;
            std::memcpy(&v, row + std::ptrdiff_t(x) * size, size);
            if ((v & mask) == reference)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Right and bottom are exclusive: a lone pixel at (3, 2) gives {3, 2, 4, 3}.
    out = right < 0 ? Rect{} : Rect{left, top, right + 1, bottom + 1};
}

void Image::reformat(std::int32_t new_width, std::int32_t new_height, const PelFmt& new_format) {
    // Must come before the fields change and the new buffer replaces the pointer. In ImageRow this
    // also switches the colour key off, so a caller who wants one sets it again.
    free_pixels();
    width = new_width;
    height = new_height;
    format = new_format;
    allocate_pixels();
    if (clip_on)
        clip = Rect{0, 0, width, height};
}

void Image::set_color_key_color(std::uint32_t colour) {
    std::uint32_t pixel = format.palette ? format.palette->nearest(colour) : format.from_argb(colour);
    set_color_key(pixel);
    // set_color_key derived key_color from the stored pixel, which may only approximate the
    // request, so the exact colour is put back.
    key_color = colour;
}

// ---- ImageRow -------------------------------------------------------------------------------

ImageRow::~ImageRow() {
    if (owns_pixels)
        delete[] pixels;
}

Image* ImageRow::clone() {
    auto copy = std::make_unique<ImageRow>();
    copy->reformat(width, height, format);
    // Keyed pixels are left out by the assign; they keep the key value filled in first.
    if (key_on)
        copy->fill_raw_(key);
    copy->assign(0, 0, *this, nullptr);
    return copy.release();
}

// Rows are packed without padding: 5 pixels of 3 bytes give a pitch of 15. Negative sizes count as
// 0, and the new pixels start zeroed.
void ImageRow::allocate_pixels() {
    pitch = pixel_size(format.id) * std::max(width, 0);
    std::size_t bytes = std::size_t(pitch) * std::size_t(std::max(height, 0));
    pixels = new std::uint8_t[bytes]();
    owns_pixels = 1;
}

void ImageRow::free_pixels() {
    if (owns_pixels)
        delete[] pixels;
    key_on = 0;
    pixels = nullptr;
}

// Hands out a pointer straight into the buffer, so writes take effect at once and unlock has
// nothing to do. The rectangle is not clipped here, and the pointer is valid only until the pixels
// are freed.
void ImageRow::lock(Lock& l, const Rect* rect, std::int32_t mode) {
    const Rect r = rect ? *rect : Rect{0, 0, width, height};
    l.image = this;
    l.mode = mode;
    l.rect = r;
    l.pitch = pitch;
    l.pixels = pixels
                   ? pixels + std::ptrdiff_t(r.left) * pixel_size(format.id) + std::ptrdiff_t(r.top) * pitch
                   : nullptr;
}

void ImageRow::unlock(Lock&) {}

}  // namespace ostra::g
