#pragma once
// Pixel formats: format ids, pixel sizes, the channel tables, the one conversion rule between
// the eight packed RGB formats, and the two small classes that carry a format through the
// library (PelFmt, Palette).
//
// A pixel is stored little-endian; its value is the unsigned 32-bit number whose low bytes are
// the pixel's bytes in memory order. The "x" bits of the Rgbx formats carry no information:
// they are never read as a channel and keep their value when a pixel is stored.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace ostra::g {

static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

// The format ids, the one list shared by the whole library and the device layer.
enum PelFormatId : std::int32_t {
    pel_none = 0,
    pel_rgb888 = 1,
    pel_rgbx8888 = 2,
    pel_rgba8888 = 3,
    pel_rgb565 = 4,
    pel_rgbx5551 = 5,
    pel_rgba5551 = 6,
    pel_rgbx4444 = 7,
    pel_rgba4444 = 8,
    pel_index8 = 9,
    pel_format_10 = 10,  // one 16-bit value, no channels
    pel_format_11 = 11,  // one 32-bit value, no channels
    pel_format_12 = 12,  // two 8-bit values, no channels
};
inline constexpr int kPelFormatCount = 13;

// Bytes per pixel, indexed by format id.
inline constexpr std::int32_t bytes_per_pixel[kPelFormatCount] = {4, 3, 4, 4, 2, 2, 2, 2, 2, 1, 2, 4, 2};

// bytes_per_pixel for an id that may lie outside 0..12 (such ids count as 4 bytes, like id 0).
constexpr std::int32_t pixel_size(std::int32_t id) {
    return id >= 0 && id < kPelFormatCount ? bytes_per_pixel[id] : 4;
}

// ---- channel tables -------------------------------------------------------------------------

// Table converting an n-bit channel value to k bits: v * (2^k - 1) / (2^n - 1), rounded to the
// nearest integer.
template <int N, int K>
constexpr std::array<std::uint8_t, (1u << N)> make_channel_table() {
    std::array<std::uint8_t, (1u << N)> t{};
    constexpr std::uint32_t from_max = (1u << N) - 1, to_max = (1u << K) - 1;
    for (std::uint32_t v = 0; v <= from_max; ++v)
        t[v] = static_cast<std::uint8_t>((2 * v * to_max + from_max) / (2 * from_max));
    return t;
}
template <int N, int K>
inline constexpr std::array<std::uint8_t, (1u << N)> channel_table = make_channel_table<N, K>();

// The table of (N, K) as one multiply, add and shift: (v * multiplier + half) >> shift gives
// every entry exactly (checked at compile time), so pixel loops can convert several pixels at
// once instead of looking entries up one by one.
struct ChannelScale {
    std::uint32_t multiplier = 0;
    int shift = 0;
};
template <int N, int K>
constexpr ChannelScale find_channel_scale() {
    constexpr std::uint32_t from_max = (1u << N) - 1, to_max = (1u << K) - 1;
    for (int shift = 1; shift < 24; ++shift) {
        const std::uint32_t multiplier = ((to_max << shift) + from_max / 2) / from_max;
        bool exact = true;
        for (std::uint32_t v = 0; v <= from_max && exact; ++v)
            exact = ((v * multiplier + (1u << (shift - 1))) >> shift) == channel_table<N, K>[v];
        if (exact)
            return ChannelScale{multiplier, shift};
    }
    return ChannelScale{};
}
template <int N, int K>
inline constexpr ChannelScale channel_scale = find_channel_scale<N, K>();

// A channel value of From bits at To bits (copied when the widths are equal).
template <int From, int To>
constexpr std::uint32_t scale_channel(std::uint32_t v) {
    if constexpr (From == To) {
        return v;
    } else {
        constexpr ChannelScale s = channel_scale<From, To>;
        static_assert(s.shift > 0, "no exact multiplier for this channel table");
        return (v * s.multiplier + (1u << (s.shift - 1))) >> s.shift;
    }
}

// ---- format structs -------------------------------------------------------------------------

// The layout of one packed format; an object of a format struct is one pixel.
template <PelFormatId Id, int Size, int RedBits, int RedShift, int GreenBits, int GreenShift, int BlueBits,
          int BlueShift, int AlphaBits, int AlphaShift, std::uint32_t XMask>
struct PixelLayout {
    static constexpr PelFormatId id = Id;
    static constexpr int size = Size;
    static constexpr int red_bits = RedBits, red_shift = RedShift;
    static constexpr int green_bits = GreenBits, green_shift = GreenShift;
    static constexpr int blue_bits = BlueBits, blue_shift = BlueShift;
    static constexpr int alpha_bits = AlphaBits, alpha_shift = AlphaShift;
    static constexpr bool has_alpha = AlphaBits > 0;
    // Bits that carry no information.
    static constexpr std::uint32_t x_mask = XMask;
    // Every bit of a stored pixel.
    static constexpr std::uint32_t value_mask = Size == 4 ? 0xFFFFFFFFu : (1u << (8 * Size)) - 1;
    // The bits a colour key is compared over: all but the x bits.
    static constexpr std::uint32_t key_mask = value_mask & ~XMask;
    static constexpr std::uint32_t red_mask = ((1u << RedBits) - 1) << RedShift;
    static constexpr std::uint32_t green_mask = ((1u << GreenBits) - 1) << GreenShift;
    static constexpr std::uint32_t blue_mask = ((1u << BlueBits) - 1) << BlueShift;
    static constexpr std::uint32_t alpha_mask = AlphaBits ? ((1u << AlphaBits) - 1) << AlphaShift : 0;
    static constexpr std::uint32_t colour_mask = red_mask | green_mask | blue_mask;

