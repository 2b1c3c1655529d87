#pragma once
// Format-generic images. An Image has a size, a pixel format, a colour key and a clip
// rectangle; its pixels are reached only through locks, and how they are stored is the concrete
// class's business (ImageRow below keeps them in memory; the device layer wraps its surfaces).

#include <cstdint>

#include "base/imaging/pel_format.h"

namespace ostra::g {

class Op;
class ImageContext;

// left, top, right, bottom in pixels; right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The overlap of two rectangles, never inverted (an empty result keeps right >= left and
// bottom >= top).
Rect intersect(const Rect& a, const Rect& b);

// Filter kinds of Image::copy_resized.
enum ResizeFilter : std::int32_t {
    nearest = 0,
    box_clamp = 1,
    box_wrap_horizontal = 2,
    box_wrap_vertical = 3,
    box_wrap_both = 4,
};

class Image {
public:
    // Lock modes.
    static constexpr std::int32_t kReadWrite = 0, kReadOnly = 1, kWriteOnly = 3;

    // A locked rectangle. Build it with `image` and `mode`, pass it to Image::lock, use `pixels`
    // and `pitch`; the destructor unlocks when `pixels` is set.
    class Lock {
    public:
        Image* image = nullptr;
        Rect rect;
        std::int32_t mode = kReadWrite;
        std::uint8_t* pixels = nullptr;  // the rectangle's top-left pixel; null while unlocked
        std::int32_t pitch = 0;          // bytes from one row to the next

        Lock() = default;
        Lock(Image* locked, std::int32_t lock_mode) : image(locked), mode(lock_mode) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        virtual ~Lock();
        // The pixel at column c, row r of the locked rectangle.
        std::uint8_t* at(std::int32_t c, std::int32_t r) const;
    };

    std::int32_t width = 0, height = 0;
    PelFmt format;
    std::uint32_t key_on = 0;
    std::uint32_t key_color = 0;  // the key as a colour (0x00RRGGBB, or as given to set_color_key_color)
    std::uint32_t key = 0;        // the key as a raw pixel of `format`
    std::uint32_t clip_on = 0;
    Rect clip;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    // ---- the pixel store, supplied by the concrete class ----
    virtual Image* clone() = 0;  // a new image owned by the caller
    virtual void allocate_pixels() = 0;
    virtual void free_pixels() = 0;
    // Locks `rect` (the whole image when null) in `mode`; fills the Lock's rect, pixels and pitch.
    virtual void lock(Lock& lock, const Rect* rect, std::int32_t mode) = 0;
    virtual void unlock(Lock& lock) = 0;

    // ---- colour key, pixels, bounds ----
    virtual void set_color_key(std::uint32_t pixel);
    virtual void clear_color_key();
    // The raw pixel at (x, y) (a palette index for palettised images); 0 outside the image or for
    // formats without a layout.
    virtual std::uint32_t get_pixel(std::int32_t x, std::int32_t y);
    virtual void bounds(Rect& out);
    // The smallest rectangle holding every pixel that differs from the key (for Rgba8888: every
    // pixel whose alpha is not 0); (0, 0, 0, 0) when there is none. `out` is left alone for ids
    // outside 1..12.
    virtual void opaque_bounds(Rect& out);
    virtual ImageContext* context();
    // Four spare hooks; they do nothing.
    virtual void reserved_hook_1(std::uint32_t) {}
    virtual void reserved_hook_2(std::uint32_t) {}
    virtual void reserved_hook_3(std::uint32_t) {}
    virtual void reserved_hook_4(std::uint32_t) {}

    // ---- non-virtual entries ----
    // Frees the pixel store, takes the size and format, allocates a new store.
    void reformat(std::int32_t new_width, std::int32_t new_height, const PelFmt& new_format);
    // Applies a pixel operation to this image: settles the op's rectangle (the whole image when it
    // is null; cut to the clip rectangle and to the image) and calls the op's operation for this
    // image's format.
    void apply(Op& op);
    // The entry of binary operations, called on the destination.
    void apply_with_source(const Rect& dest, Image& source, const Rect* source_rect, Op& op);
    // Calls the op's operation for this image's format without settling its rectangle (the second
    // stage of an operation's dispatch).
    void dispatch(Op& op);
    // Fills `rect` (the whole image when null) with a raw pixel value of this image's format.
    void fill(std::uint32_t pixel, const Rect* rect = nullptr);
    // Copies `source_rect` of `source` (the whole source when null) to (x, y), converting pixels.
    void assign(std::int32_t x, std::int32_t y, Image& source, const Rect* source_rect = nullptr);
    // Sets the key from a colour in the Rgba8888 layout (the nearest entry of a palette).
    void set_color_key_color(std::uint32_t colour);
    // Makes this image a copy of `source` at the given size, resampled by `filter` when the size
    // differs. Throws ImagingError("NOT IMPLEMENTED") for a filter kind above 4 or a format
    // without a resampler, and ImagingError for sizes outside 1..32767, before this image changes.
    void copy_resized(Image& source, std::int32_t new_width, std::int32_t new_height, std::int32_t filter);

protected:
    // Sets every pixel to the low bytes of a raw pixel value, whatever the format (the fill op
    // has no body for indexed images, whose keyed copies need the key filled in first).
    void fill_raw_(std::uint32_t pixel);

private:
    // Makes `dst` an exact copy of `source` at its size: format, pixels and colour key.
    static void copy_exact_(Image& dst, Image& source);
};

// An image whose pixels are an array in memory: rows of bytes_per_pixel * width bytes, packed.
class ImageRow : public Image {
public:
    std::uint8_t* pixels = nullptr;
    std::int32_t pitch = 0;
    std::uint8_t owns_pixels = 0;

    ImageRow() = default;
    // An image of the given size and format, its pixels cleared.
    ImageRow(std::int32_t w, std::int32_t h, const PelFmt& fmt) { reformat(w, h, fmt); }
    ~ImageRow() override;

    // A new in-memory image with this image's size, format and pixels (the colour key is not
    // carried over; keyed pixels hold the key value).
    Image* clone() override;
    // A new store of zero bytes.
    void allocate_pixels() override;
    void free_pixels() override;
    void lock(Lock& lock, const Rect* rect, std::int32_t mode) override;
    void unlock(Lock& lock) override;
};

}  // namespace ostra::g
