#pragma once
// Internal to the operations: the block frame that every binary body runs in, the per-pixel
// rules of assign, draw and the constant-alpha blend, and the helpers that spell out the two
// dispatch stages.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/imaging/assign16.h"
#include "base/imaging/assign_rows.h"
#include "base/imaging/image.h"
#include "base/imaging/imaging_error.h"
#include "base/imaging/operations.h"
#include "base/imaging/pel_format.h"

namespace ostra::g::detail {

// The op's settled rectangle, or (when it was never settled) the whole destination.
inline const Rect& dest_rect(const Op& op, Rect& whole) {
    if (op.rect)
        return *op.rect;
    whole = Rect{0, 0, op.image->width, op.image->height};
    return whole;
}

// ---- the block frame ------------------------------------------------------------------------

// Bytes of one pixel row, as handed to a row routine.
struct Rows {
    std::uint8_t* dst;
    std::ptrdiff_t dst_pitch;
    const std::uint8_t* src;
    std::ptrdiff_t src_pitch;
    std::int32_t width, height;
};

// The area of an image that operations may touch: the image, cut to its clip rectangle.
inline Rect writable_area(const Image& image) {
    Rect whole{0, 0, image.width, image.height};
    return image.clip_on ? intersect(whole, image.clip) : whole;
}

// Cuts a block of size (w, h) at dst (x, y) and src (sx, sy) to both areas, moving the two
// corners together. Returns false when nothing is left.
bool clip_block(const Rect& dst_area, const Rect& src_area, std::int32_t& x, std::int32_t& y,
                std::int32_t& sx, std::int32_t& sy, std::int32_t& w, std::int32_t& h);

// The block a binary body works on: the source rectangle's size (at most `dest`'s size) with its
// top-left pixel at `dest`'s corner, both sides cut to their images. Building it locks the
// destination read-write and then the source read-only; destroying it releases them in the
// opposite order (also on failure). When the source overlaps the destination in the same image,
// the rows read from a copy taken first, so the result is that of copying from an untouched
// source. One routine for every pair, so that the pair bodies hold only their pixel loops.
class Block {
public:
    Block(Image& dst, const Rect& dest, Image& src, const Rect* source_rect);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();

