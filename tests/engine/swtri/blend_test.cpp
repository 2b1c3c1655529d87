// The translucent write into 32-bit ARGB without divisions: the shift over opaque destinations,
// the reciprocal table and the four-pixel form must give exactly what the blend's defining
// division gives, for every destination alpha, every write alpha and a spread of channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/swtri/SwTriBlend.h"
#include "swtri_fixture.h"

namespace swtri_test {
namespace {

using swtri::BlendArgb;

// The blend as defined: three truncating divisions by the result alpha plus one.
uint32_t DividingBlend(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t da = d >> 24;
    const uint32_t k = 256 - w;
    const uint32_t g = 256 - (((256 - da) * k) >> 8);
    if (g == 0)
        return 0;
    auto mix = [&](int shift) {
        const uint32_t q = (((((d >> shift) & 0xFF) * da) >> 8) * k + ((s >> shift) & 0xFF) * 256) / g;
        return std::min<uint32_t>(q, 255);
    };
    return ((g - 1) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

// Channel values at and around the ends and the middle, and some between.
constexpr uint8_t kChannels[] = {0, 1, 2, 7, 63, 64, 127, 128, 129, 200, 238, 239, 240, 253, 254, 255};

// Every (destination alpha, write alpha) pair with destination and source channels from the
// table, each channel of a pixel holding a different value; `check` gets d, s, w.
// `stride` thins the channel combinations out.
template <class Check>
void ForEveryAlphaPair(int stride, Check&& check) {
    constexpr int n = sizeof(kChannels);
    for (uint32_t da = 0; da < 256; ++da) {
        for (uint32_t w = 0; w < 240; ++w) {
            for (int i = 0; i < n; i += stride) {
                for (int j = 0; j < n; j += 2 * stride) {
                    const uint32_t d = (da << 24) | (uint32_t(kChannels[i]) << 16) |
                                       (uint32_t(kChannels[(i + 5) % n]) << 8) | kChannels[(i + 11) % n];
                    // The top byte of the source is not part of it.
                    const uint32_t s = (uint32_t(kChannels[(j + i) % n]) << 24) |
                                       (uint32_t(kChannels[j]) << 16) |
                                       (uint32_t(kChannels[(j + 3) % n]) << 8) | kChannels[(j + 9) % n];
                    check(d, s, w);
                }
            }
        }
    }
}

TEST(ArgbBlend, QuotientOfEveryNumeratorAndResultAlphaMatchesDivision) {
    // The reciprocal route over the whole range the blend can produce: numerators below 2^17,
    // g from 1 to 256, quotients limited to 255.
    for (uint32_t g = 1; g <= 256; ++g) {
        const uint32_t reciprocal = swtri::kBlendReciprocal[g];
        const uint32_t limit = 256 * g - 1;
        for (uint32_t n = 0; n < (1u << 17); ++n) {
            const uint32_t expected = std::min<uint32_t>(n / g, 255);
            const uint32_t got = (std::min(n, limit) * reciprocal) >> 24;
            if (got != expected) {
                FAIL() << "n " << n << " g " << g << ": " << got << " instead of " << expected;
            }
        }
    }
}

TEST(ArgbBlend, OnePixelMatchesDivisionForEveryAlphaPair) {
    int failures = 0;
    ForEveryAlphaPair(1, [&](uint32_t d, uint32_t s, uint32_t w) {
        const uint32_t expected = DividingBlend(d, s, w);
        const uint32_t got = BlendArgb(d, s, w);
        if (got != expected && ++failures <= 5) {
            ADD_FAILURE() << std::hex << "d " << d << " s " << s << " w " << std::dec << w << ": " << std::hex
                          << got << " instead of " << expected;
        }
    });
    EXPECT_EQ(failures, 0);
}

TEST(ArgbBlend, WorkedValues) {
    struct Case {
        const char* name;
        uint32_t d, s, w, expected;
    } const cases[] = {
        // Point-sampled texel (128, 200, 100, 50): the source is weighted by w before the write.
        {"half over opaque black", 0xFF000000, 0x00643219, 128, 0xFF643219},
        {"half over transparent", 0x00000000, 0x00643219, 128, 0x7FC86432},
        {"half over opaque white", 0xFFFFFFFF, 0x00643219, 128, 0xFFE3B198},
        {"half over half white", 0x80FFFFFF, 0x00643219, 128, 0xBFDA9776},
        {"no weight over opaque", 0xFF808080, 0, 0, 0xFE7F7F7F},
        {"no weight over no alpha", 0x00090909, 0, 0, 0},
        {"quotient of 256 limited", 0x00000000, 0x003F3F3F, 63, 0x3EFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendArgb(c.d, c.s, c.w), c.expected) << c.name;
}

#if defined(__SSE2__)

uint32_t Lane(__m128i v, int i) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[i];
}

// Groups of four pixels: all four opaque (the shift form), or mixed with transparent and
// half-transparent destinations and zero write alphas (the division form), in every lane.
TEST(ArgbBlend, FourPixelsMatchDivisionLaneByLane) {
    std::vector<uint32_t> d, s, w;
    ForEveryAlphaPair(2, [&](uint32_t dp, uint32_t sp, uint32_t wp) {
        d.push_back(dp);
        s.push_back(sp);
        w.push_back(wp);
    });
    // Runs of opaque destinations with nonzero write alphas, so that whole groups take the
    // shift form; then the same pixels shuffled, so that groups mix the forms.
    std::mt19937 random(18);
    std::vector<size_t> order(d.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<size_t> opaque;
    for (size_t i = 0; i < d.size(); ++i) {
        if ((d[i] >> 24) == 255 && w[i] != 0)
            opaque.push_back(i);
    }
    std::shuffle(order.begin(), order.end(), random);
    int failures = 0;
    for (const std::vector<size_t>* indices : {&opaque, &order}) {
        for (size_t g = 0; g + 4 <= indices->size(); g += 4) {
            const size_t* i = indices->data() + g;
            const __m128i result =
                swtri::BlendArgb4(_mm_set_epi32(int(d[i[3]]), int(d[i[2]]), int(d[i[1]]), int(d[i[0]])),
                                  _mm_set_epi32(int(s[i[3]]), int(s[i[2]]), int(s[i[1]]), int(s[i[0]])),
                                  _mm_set_epi32(int(w[i[3]]), int(w[i[2]]), int(w[i[1]]), int(w[i[0]])));
            for (int lane = 0; lane < 4; ++lane) {
                const size_t k = i[lane];
                const uint32_t expected = DividingBlend(d[k], s[k], w[k]);
                if (Lane(result, lane) != expected && ++failures <= 5) {
                    ADD_FAILURE() << std::hex << "d " << d[k] << " s " << s[k] << " w " << std::dec << w[k]
                                  << " lane " << lane << ": " << std::hex << Lane(result, lane)
                                  << " instead of " << expected;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

#endif

// A w x h ARGB destination whose rectangle is drawn as two triangles of one table entry, the
// texture's texels stretched over it and a different vertex colour at every corner.
struct ArgbScene {
    static constexpr int32_t kW = 23, kH = 7;  // odd widths leave spans of every length

    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH);

    ArgbScene() {
        const uint32_t alphas[] = {255, 255, 0, 128, 255, 1, 254, 77};
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t i = uint32_t(y * kW + x);
                pixels[i] =
                    Argb(alphas[(3 * x + y) % 8], (i * 37) & 255, (i * 91) & 255, (i * 13 + 200) & 255);
            }
        }
    }

    void Draw(int entry, const TextureDesc& texture, const ArgbColor& color, const SpanBounds& bounds) {
        const int32_t u = 4 << 16, v = 4 << 16;
        const FixedVertex tl = At(0, 0, 0, 0, Argb(200, 255, 128, 64));
        const FixedVertex tr = At(kW, 0, u, 0, Argb(90, 30, 255, 200));
        const FixedVertex bl = At(0, kH, 0, v, Argb(255, 255, 255, 255));
        const FixedVertex br = At(kW, kH, u, v, Argb(20, 0, 60, 255));
        const FixedVertex triangles[2][3] = {{tl, tr, bl}, {tr, br, bl}};
        for (const auto& triangle : triangles) {
            RoutineTable[entry](triangle, pixels.data(), kW * 4, &texture, &color, &bounds);
        }
    }
    // The same draw one pixel at a time, rows top to bottom and pixels left to right: each call
    // may write only its own pixel, so no span is longer than one.
    void DrawPixelByPixel(int entry, const TextureDesc& texture, const ArgbColor& color) {
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x)
                Draw(entry, texture, color, SpanBounds{x, y, x + 1, y + 1});
        }
    }
};

// Texels of every kind the blended writes tell apart: skipped (alpha 8 or less), blended, and
// copied (240 or more).
Texture MixedTexture() {
    Texture texture(4, 4);
    const uint32_t alphas[] = {0, 8, 9, 60, 128, 200, 239, 240, 255, 255, 100, 16, 250, 33, 180, 5};
    for (uint32_t i = 0; i < 16; ++i)
        texture.texels[i] = Argb(alphas[i], (i * 53) & 255, (i * 29 + 7) & 255, 255 - i * 9);
    return texture;
}

TEST(ArgbBlend, SpansGiveWhatSinglePixelsGive) {
    EnsureTable();
    const Texture texture = MixedTexture();
    // The last colour lies outside what callers pass; spans must still match single pixels.
    const ArgbColor colors[] = {kWhite, {200, 250, 128, 90}, {30, 255, 255, 255}, {255, 300, 40, 255}};
    // The modulated and the blended members of the ARGB block.
    for (int entry = 18; entry < 32; ++entry) {
        for (const ArgbColor& color : colors) {
            ArgbScene spans, single;
            spans.Draw(entry, texture.desc(), color, SpanBounds{0, 0, ArgbScene::kW, ArgbScene::kH});
            single.DrawPixelByPixel(entry, texture.desc(), color);
            EXPECT_EQ(spans.pixels, single.pixels) << "entry " << entry << " colour alpha " << color.alpha;
        }
    }
}

// Unscaled rows (one texel per pixel, the texture 32 wide), each drawn as one span of a triangle
// wider than the destination: four texels side by side are read at once where all four lie
// inside the texture. The rows start at the texture's left edge, left of it (the column wraps)
// and right of it (the last rows run past the texel count, one of them with a group of four whose
// last texel is the first one past it).
TEST(ArgbBlend, UnscaledSpansGiveWhatSinglePixelsGive) {
    EnsureTable();
    constexpr int32_t kW = 32, kH = 4;  // powers of two: the steps are whole 16.16 texels
    Texture texture(kW, 3);
    const Texture mixed = MixedTexture();
    for (uint32_t i = 0; i < texture.texels.size(); ++i)
        texture.texels[i] = mixed.texels[i % 16] ^ (i * 0x010203u & 0xFFFFFF);
    const TextureDesc desc = texture.desc();
    auto draw = [&](std::vector<uint32_t>& pixels, int entry, int32_t u0, const SpanBounds& bounds) {
        const FixedVertex triangle[3] = {At(0, 0, u0, 0), At(4 * kW, 0, u0 + (4 * kW << 16), 0),
                                         At(0, kH, u0, kH << 16)};
        const ArgbColor color{255, 200, 128, 255};
        RoutineTable[entry](triangle, pixels.data(), kW * 4, &desc, &color, &bounds);
    };
    for (int entry : {18, 24, 26}) {
        for (int32_t u0 : {0, -(2 << 16), 1 << 16, 3 << 16}) {
            std::vector<uint32_t> spans(size_t(kW) * kH, Argb(255, 10, 20, 30)), single = spans;
            draw(spans, entry, u0, SpanBounds{0, 0, kW, kH});
            for (int32_t y = 0; y < kH; ++y) {
                for (int32_t x = 0; x < kW; ++x)
                    draw(single, entry, u0, SpanBounds{x, y, x + 1, y + 1});
            }
            EXPECT_EQ(spans, single) << "entry " << entry << " u0 " << u0;
        }
    }
}

TEST(ArgbBlend, TextureInsideTheDestinationIsReadAsEachPixelIsDrawn) {
    // The texels are the first 16 pixels of the destination's second row: pixels drawn earlier
    // in the walk change texels read later.
    EnsureTable();
    for (int entry : {24, 26, 29, 31}) {
        ArgbScene spans, single;
        auto texels = [](ArgbScene& scene) {
            return TextureDesc{scene.pixels.data() + ArgbScene::kW, 4, 16};
        };
        spans.Draw(entry, texels(spans), kWhite, SpanBounds{0, 0, ArgbScene::kW, ArgbScene::kH});
        single.DrawPixelByPixel(entry, texels(single), kWhite);
        EXPECT_EQ(spans.pixels, single.pixels) << "entry " << entry;
    }
}

}  // namespace
}  // namespace swtri_test
