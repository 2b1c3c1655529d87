// The triangle routines: one scan-line frame shared by all of them, around a per-pixel step that
// is fixed per routine by its destination format and features.
//
// The frame orders the vertices by y, steps the edges and every interpolated attribute in 16.16
// fixed point with 64-bit intermediate products, and visits the pixels whose sample points lie
// inside the triangle under the top-left rule. Every span is also cut to the routine's
// SpanBounds, so a sliver whose slopes came out wrong still writes nothing outside them.
#include "engine/swtri/SwTriRoutines.h"

#include "engine/swtri/SwTriBlend.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace swtri {
namespace {

static_assert(std::endian::native == std::endian::little, "32-bit pixels are read and written as host words");

// ---- Fixed-point helpers (two's complement; products wrap in 64 bits) -------------------

inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}
inline int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int64_t Mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Upper 32 bits of a 64-bit product: (dq * recip(d)) is dq / d in 16.16.
inline int32_t Hi32(int64_t p) {
    return static_cast<int32_t>(p >> 32);
}
// The product shifted right arithmetically by 16, cut to 32 bits: (slope * distance) is the
// 16.16 change over that distance.
inline int32_t Sh16(int64_t p) {
    return Wrap32(p >> 16);
}
// 2^48 / d, truncated toward zero: 1 / d in 32.32.
inline int64_t Recip(int64_t d) {
    return (int64_t{1} << 48) / d;
}
// The smallest integer not below q / 65536.
inline int64_t Ceil16(int64_t q) {
    return (q + 0xFFFF) >> 16;
}

// ---- Pixel access ----------------------------------------------------------------------

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
// 16-bit pixels are two bytes, low byte first, at any alignment.
inline uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}
inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// Every channel of a colour times w / 256, truncated; red and blue in one product. Exact for
// channels and w up to 255.
inline uint32_t Weight(uint32_t c, uint32_t w) {
    return ((((c & 0xFF00FF) * w) >> 8) & 0xFF00FF) | ((((c & 0xFF00) * w) >> 8) & 0xFF00);
}

// An interpolated 16.16 colour channel held to 0.0-255.99: the truncated slopes can carry a
// channel a little past either end near a vertex, and the raw value would then read as a huge
// factor (or, for alpha, as opaque).
inline int32_t ClampChannel(int32_t q) {
    return std::clamp<int32_t>(q, 0, 0xFFFFFF);
}

// ---- Destination formats ---------------------------------------------------------------
// Opaque(p, c): stores the colour 0x??RRGGBB without reading the destination.
// Translucent(p, s, w): mixes the source s (0x00RRGGBB, already weighted by w) into the pixel
// with the write alpha w (0-239).
// Gouraud(p, a, r, g, b): the blended write of the untextured routines, from the clamped 16.16
// channels, alpha between 8 and 240.

struct Px8888 {
    static constexpr int kSize = 4;
    static void Opaque(uint8_t* p, uint32_t c) { Store32(p, c | 0xFF000000); }
    // Read(p): the pixel as 0xAARRGGBB; Keep(p, c): stores the colour 0x??RRGGBB and keeps the
    // pixel's own alpha (the additive and multiplicative writes).
    static uint32_t Read(const uint8_t* p) { return Load32(p); }
    static void Keep(uint8_t* p, uint32_t c) { Store32(p, (Load32(p) & 0xFF000000) | (c & 0xFFFFFF)); }
    static void Translucent(uint8_t* p, uint32_t s, uint32_t w) { Store32(p, BlendArgb(Load32(p), s, w)); }
    static void Gouraud(uint8_t* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        const uint32_t alpha = a >> 16;
        const uint32_t n = 256 - alpha;
        const uint32_t d = Load32(p);
        const uint32_t da = d >> 24;
        const uint32_t k = 256 - (((256 - da) * n) >> 8);  // 8-256
        // Red keeps all 16 fraction bits, green the top 8, blue none.
        const uint32_t pr = (alpha * (r & 0xFFFFFF)) >> 24;
        const uint32_t pg = (alpha * ((g >> 8) & 0xFFFF)) >> 16;
        const uint32_t pb = (alpha * ((b >> 16) & 0xFF)) >> 8;
        auto mix = [&](int shift, uint32_t src) {
            return ((((Channel(d, shift) * da) >> 8) * n + 256 * src) / k) & 0xFF;
        };
        Store32(p, ((k - 1) << 24) | Rgb(mix(16, pr), mix(8, pg), mix(0, pb)));
    }
};

// The untextured blend of the formats whose translucent write takes the weighted source:
// each channel byte times alpha / 256.
template <class Px>
struct WeightedGouraud {
    static void Gouraud(uint8_t* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        const uint32_t alpha = a >> 16;
        Px::Translucent(p, Weight(Rgb(r >> 16, g >> 16, b >> 16), alpha), alpha);
    }
};