    // The rows to work on, or null when nothing is left after the cuts or a lock failed.
    const Rows* rows() const { return ready_ ? &rows_ : nullptr; }

private:
    Image::Lock dst_lock_;  // declared first: released last
    Image::Lock src_lock_;
    std::vector<std::uint8_t> copy_;
    Rows rows_{};
    bool ready_ = false;
};

// Runs `body(Rows)` over the block of (dst, dest, src, source_rect) described above.
template <class Body>
void run_block(Image& dst, const Rect& dest, Image& src, const Rect* source_rect, Body&& body) {
    const Block block(dst, dest, src, source_rect);
    if (const Rows* rows = block.rows())
        body(*rows);
}

// Calls pixel(d, s) for every pixel pair of the block, the pointers stepped by DSize and SSize.
template <int DSize, int SSize, class Pixel>
inline void for_each_pixel(const Rows& rows, Pixel&& pixel) {
    // Local copies: stores through the byte pointers could otherwise alias the sizes, which would
    // keep the compiler from vectorising the row loop.
    const std::int32_t width = rows.width, height = rows.height;
    for (std::int32_t r = 0; r < height; ++r) {
        std::uint8_t* d = rows.dst + r * rows.dst_pitch;
        const std::uint8_t* s = rows.src + r * rows.src_pitch;
        for (std::int32_t c = 0; c < width; ++c)
            pixel(d + std::ptrdiff_t(c) * DSize, s + std::ptrdiff_t(c) * SSize);
    }
}

// Whether source pixel s matches the key over the compared bits of format S.
template <class S>
constexpr bool matches_key(std::uint32_t s, std::uint32_t key) {
    return ((s ^ key) & S::key_mask) == 0;
}

// ---- per-pixel rules ------------------------------------------------------------------------

// Draw: lays source pixel s of an alpha format over `old` by its alpha.
template <class D, class S>
constexpr std::uint32_t draw_value(std::uint32_t old, std::uint32_t s) {
    const std::uint32_t a = scale_channel<S::alpha_bits, 8>(S::alpha(s));
    if (a == 0)
        return old;
    if (a == 255)
        return assign_value<D, S>(old, s);
    const std::uint32_t c = convert_value<D, S>(s);
    auto mix = [a](std::uint32_t o, std::uint32_t n) { return ((o * (256 - a)) >> 8) + ((n * a) >> 8); };
    return (old & ~D::colour_mask) | D::pack(mix(D::red(old), D::red(c)), mix(D::green(old), D::green(c)),
                                             mix(D::blue(old), D::blue(c)));
}

// Constant-alpha blend of source pixel s (0 <= a <= 256) over `old`.
template <class D, class S>
constexpr std::uint32_t alpha_value(std::uint32_t old, std::uint32_t s, std::uint32_t a) {
    if constexpr (std::is_same_v<D, Rgbx8888> && std::is_same_v<S, Rgbx8888>) {
        // Blends at every alpha, 255 included.
        auto mix = [a](std::uint32_t o, std::uint32_t n) { return ((n * a) >> 8) + ((o * (256 - a)) >> 8); };
        return (old & ~D::colour_mask) | D::pack(mix(D::red(old), D::red(s)), mix(D::green(old), D::green(s)),
                                                 mix(D::blue(old), D::blue(s)));
    } else if constexpr (std::is_same_v<D, Rgb565> && std::is_same_v<S, Rgb565>) {
        // Moves each channel by (s - d) * a / 256, rounded towards minus infinity.
        auto mix = [a](std::uint32_t o, std::uint32_t n) {
            const std::int32_t d = std::int32_t(o), diff = std::int32_t(n) - d;
            return std::uint32_t(d + ((diff * std::int32_t(a)) >> 8));
        };
        return D::pack(mix(D::red(old), D::red(s)), mix(D::green(old), D::green(s)),
                       mix(D::blue(old), D::blue(s)));
    } else {
        if (a == 0)
            return old;
        const std::uint32_t c = assign_value<D, S>(old, s);
        if (a == 255)
            return c;
        auto mix = [a](std::uint32_t o, std::uint32_t n) { return ((n * a) >> 8) + ((o * (256 - a)) >> 8); };
        return (old & ~D::colour_mask) | D::pack(mix(D::red(old), D::red(c)), mix(D::green(old), D::green(c)),
                                                 mix(D::blue(old), D::blue(c)));
    }
}

// A row routine for pair (D, S): `value(old, s)` gives the new destination pixel; keyed bodies
// leave pixels that match the key alone.
template <class D, class S, bool Keyed, class Value>
inline void convert_rows(const Rows& rows, std::uint32_t key, Value&& value) {
    for_each_pixel<D::size, S::size>(rows, [&](std::uint8_t* d, const std::uint8_t* s) {
        const std::uint32_t sv = S::load(s);
        if constexpr (Keyed)
            if (matches_key<S>(sv, key))
                return;
        D::store(d, value(D::load(d), sv));
    });
}

// The same with a palettised source: each source byte indexes `entries`, pixels of format D; the
// keyed variant compares the index with the whole key.
template <class D, bool Keyed, class Value>
inline void palette_rows(const Rows& rows, std::uint32_t key, const std::uint8_t* entries, Value&& value) {
    for_each_pixel<D::size, 1>(rows, [&](std::uint8_t* d, const std::uint8_t* s) {
        if constexpr (Keyed)
            if (*s == key)
                return;
        D::store(d, value(D::load(d), D::load(entries + std::ptrdiff_t(*s) * D::size)));
    });
}

// ---- the bodies -----------------------------------------------------------------------------

// The plain or keyed assign body of the pair (D, S).
template <class D, class S, bool Keyed>
void assign_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect) {
    const std::uint32_t key = src.key;
    // The key by value; the unkeyed whole-pixel copy and row assign leave it unread.
    run_block(dst, dest, src, source_rect, [=](const Rows& rows) {
        if constexpr (whole_pixel_copy<D, S> && !Keyed) {
            for (std::int32_t r = 0; r < rows.height; ++r)
                std::memcpy(rows.dst + r * rows.dst_pitch, rows.src + r * rows.src_pitch,
                            std::size_t(rows.width) * D::size);
        } else if constexpr (D::size == 2 && S::size == 2) {
#if defined(OSTRA_G_AVX2_ROWS)
            if (cpu_has_avx2()) {
                assign_rows16_avx2<D, S, Keyed>(rows, key);
                return;
            }
#endif
            assign_rows16<D, S, Keyed>(rows, key);
        } else if constexpr (has_assign_rows<D, S> && !Keyed) {
            assign_rows<D, S>(rows);
        } else {
            convert_rows<D, S, Keyed>(
                rows, key, [](std::uint32_t o, std::uint32_t v) { return assign_value<D, S>(o, v); });
        }
    });
}

// Assign with a palettised source: converted entries written whole.
template <class D, bool Keyed>
void assign_palette_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect) {
    if (!src.format.palette)
        return;
    const std::uint8_t* entries = src.format.palette->converted_to(D::id);
    const std::uint32_t key = src.key;
    run_block(dst, dest, src, source_rect, [&](const Rows& rows) {
        palette_rows<D, Keyed>(rows, key, entries, [](std::uint32_t, std::uint32_t e) { return e; });
    });
}