    std::uint8_t bytes[Size];

    // The value of the pixel at p.
    static std::uint32_t load(const void* p) {
        if constexpr (Size == 2) {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        } else if constexpr (Size == 3) {
            auto* b = static_cast<const std::uint8_t*>(p);
            return b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16);
        } else {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
    // Writes the low Size bytes of v at p.
    static void store(void* p, std::uint32_t v) {
        if constexpr (Size == 2) {
            auto w = static_cast<std::uint16_t>(v);
            std::memcpy(p, &w, 2);
        } else if constexpr (Size == 3) {
            auto* b = static_cast<std::uint8_t*>(p);
            b[0] = static_cast<std::uint8_t>(v);
            b[1] = static_cast<std::uint8_t>(v >> 8);
            b[2] = static_cast<std::uint8_t>(v >> 16);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
    std::uint32_t value() const { return load(bytes); }

    static constexpr std::uint32_t red(std::uint32_t v) { return (v & red_mask) >> RedShift; }
    static constexpr std::uint32_t green(std::uint32_t v) { return (v & green_mask) >> GreenShift; }
    static constexpr std::uint32_t blue(std::uint32_t v) { return (v & blue_mask) >> BlueShift; }
    static constexpr std::uint32_t alpha(std::uint32_t v) {
        return AlphaBits ? (v & alpha_mask) >> AlphaShift : 0;
    }
    static constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (r << RedShift) | (g << GreenShift) | (b << BlueShift);
    }
};

struct Rgb888 : PixelLayout<pel_rgb888, 3, 8, 16, 8, 8, 8, 0, 0, 0, 0> {};
struct Rgbx8888 : PixelLayout<pel_rgbx8888, 4, 8, 16, 8, 8, 8, 0, 0, 0, 0xFF000000u> {};
struct Rgba8888 : PixelLayout<pel_rgba8888, 4, 8, 16, 8, 8, 8, 0, 8, 24, 0> {};
struct Rgb565 : PixelLayout<pel_rgb565, 2, 5, 11, 6, 5, 5, 0, 0, 0, 0> {};
struct Rgbx5551 : PixelLayout<pel_rgbx5551, 2, 5, 10, 5, 5, 5, 0, 0, 0, 0x8000u> {};
struct Rgba5551 : PixelLayout<pel_rgba5551, 2, 5, 10, 5, 5, 5, 0, 1, 15, 0> {};
struct Rgbx4444 : PixelLayout<pel_rgbx4444, 2, 4, 8, 4, 4, 4, 0, 0, 0, 0xF000u> {};
struct Rgba4444 : PixelLayout<pel_rgba4444, 2, 4, 8, 4, 4, 4, 0, 4, 12, 0> {};

static_assert(sizeof(Rgb888) == 3 && sizeof(Rgbx8888) == 4 && sizeof(Rgb565) == 2);

// Calls f.template operator()<F>() with the format struct of a packed format id (1..8) and
// returns true, or returns false for any other id.
template <class Fn>
bool with_format(std::int32_t id, Fn&& f) {
    switch (id) {
        case pel_rgb888:
            f.template operator()<Rgb888>();
            return true;
        case pel_rgbx8888:
            f.template operator()<Rgbx8888>();
            return true;
        case pel_rgba8888:
            f.template operator()<Rgba8888>();
            return true;
        case pel_rgb565:
            f.template operator()<Rgb565>();
            return true;
        case pel_rgbx5551:
            f.template operator()<Rgbx5551>();
            return true;
        case pel_rgba5551:
            f.template operator()<Rgba5551>();
            return true;
        case pel_rgbx4444:
            f.template operator()<Rgbx4444>();
            return true;
        case pel_rgba4444:
            f.template operator()<Rgba4444>();
            return true;
        default:
            return false;
    }
}

// ---- the conversion rule --------------------------------------------------------------------

// Pixel value s of format S converted to format D. Colour channels go through the channel
// tables; alpha likewise, or all ones when S has none. x bits come out 0, except that a pixel
// converted to its own format is returned unchanged (an Rgbx8888 value with its x byte cleared).
template <class D, class S>
constexpr std::uint32_t convert_value(std::uint32_t s) {
    if constexpr (std::is_same_v<D, S>) {
        return std::is_same_v<D, Rgbx8888> ? (s & 0x00FFFFFFu) : (s & S::value_mask);
    } else {
        std::uint32_t v = D::pack(scale_channel<S::red_bits, D::red_bits>(S::red(s)),
                                  scale_channel<S::green_bits, D::green_bits>(S::green(s)),
                                  scale_channel<S::blue_bits, D::blue_bits>(S::blue(s)));
        if constexpr (D::has_alpha) {
            if constexpr (S::has_alpha)
                v |= scale_channel<S::alpha_bits, D::alpha_bits>(S::alpha(s)) << D::alpha_shift;
            else
                v |= D::alpha_mask;
        }
        return v;
    }
}

// Whether a plain copy from S to D copies the stored pixel unchanged (the same format, or an
// Rgba8888 word into an Rgbx8888 pixel, whose alpha lands in the x byte).
template <class D, class S>
inline constexpr bool whole_pixel_copy = std::is_same_v<D, S> ||
                                         (std::is_same_v<D, Rgbx8888> && std::is_same_v<S, Rgba8888>);

// The value that copying source pixel s over destination pixel old stores: the whole pixel for
// the whole-pixel copies, otherwise the converted pixel with the destination's x bits kept.
template <class D, class S>
constexpr std::uint32_t assign_value(std::uint32_t old, std::uint32_t s) {
    if constexpr (whole_pixel_copy<D, S>)
        return s & D::value_mask;
    else
        return convert_value<D, S>(s) | (old & D::x_mask);
}

// Converts the source pixel and stores it into the destination pixel; x bits of the
// destination keep their value.
template <class D, class S>
void store_pixel(D& dst, const S* src) {
    D::store(dst.bytes, convert_value<D, S>(S::load(src->bytes)) | (D::load(dst.bytes) & D::x_mask));
}

// The pixel at src of format S converted to format id dst_id (0 for an id outside 1..8).
template <class S>
std::uint32_t convert_pixel(const void* src, std::int32_t dst_id) {
    std::uint32_t s = S::load(src), out = 0;
    with_format(dst_id, [&]<class D>() { out = convert_value<D, S>(s); });
    return out;
}

// The same for a source format id (0 for a source id outside 1..8).
std::uint32_t convert_pixel(std::int32_t src_id, const void* src, std::int32_t dst_id);

// ---- palettes and formats -------------------------------------------------------------------

// The colours of an indexed image, stored as pixels of one of the formats 1..8.
class Palette {
public:
    // Every index reads a defined entry: the converted copy has at least this many entries, and
    // entries at or beyond `count` read as all 0xFF bytes.
    static constexpr std::uint32_t kMinConvertedEntries = 256;

    std::int32_t format = 0;
    std::uint32_t count = 0;
    std::unique_ptr<std::uint8_t[]> entries;    // count * pixel_size(format) bytes
    std::unique_ptr<std::uint8_t[]> converted;  // the entries in converted_format
    std::int32_t converted_format = 0;

    Palette() = default;
    Palette(const Palette& other) { *this = other; }
    Palette& operator=(const Palette& other);
    ~Palette() = default;

    // Replaces the entries with `n` pixels of format `fmt` read from `data`.
    void set_entries(std::int32_t fmt, std::uint32_t n, const void* data);

    // Entry `index` converted to format id `dst_id` (0 for a palette format outside 1..8).
    std::uint32_t convert_entry(std::uint32_t index, std::int32_t dst_id) const;
    // All entries converted to `dst_id` (1..8), padded to kMinConvertedEntries; the copy is kept
    // until another format is asked for or the palette is assigned.
    const std::uint8_t* converted_to(std::int32_t dst_id);
    // Index of the entry nearest to a colour in the Rgba8888 layout (alpha plays no part): the
    // first exact match, else the nearest entry, ties keeping the lower index; 0 when empty.
    std::uint32_t nearest(const std::uint32_t& colour) const;
    // Entry `index` as red, green, blue, alpha bytes (Direct3D palette entry order). Rgbx8888
    // entries leave the fourth byte alone; formats without 8-bit channels give four zero bytes.
    void entry_rgba(std::uint8_t out[4], std::uint32_t index) const;

private:
    std::uint32_t raw_entry_(std::uint32_t index) const;
};

// A format as images carry it: an id and an optional palette.
class PelFmt {
public:
    std::int32_t id = pel_none;
    Palette* palette = nullptr;
    std::uint32_t owns_palette = 0;

    PelFmt() = default;
    PelFmt(std::int32_t format_id) : id(format_id) {}  // NOLINT: a format id is a format
    // Borrows the palette: the caller keeps it alive while this format is used.
    PelFmt(std::int32_t format_id, Palette* borrowed) : id(format_id), palette(borrowed) {}
    PelFmt(const PelFmt& other) { *this = other; }
    // Copies id and palette; the copy owns a palette of its own.
    PelFmt& operator=(const PelFmt& other);
    virtual ~PelFmt();

    // A pixel value converted to format `dst_id` (through the palette when there is one).
    std::uint32_t convert(std::uint32_t pixel, std::int32_t dst_id) const;
    // A colour in the Rgba8888 layout as a pixel of this format (the nearest palette index when
    // there is a palette; 0 for ids outside 1..8).
    std::uint32_t from_argb(const std::uint32_t& colour) const;
};

}  // namespace ostra::g