struct Px888 : WeightedGouraud<Px888> {
    static constexpr int kSize = 4;
    static void Opaque(uint8_t* p, uint32_t c) { Store32(p, c | 0xFF000000); }
    static uint32_t Read(const uint8_t* p) { return Load32(p); }
    static void Keep(uint8_t* p, uint32_t c) { Store32(p, c | 0xFF000000); }
    // The destination keeps (255 - w) / 256 of each channel; its top byte takes no part, and
    // the channel sums never pass 255, so they are added as one word.
    static void Translucent(uint8_t* p, uint32_t s, uint32_t w) {
        Store32(p, (s + Weight(Load32(p), 255 - w)) | 0xFF000000);
    }
};

// The 16-bit formats differ only in their packing and weighted write.
template <uint16_t (*Pack)(uint32_t), uint16_t (*Mix)(uint16_t, uint32_t, uint32_t), bool k565>
struct Px16 : WeightedGouraud<Px16<Pack, Mix, k565>> {
    static constexpr int kSize = 2;
    static void Opaque(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
    static void Translucent(uint8_t* p, uint32_t s, uint32_t w) { Store16(p, Mix(Load16(p), s, w)); }
    // Each field widened to eight bits by repeating its top bits, so that a full field reads 255.
    static uint32_t Read(const uint8_t* p) {
        const uint32_t w = Load16(p);
        const uint32_t r = k565 ? (w >> 11) & 31 : (w >> 10) & 31;
        const uint32_t g = k565 ? (w >> 5) & 63 : (w >> 5) & 31;
        const uint32_t b = w & 31;
        const uint32_t g8 = k565 ? (g << 2) | (g >> 4) : (g << 3) | (g >> 2);
        return 0xFF000000u | Rgb((r << 3) | (r >> 2), g8, (b << 3) | (b >> 2));
    }
    static void Keep(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
};
using Px565 = Px16<Pack565, Blend565, true>;
using Px555 = Px16<Pack555, Blend555, false>;

// ---- Texture sampling ------------------------------------------------------------------

inline uint32_t Texel(const TextureDesc& t, uint32_t index) {
    return index < static_cast<uint32_t>(t.pixelCount) ? t.bits[index] : 0;
}

// Truncated coordinates, no wrap and no clamp: a column past the row runs into the next row,
// and anything at or past the texel count (negative coordinates included) reads 0.
inline uint32_t SamplePoint(const TextureDesc& t, int32_t u, int32_t v) {
    const uint32_t column = static_cast<uint32_t>(u) >> 16;
    const uint32_t row = static_cast<uint32_t>(v) >> 16;
    return Texel(t, row * static_cast<uint32_t>(t.width) + column);
}

// The four neighbours around the point half a texel up and left of (u, v) and their weights by
// position, which sum to about 0x10000.
struct BilinearTaps {
    uint32_t t00, t01, t10, t11;
    uint32_t w00, w01, w10, w11;
};

inline BilinearTaps BilinearTapsAt(const TextureDesc& t, int32_t u, int32_t v) {
    const int32_t up = Add32(u, -0x8000);
    const int32_t vp = Add32(v, -0x8000);
    // The arithmetic floor of the shifted position, negative positions included.
    const int32_t iu = static_cast<int32_t>(static_cast<uint32_t>(up) & 0xFFFF0000u);
    const int32_t iv = static_cast<int32_t>(static_cast<uint32_t>(vp) & 0xFFFF0000u);
    const uint32_t width = static_cast<uint32_t>(t.width);
    const uint32_t index = static_cast<uint32_t>(iv >> 16) * width + static_cast<uint32_t>(iu >> 16);
    const uint32_t t00 = Texel(t, index);
    const uint32_t t01 = Texel(t, index + 1);
    const uint32_t t10 = Texel(t, index + width);
    const uint32_t t11 = Texel(t, index + width + 1);
    // Odd fractions, 1 to 0xFFFF.
    const uint32_t fu = ((static_cast<uint32_t>(up) - static_cast<uint32_t>(iu)) & 0xFFFE) + 1;
    const uint32_t fv = ((static_cast<uint32_t>(vp) - static_cast<uint32_t>(iv)) & 0xFFFE) + 1;
    const uint32_t w00 = ((0x10000 - fu) * (0x10000 - fv)) >> 16;
    const uint32_t w01 = (fu * (0x10000 - fv)) >> 16;
    const uint32_t w10 = ((0x10000 - fu) * fv) >> 16;
    const uint32_t w11 = (fu * fv) >> 16;
    return BilinearTaps{t00, t01, t10, t11, w00, w01, w10, w11};
}

// Four neighbours around the point half a texel up and left, each weighted by its own alpha;
// the result is the filtered colour premultiplied by the filtered alpha (at most 254), which
// is returned in the top byte.
inline uint32_t SampleBilinear(const TextureDesc& t, int32_t u, int32_t v) {
    const BilinearTaps taps = BilinearTapsAt(t, u, v);
    const uint32_t t00 = taps.t00, t01 = taps.t01, t10 = taps.t10, t11 = taps.t11;
    const uint32_t w00 = taps.w00, w01 = taps.w01, w10 = taps.w10, w11 = taps.w11;
    const uint32_t a00 = (w00 * (t00 >> 24)) >> 16;
    const uint32_t a01 = (w01 * (t01 >> 24)) >> 16;
    const uint32_t a10 = (w10 * (t10 >> 24)) >> 16;
    const uint32_t a11 = (w11 * (t11 >> 24)) >> 16;
    auto filter = [&](int shift) {
        return (Channel(t00, shift) * a00 + Channel(t01, shift) * a01 + Channel(t10, shift) * a10 +
                Channel(t11, shift) * a11) >>
               8;
    };
    return ((a00 + a01 + a10 + a11) << 24) | Rgb(filter(16), filter(8), filter(0));
}

// ---- Per-pixel steps -------------------------------------------------------------------

// Attribute slots of a FixedVertex, in the order the frame interpolates them.
enum Field { kA, kR, kG, kB, kU, kV };
constexpr int32_t FixedVertex::*kFieldMember[] = {&FixedVertex::a, &FixedVertex::r, &FixedVertex::g,
                                                  &FixedVertex::b, &FixedVertex::u, &FixedVertex::v};

// Untextured triangles with vertex colours: replaced above alpha 240.0, blended above 8.0,
// left alone below.
template <class Px, bool ScaleByColor>
struct GouraudStep {
    static constexpr int kSize = Px::kSize;
    static constexpr bool kScale = ScaleByColor;
    static constexpr std::array<Field, 4> kFields{kA, kR, kG, kB};

    void Pixel(uint8_t* p, const int32_t* q) const {
        const uint32_t a = ClampChannel(q[0]);
        const uint32_t r = ClampChannel(q[1]);
        const uint32_t g = ClampChannel(q[2]);
        const uint32_t b = ClampChannel(q[3]);
        if (a > 0xF00000) {
            Px::Opaque(p, Rgb(r >> 16, g >> 16, b >> 16));
        } else if (a > 0x80000) {
            Px::Gouraud(p, a, r, g, b);
        }
    }
};

// Textured triangles. Bilinear: filtered sampling; ByColor: factors from the constant colour;
// ByVertex: factors from the interpolated vertex colours (already scaled by the constant colour
// in set-up when both are set); Blend: the sample's own alpha takes part.
template <class Px, bool Bilinear, bool ByColor, bool ByVertex, bool Blend>
struct TexturedStep {
    static constexpr int kSize = Px::kSize;
    static constexpr bool kScale = ByColor && ByVertex;
    static constexpr auto kFields = [] {
        if constexpr (ByVertex) {
            return std::array<Field, 6>{kA, kR, kG, kB, kU, kV};
        } else {
            return std::array<Field, 2>{kU, kV};
        }
    }();

    const TextureDesc* texture;
    const ArgbColor* color;

    // What one pixel's sample asks of the destination: nothing, an opaque store of `value`, or
    // the translucent write of `value` (the source already weighted) with write alpha `w`.
    enum Kind : uint32_t { kSkip, kOpaque, kTranslucent };
    struct Write {
        Kind kind;
        uint32_t value, w;
    };

    Write Prepare(const int32_t* q) const {
        constexpr int n = static_cast<int>(kFields.size());
        const uint32_t s = Bilinear ? SampleBilinear(*texture, q[n - 2], q[n - 1])
                                    : SamplePoint(*texture, q[n - 2], q[n - 1]);
        const uint32_t sampleAlpha = s >> 24;
        if constexpr (Blend) {
            if (sampleAlpha <= 8) {
                return {kSkip, 0, 0};
            }
        }
        if constexpr (!ByColor && !ByVertex) {
            if constexpr (!Blend) {
                return {kOpaque, s, 0};
            } else if (sampleAlpha >= 240) {
                return {kOpaque, s, 0};
            } else {
                return {kTranslucent, Bilinear ? s & 0xFFFFFF : Weight(s, sampleAlpha), sampleAlpha};
            }
        } else {
            uint32_t ka, kr, kg, kb;
            if constexpr (ByVertex) {
                ka = static_cast<uint32_t>(ClampChannel(q[0])) >> 16;
                kr = static_cast<uint32_t>(ClampChannel(q[1])) >> 16;
                kg = static_cast<uint32_t>(ClampChannel(q[2])) >> 16;
                kb = static_cast<uint32_t>(ClampChannel(q[3])) >> 16;
            } else {
                ka = static_cast<uint32_t>(color->alpha);
                kr = static_cast<uint32_t>(color->red);
                kg = static_cast<uint32_t>(color->green);
                kb = static_cast<uint32_t>(color->blue);
            }
            uint32_t x =
                Rgb((Channel(s, 16) * kr) >> 8, (Channel(s, 8) * kg) >> 8, (Channel(s, 0) * kb) >> 8);
            if constexpr (Bilinear) {
                x = Rgb((Channel(x, 16) * ka) >> 8, (Channel(x, 8) * ka) >> 8, (Channel(x, 0) * ka) >> 8);
            }
            const uint32_t w = ((Blend ? sampleAlpha : 255) * ka) >> 8;
            if (w >= 240) {
                return {kOpaque, x, 0};
            }
            return {kTranslucent, Bilinear ? x : Weight(x, w), w};
        }
    }

    void Pixel(uint8_t* p, const int32_t* q) const {
        const Write write = Prepare(q);
        if (write.kind == kOpaque) {
            Px::Opaque(p, write.value);
        } else if (write.kind == kTranslucent) {
            Px::Translucent(p, write.value, write.w);
        }
    }

    // Whether the `bytes` destination bytes from p share memory with the texture's texels.
    bool Overlaps(const uint8_t* p, int64_t bytes) const {
        const auto texels = reinterpret_cast<uintptr_t>(texture->bits);
        const uintptr_t texelsEnd = texels + uintptr_t{static_cast<uint32_t>(texture->pixelCount)} * 4;
        const auto first = reinterpret_cast<uintptr_t>(p);
        return first < texelsEnd && texels < first + static_cast<uintptr_t>(bytes);
    }

#if defined(__SSE2__)
    static __m128i OpaqueAlpha() {
        return _mm_set1_epi32(static_cast<int>(0xFF000000u));
    }

    // Into 32-bit ARGB the translucent write is the costly part: the members that can make one
    // write four pixels at a time, a pixel that is skipped being stored back unchanged.
    static constexpr bool kFourAtOnce = std::is_same_v<Px, Px8888> && (Blend || ByColor || ByVertex);

    // Four consecutive pixels from p, q holding the first one's attributes; steps q past them.
    void Four(uint8_t* p, int32_t* q, const int32_t* gradient) const {
        if constexpr (!Bilinear) {
            if (ColorInRange()) {
                FourPointSampled(p, q, gradient);
                return;
            }
        }
        FourPrepared(p, q, gradient);
    }

    // The constant colour's channels lie in 0-255, as every caller passes them (the vertex
    // factors are held there already), so that the per-channel products below are exactly those
    // of Prepare.
    bool ColorInRange() const {
        if constexpr (ByColor && !ByVertex) {
            return static_cast<uint32_t>(color->alpha | color->red | color->green | color->blue) <= 255;
        } else {
            return true;
        }
    }

    // Whether the four pixels from q read four texels side by side in the texture, all of them
    // inside it: one texel per pixel along a texel row (an unscaled blit), the column not
    // wrapping in its 16 bits, and the last index below the texel count.
    bool SideBySide(const int32_t* q, const int32_t* gradient) const {
        constexpr int n = static_cast<int>(kFields.size());
        if (gradient[n - 2] != 0x10000 || gradient[n - 1] != 0)
            return false;
        const uint32_t column = static_cast<uint32_t>(q[n - 2]) >> 16;
        const uint32_t index =
            (static_cast<uint32_t>(q[n - 1]) >> 16) * static_cast<uint32_t>(texture->width) + column;
        const uint32_t count = static_cast<uint32_t>(texture->pixelCount);
        return column <= 0xFFFC && count >= 4 && index <= count - 4;
    }

    // Point sampling: the texels are read one by one (side by side ones at once), everything
    // after that four at a time in 16-bit lanes (the first two pixels in one register, the last
    // two in another).
    void FourPointSampled(uint8_t* p, int32_t* q, const int32_t* gradient) const {
        constexpr int n = static_cast<int>(kFields.size());
        const __m128i zero = _mm_setzero_si128();
        uint32_t factors[4][4];  // ka, kr, kg, kb of each pixel
        __m128i t;
        if (!ByVertex && SideBySide(q, gradient)) {
            t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture->bits +
                                                                 (static_cast<uint32_t>(q[n - 1]) >> 16) *
                                                                     static_cast<uint32_t>(texture->width) +
                                                                 (static_cast<uint32_t>(q[n - 2]) >> 16)));
            for (int i = 0; i < n; ++i)
                q[i] = Add32(q[i], static_cast<int32_t>(4 * static_cast<uint32_t>(gradient[i])));
        } else {
            uint32_t texels[4];
            for (int lane = 0; lane < 4; ++lane) {
                texels[lane] = SamplePoint(*texture, q[n - 2], q[n - 1]);
                if constexpr (ByVertex) {
                    for (int c = 0; c < 4; ++c) {
                        factors[lane][c] = static_cast<uint32_t>(ClampChannel(q[c])) >> 16;
                    }
                }
                for (int i = 0; i < n; ++i)
                    q[i] = Add32(q[i], gradient[i]);
            }
            t = _mm_set_epi32(static_cast<int>(texels[3]), static_cast<int>(texels[2]),
                              static_cast<int>(texels[1]), static_cast<int>(texels[0]));
        }
        const __m128i sampleAlpha = _mm_srli_epi32(t, 24);
        // Each pixel's 32-bit lane value repeated over its four 16-bit channel lanes.
        auto spread = [](__m128i lanes, __m128i& lo, __m128i& hi) {
            const __m128i words = _mm_packs_epi32(lanes, lanes);
            const __m128i pairs = _mm_unpacklo_epi16(words, words);
            lo = _mm_unpacklo_epi32(pairs, pairs);
            hi = _mm_unpackhi_epi32(pairs, pairs);
        };
        auto scale = [](__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); };
        __m128i xLo = _mm_unpacklo_epi8(t, zero);
        __m128i xHi = _mm_unpackhi_epi8(t, zero);
        __m128i w;
        if constexpr (!ByColor && !ByVertex) {
            w = sampleAlpha;
        } else {
            __m128i kLo, kHi, ka;
            if constexpr (ByVertex) {
                auto pixel = [&](int lane) {
                    return std::array<short, 4>{short(factors[lane][3]), short(factors[lane][2]),
                                                short(factors[lane][1]), 0};
                };
                const auto f0 = pixel(0), f1 = pixel(1), f2 = pixel(2), f3 = pixel(3);
                kLo = _mm_setr_epi16(f0[0], f0[1], f0[2], 0, f1[0], f1[1], f1[2], 0);
                kHi = _mm_setr_epi16(f2[0], f2[1], f2[2], 0, f3[0], f3[1], f3[2], 0);
                ka = _mm_setr_epi32(static_cast<int>(factors[0][0]), static_cast<int>(factors[1][0]),
                                    static_cast<int>(factors[2][0]), static_cast<int>(factors[3][0]));
            } else {
                kLo = kHi = _mm_setr_epi16(short(color->blue), short(color->green), short(color->red), 0,
                                           short(color->blue), short(color->green), short(color->red), 0);
                ka = _mm_set1_epi32(color->alpha);
            }
            xLo = scale(xLo, kLo);
            xHi = scale(xHi, kHi);
            const __m128i alpha = Blend ? sampleAlpha : _mm_set1_epi32(255);
            w = _mm_srli_epi32(_mm_mullo_epi16(alpha, ka), 8);
        }
        // The colour stored by the opaque write, and the source of the translucent one.
        const __m128i x = _mm_packus_epi16(xLo, xHi);
        __m128i wLo, wHi;
        spread(w, wLo, wHi);
        const __m128i weighted = _mm_packus_epi16(scale(xLo, wLo), scale(xHi, wHi));