// Byte copy from an 8-bit indexed source; the keyed variant skips bytes equal to the key's low
// byte.
template <bool Keyed>
void index_copy_body(Image& dst, const Rect& dest, Image& src, const Rect* source_rect) {
    const std::uint8_t key = static_cast<std::uint8_t>(src.key);
    const std::int32_t dsize = pixel_size(dst.format.id), ssize = pixel_size(src.format.id);
    run_block(dst, dest, src, source_rect, [&](const Rows& rows) {
        for (std::int32_t r = 0; r < rows.height; ++r) {
            std::uint8_t* d = rows.dst + r * rows.dst_pitch;
            const std::uint8_t* s = rows.src + r * rows.src_pitch;
            for (std::int32_t c = 0; c < rows.width; ++c, d += dsize, s += ssize) {
                if constexpr (Keyed)
                    if (*s == key)
                        continue;
                *d = *s;
            }
        }
    });
}

// A body of a binary op: the destination image, the settled destination rectangle, the source
// image and rectangle, then the op's own arguments (the constant alpha of the blend).
template <class... Args>
using BinaryBody = void (*)(Image&, const Rect&, Image&, const Rect*, Args...);

// Runs the keyed body when the source's colour key is on and the plain body otherwise, over the
// op's settled destination rectangle: the frame of every binary Implementation operation. The
// variant is picked once per op, and each pair adds only the addresses of its two bodies.
template <class... Args>
void run_keyed_or_plain(const BOp& op, BinaryBody<Args...> plain, BinaryBody<Args...> keyed,
                        std::type_identity_t<Args>... args) {
    Rect whole;
    const Rect& dest = dest_rect(op, whole);
    (op.source->key_on ? keyed : plain)(*op.image, dest, *op.source, op.source_rect, args...);
}

// ---- dispatch helpers -----------------------------------------------------------------------

// Stage one of a binary op: the Implementation for the destination's format, dispatched on the
// source's format.
template <class Impl, class Op>
void binary_stage_one(const Op& op) {
    if (!op.source || !op.image)
        return;
    Impl impl(op);
    op.source->dispatch(impl);
}

// Stage one of a unary op: the Implementation, dispatched on the destination again.
template <class Impl, class Op>
void unary_stage_one(const Op& op) {
    if (!op.image)
        return;
    Impl impl(op);
    op.image->dispatch(impl);
}

// Defines the eight format operations of `Class` as calls of `Call<Format>(*this)`.
#define OSTRA_G_DEFINE_FORMAT_OPERATIONS(Class, Call) \
    void Class::on_rgbx4444(std::uint32_t) {          \
        Call<Rgbx4444>(*this);                        \
    }                                                 \
    void Class::on_rgba4444(std::uint32_t) {          \
        Call<Rgba4444>(*this);                        \
    }                                                 \
    void Class::on_rgbx5551(std::uint32_t) {          \
        Call<Rgbx5551>(*this);                        \
    }                                                 \
    void Class::on_rgba5551(std::uint32_t) {          \
        Call<Rgba5551>(*this);                        \
    }                                                 \
    void Class::on_rgb565(std::uint32_t) {            \
        Call<Rgb565>(*this);                          \
    }                                                 \
    void Class::on_rgb888(std::uint32_t) {            \
        Call<Rgb888>(*this);                          \
    }                                                 \
    void Class::on_rgba8888(std::uint32_t) {          \
        Call<Rgba8888>(*this);                        \
    }                                                 \
    void Class::on_rgbx8888(std::uint32_t) {          \
        Call<Rgbx8888>(*this);                        \
    }

// Overrides the eight format operations inside an Implementation as calls of
// `this->template source_format_<Format>()`.
#define OSTRA_G_STAGE_TWO_OPERATIONS               \
    void on_rgbx4444(std::uint32_t) override {     \
        this->template source_format_<Rgbx4444>(); \
    }                                              \
    void on_rgba4444(std::uint32_t) override {     \
        this->template source_format_<Rgba4444>(); \
    }                                              \
    void on_rgbx5551(std::uint32_t) override {     \
        this->template source_format_<Rgbx5551>(); \
    }                                              \
    void on_rgba5551(std::uint32_t) override {     \
        this->template source_format_<Rgba5551>(); \
    }                                              \
    void on_rgb565(std::uint32_t) override {       \
        this->template source_format_<Rgb565>();   \
    }                                              \
    void on_rgb888(std::uint32_t) override {       \
        this->template source_format_<Rgb888>();   \
    }                                              \
    void on_rgba8888(std::uint32_t) override {     \
        this->template source_format_<Rgba8888>(); \
    }                                              \
    void on_rgbx8888(std::uint32_t) override {     \
        this->template source_format_<Rgbx8888>(); \
    }

}  // namespace ostra::g::detail