        const __m128i opaque = _mm_cmpgt_epi32(w, _mm_set1_epi32(239));
        __m128i keep = zero;
        if constexpr (Blend) {
            keep = _mm_cmplt_epi32(sampleAlpha, _mm_set1_epi32(9));
        }
        const __m128i translucent = _mm_andnot_si128(_mm_or_si128(opaque, keep), _mm_set1_epi32(-1));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i out =
            _mm_or_si128(_mm_and_si128(_mm_andnot_si128(keep, opaque), _mm_or_si128(x, OpaqueAlpha())),
                         _mm_and_si128(keep, d));
        if (_mm_movemask_epi8(translucent) != 0) {
            out = _mm_or_si128(out, _mm_and_si128(translucent, BlendArgb4(d, weighted, w)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }

    // Any member: each pixel's write prepared on its own, the writes made four at a time.
    void FourPrepared(uint8_t* p, int32_t* q, const int32_t* gradient) const {
        constexpr int n = static_cast<int>(kFields.size());
        Write writes[4];
        for (Write& write : writes) {
            write = Prepare(q);
            for (int i = 0; i < n; ++i)
                q[i] = Add32(q[i], gradient[i]);
        }
        auto lanes = [&](uint32_t Write::*field) {
            return _mm_set_epi32(static_cast<int>(writes[3].*field), static_cast<int>(writes[2].*field),
                                 static_cast<int>(writes[1].*field), static_cast<int>(writes[0].*field));
        };
        const __m128i kind = _mm_set_epi32(writes[3].kind, writes[2].kind, writes[1].kind, writes[0].kind);
        const __m128i translucent = _mm_cmpeq_epi32(kind, _mm_set1_epi32(kTranslucent));
        const __m128i opaque = _mm_cmpeq_epi32(kind, _mm_set1_epi32(kOpaque));
        const __m128i value = lanes(&Write::value);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i out = _mm_or_si128(_mm_and_si128(opaque, _mm_or_si128(value, OpaqueAlpha())),
                                   _mm_andnot_si128(_mm_or_si128(opaque, translucent), d));
        if (_mm_movemask_epi8(translucent) != 0) {
            out = _mm_or_si128(out, _mm_and_si128(translucent, BlendArgb4(d, value, lanes(&Write::w))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }
#else
    static constexpr bool kFourAtOnce = false;
#endif
};

// The two draw modes besides the normal one, as the device blends them: additive adds the
// source colour weighted by its alpha to the destination, each channel held at 255;
// multiplicative multiplies the destination by the source colour, whatever the source alpha.
// Both keep the destination's alpha. The source is the texel (or, untextured, the vertex colour)
// modulated by the constant colour or the interpolated vertex colours, as in the normal mode.
// Factors k of 0-255 scale by (k + 1) / 256, so that 255 leaves a value unchanged.
enum class BlendMode { kAdditive, kMultiply };

// The four neighbours of the bilinear sample, their colour weighted by position only: the
// straight filtered colour the multiplicative mode needs (there the source alpha takes no part).
inline uint32_t SampleBilinearStraight(const TextureDesc& t, int32_t u, int32_t v) {
    const BilinearTaps taps = BilinearTapsAt(t, u, v);
    const uint32_t t00 = taps.t00, t01 = taps.t01, t10 = taps.t10, t11 = taps.t11;
    const uint32_t w00 = taps.w00, w01 = taps.w01, w10 = taps.w10, w11 = taps.w11;
    auto filter = [&](int shift) {
        const uint64_t sum = uint64_t{Channel(t00, shift)} * w00 + uint64_t{Channel(t01, shift)} * w01 +
                             uint64_t{Channel(t10, shift)} * w10 + uint64_t{Channel(t11, shift)} * w11;
        return static_cast<uint32_t>(std::min<uint64_t>((sum + 0x8000) >> 16, 255));
    };
    return Rgb(filter(16), filter(8), filter(0));
}

template <class Px, BlendMode Mode, bool Bilinear, bool Textured, bool ByVertex>
struct ModeStep {
    static constexpr int kSize = Px::kSize;
    static constexpr bool kScale = ByVertex;
    static constexpr auto kFields = [] {
        if constexpr (ByVertex && Textured) {
            return std::array<Field, 6>{kA, kR, kG, kB, kU, kV};
        } else if constexpr (ByVertex) {
            return std::array<Field, 4>{kA, kR, kG, kB};
        } else {
            return std::array<Field, 2>{kU, kV};
        }
    }();

    const TextureDesc* texture;
    const ArgbColor* color;

    static uint32_t Scale(uint32_t c, uint32_t k) { return (c * (k + 1)) >> 8; }

    void Pixel(uint8_t* p, const int32_t* q) const {
        constexpr int n = static_cast<int>(kFields.size());
        uint32_t ka, kr, kg, kb;
        if constexpr (ByVertex) {
            ka = static_cast<uint32_t>(ClampChannel(q[0])) >> 16;
            kr = static_cast<uint32_t>(ClampChannel(q[1])) >> 16;
            kg = static_cast<uint32_t>(ClampChannel(q[2])) >> 16;
            kb = static_cast<uint32_t>(ClampChannel(q[3])) >> 16;
        } else {
            ka = static_cast<uint32_t>(color->alpha);
            kr = static_cast<uint32_t>(color->red);
            kg = static_cast<uint32_t>(color->green);
            kb = static_cast<uint32_t>(color->blue);
        }
        const uint32_t d = Px::Read(p);
        uint32_t out;
        if constexpr (Mode == BlendMode::kAdditive) {
            // The source colour premultiplied by its alpha, then by the factors' alpha.
            uint32_t sr, sg, sb;
            if constexpr (!Textured) {
                sr = kr, sg = kg, sb = kb;
            } else if constexpr (Bilinear) {
                const uint32_t s = SampleBilinear(*texture, q[n - 2], q[n - 1]);
                sr = Scale(Channel(s, 16), kr), sg = Scale(Channel(s, 8), kg), sb = Scale(Channel(s, 0), kb);
            } else {
                const uint32_t s = SamplePoint(*texture, q[n - 2], q[n - 1]);
                const uint32_t a = s >> 24;
                sr = Scale(Scale(Channel(s, 16), a), kr);
                sg = Scale(Scale(Channel(s, 8), a), kg);
                sb = Scale(Scale(Channel(s, 0), a), kb);
            }
            auto add = [&](int shift, uint32_t c) {
                return std::min<uint32_t>(Channel(d, shift) + Scale(c, ka), 255);
            };
            out = Rgb(add(16, sr), add(8, sg), add(0, sb));
        } else {
            uint32_t sr, sg, sb;
            if constexpr (!Textured) {
                sr = kr, sg = kg, sb = kb;
            } else {
                const uint32_t s = Bilinear ? SampleBilinearStraight(*texture, q[n - 2], q[n - 1])
                                            : SamplePoint(*texture, q[n - 2], q[n - 1]);
                sr = Scale(Channel(s, 16), kr), sg = Scale(Channel(s, 8), kg), sb = Scale(Channel(s, 0), kb);
            }
            out = Rgb(Scale(Channel(d, 16), sr), Scale(Channel(d, 8), sg), Scale(Channel(d, 0), sb));
        }
        Px::Keep(p, out);
    }
};

// ---- The frame -------------------------------------------------------------------------

template <class Step>
constexpr bool FourAtOnce() {
    if constexpr (requires { Step::kFourAtOnce; }) {
        return Step::kFourAtOnce;
    } else {
        return false;
    }
}

template <class Step>
void Walk(const FixedVertex* records, void* bits, int32_t pitch, const ArgbColor* color,
          const SpanBounds& bounds, const Step& step) {
    constexpr int n = static_cast<int>(Step::kFields.size());
    constexpr int size = Step::kSize;

    const FixedVertex* t = &records[0];
    const FixedVertex* m = &records[1];
    const FixedVertex* b = &records[2];
    if (t->y > m->y)
        std::swap(t, m);
    if (m->y > b->y)
        std::swap(m, b);
    if (t->y > m->y)
        std::swap(t, m);

    int32_t qt[n], qm[n], qb[n];
    for (int i = 0; i < n; ++i) {
        const auto member = kFieldMember[Step::kFields[i]];
        qt[i] = t->*member;
        qm[i] = m->*member;
        qb[i] = b->*member;
    }
    if constexpr (Step::kScale) {
        // Vertex colours times the constant colour / 256, on our own copies.
        const int32_t ArgbColor::*channel[] = {&ArgbColor::alpha, &ArgbColor::red, &ArgbColor::green,
                                               &ArgbColor::blue};
        for (int i = 0; i < 4; ++i) {
            const uint32_t k = static_cast<uint32_t>(color->*channel[Step::kFields[i]]);
            qt[i] = static_cast<int32_t>((static_cast<uint32_t>(qt[i]) * k) >> 8);
            qm[i] = static_cast<int32_t>((static_cast<uint32_t>(qm[i]) * k) >> 8);
            qb[i] = static_cast<int32_t>((static_cast<uint32_t>(qb[i]) * k) >> 8);
        }
    }

    const int64_t yStart = Ceil16(t->y);
    const int64_t yEnd = Ceil16(b->y);
    if (yStart == yEnd)
        return;
    const int64_t yMiddle = Ceil16(m->y);

    // Long edge T->B.
    const int64_t longRecip = Recip(int64_t{b->y} - t->y);
    const int32_t dx = Hi32(Mul64(int64_t{b->x} - t->x, longRecip));
    int32_t dq[n];
    for (int i = 0; i < n; ++i)
        dq[i] = Hi32(Mul64(int64_t{qb[i]} - qt[i], longRecip));

    const int64_t upperHeight = int64_t{m->y} - t->y;
    const int32_t xMid = Add32(Sh16(Mul64(dx, upperHeight)), t->x);
    if (m->x == xMid)
        return;

    const int64_t preY = yStart * 65536 - t->y;
    int32_t xLong = Add32(Sh16(Mul64(dx, preY)), t->x);
    int32_t qLong[n];
    for (int i = 0; i < n; ++i)
        qLong[i] = Add32(Sh16(Mul64(dq[i], preY)), qt[i]);

    // Horizontal gradients from the width at the middle vertex's height.
    const int64_t widthRecip = Recip(int64_t{m->x} - xMid);
    int32_t gradient[n];
    for (int i = 0; i < n; ++i) {
        const int64_t diff = int64_t{qm[i]} - (Mul64(dq[i], upperHeight) >> 16) - qt[i];
        gradient[i] = Hi32(Mul64(diff, widthRecip));
    }
    const bool longOnLeft = xMid < m->x;

    uint8_t* const base = static_cast<uint8_t*>(bits);
    const int64_t stride = int64_t{pitch} / size * size;

    // Steps the edges down by `lines` lines at once; adding k times in wrapping arithmetic is
    // adding k times the step, so this is exactly the line-by-line walk.
    auto advance = [&](int64_t lines, int32_t& xShort, int32_t dShort) {
        const uint32_t k = static_cast<uint32_t>(lines);
        xLong = Add32(xLong, static_cast<int32_t>(k * static_cast<uint32_t>(dx)));
        for (int i = 0; i < n; ++i)
            qLong[i] = Add32(qLong[i], static_cast<int32_t>(k * static_cast<uint32_t>(dq[i])));
        xShort = Add32(xShort, static_cast<int32_t>(k * static_cast<uint32_t>(dShort)));
    };

    auto walkLines = [&](int64_t yFrom, int64_t yTo, int32_t xShort, int32_t dShort) {
        // Lines above and below the bounds are stepped over, not walked.
        const int64_t yFirst = std::clamp<int64_t>(bounds.top, yFrom, yTo);
        const int64_t yStop = std::clamp<int64_t>(bounds.bottom, yFirst, yTo);
        advance(yFirst - yFrom, xShort, dShort);
        for (int64_t y = yFirst; y < yStop; ++y) {
            const int32_t left = longOnLeft ? xLong : xShort;
            const int32_t right = longOnLeft ? xShort : xLong;
            const int64_t first = std::max<int64_t>(Ceil16(left), bounds.left);
            const int64_t end = std::min<int64_t>(Ceil16(right), bounds.right);
            if (first < end) {
                const int32_t preX = Wrap32(first * 65536 - xLong);
                int32_t q[n];
                for (int i = 0; i < n; ++i)
                    q[i] = Add32(Sh16(Mul64(gradient[i], preX)), qLong[i]);
                uint8_t* p = base + y * stride + first * size;
                int64_t count = end - first;
                if constexpr (FourAtOnce<Step>()) {
                    // Four at a time only where the texture does not share memory with the
                    // span, so that every texel is read as the pixel-by-pixel walk reads it.
                    if (!step.Overlaps(p, count * size)) {
                        for (; count >= 4; count -= 4, p += 4 * size)
                            step.Four(p, q, gradient);
                    }
                }
                for (; count > 0; --count) {
                    step.Pixel(p, q);
                    for (int i = 0; i < n; ++i)
                        q[i] = Add32(q[i], gradient[i]);
                    p += size;
                }
            }
            advance(1, xShort, dShort);
        }
        advance(yTo - yStop, xShort, dShort);
    };

    if (yMiddle > yStart) {
        const int32_t dShort = Hi32(Mul64(int64_t{m->x} - t->x, Recip(upperHeight)));
        walkLines(yStart, yMiddle, Add32(Sh16(Mul64(dShort, preY)), t->x), dShort);
    }
    if (yEnd > yMiddle) {
        const int32_t dShort = Hi32(Mul64(int64_t{b->x} - m->x, Recip(int64_t{b->y} - m->y)));
        const int64_t preMiddle = yMiddle * 65536 - m->y;
        walkLines(yMiddle, yEnd, Add32(Sh16(Mul64(dShort, preMiddle)), m->x), dShort);
    }
}

// ---- The routines and the table --------------------------------------------------------

void DrawNothing(const FixedVertex*, void*, int32_t, const TextureDesc*, const ArgbColor*,
                 const SpanBounds*) {}

template <class Step>
void Routine(const FixedVertex* vertices, void* bits, int32_t pitch, const TextureDesc* texture,
             const ArgbColor* color, const SpanBounds* bounds) {
    Step step{};
    if constexpr (requires { step.texture; }) {
        step.texture = texture;
        step.color = color;
    }
    Walk(vertices, bits, pitch, color, *bounds, step);
}

template <int Block>
using FormatOf =
    std::conditional_t<Block == 0, Px8888,
                       std::conditional_t<Block == 1, Px888, std::conditional_t<Block == 2, Px565, Px555>>>;

template <int Index>
constexpr TriangleRoutine Pick() {
    constexpr int block = Index >> 5;
    constexpr int entry = Index & 31;
    constexpr bool linear = entry & kFeatureLinear;
    constexpr bool byColor = entry & kFeatureColor;
    constexpr bool byVertex = entry & kFeatureVertexColor;
    constexpr bool blend = entry & kFeatureBlend;
    constexpr bool textured = entry & kFeatureTexture;
    using Px = FormatOf<block>;
    if constexpr (!textured) {
        if constexpr (!byVertex) {
            return &DrawNothing;
        } else {
            return &Routine<GouraudStep<Px, byColor>>;
        }
    } else if constexpr (block == 1 && !byColor && !byVertex && !blend) {
        // Plain texel copies never read the destination and always store 0xFF in the top byte,
        // so the 32-bit ARGB routines serve 32-bit RGB unchanged.
        return &Routine<TexturedStep<Px8888, linear, false, false, false>>;
    } else {
        return &Routine<TexturedStep<Px, linear, byColor, byVertex, blend>>;
    }
}

template <int... I>
constexpr std::array<TriangleRoutine, kRoutineCount> MakeRoutines(std::integer_sequence<int, I...>) {
    return {Pick<I>()...};
}

constexpr std::array<TriangleRoutine, kRoutineCount> kRoutines =
    MakeRoutines(std::make_integer_sequence<int, kRoutineCount>{});

// The routines of the additive (Mode kAdditive) and multiplicative tables: the same index as the
// normal table; the blend bit changes nothing here, since the source alpha always takes part.
template <BlendMode Mode, int Index>
constexpr TriangleRoutine PickMode() {
    constexpr int block = Index >> 5;
    constexpr int entry = Index & 31;
    constexpr bool linear = entry & kFeatureLinear;
    constexpr bool byVertex = entry & kFeatureVertexColor;
    constexpr bool textured = entry & kFeatureTexture;
    using Px = FormatOf<block>;
    if constexpr (!textured && !byVertex) {
        return &DrawNothing;
    } else {
        return &Routine<ModeStep<Px, Mode, linear && textured, textured, byVertex>>;
    }
}

template <BlendMode Mode, int... I>
constexpr std::array<TriangleRoutine, kRoutineCount> MakeModeRoutines(std::integer_sequence<int, I...>) {
    return {PickMode<Mode, I>()...};
}

constexpr std::array<TriangleRoutine, kRoutineCount> kAdditiveRoutines =
    MakeModeRoutines<BlendMode::kAdditive>(std::make_integer_sequence<int, kRoutineCount>{});
constexpr std::array<TriangleRoutine, kRoutineCount> kMultiplyRoutines =
    MakeModeRoutines<BlendMode::kMultiply>(std::make_integer_sequence<int, kRoutineCount>{});

}  // namespace

TriangleRoutine RoutineFor(int32_t index) {
    return index >= 0 && index < kRoutineCount ? kRoutines[index] : nullptr;
}

TriangleRoutine ModeRoutineFor(int32_t drawMode, int32_t index) {
    if (index < 0 || index >= kRoutineCount)
        return nullptr;
    switch (drawMode) {
        case kDrawModeAdditive:
            return kAdditiveRoutines[index];
        case kDrawModeMultiply:
            return kMultiplyRoutines[index];
        default:
            return nullptr;
    }
}

}  // namespace swtri
