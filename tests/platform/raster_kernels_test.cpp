// The rasteriser's pixel kernels: each variant (SSE2, and AVX2 where the processor has it) against
// the exact 8-bit formulas, pixel by pixel, over runs of every length up to a few registers, and
// never writing past the run.
#include "platform/d3d9/raster/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::raster::detail::Kernels;

// Multiplies two pixels channel by channel, with 255 standing for one. Adding half the divisor
// before dividing rounds to nearest: 128 by 255 gives x = 32640, then 65535 / 510 = 128.
std::uint32_t product(std::uint32_t a, std::uint32_t b) {
    std::uint32_t r = 0;
    for (int c = 0; c < 32; c += 8) {
        const std::uint32_t x = ((a >> c) & 0xFF) * ((b >> c) & 0xFF);
        r |= ((x * 2 + 255) / 510) << c;  // round(x / 255), halves up
    }
    return r;
}

// Blends a source that is not premultiplied over a destination. The alpha channel goes through the
// same formula as the colours, so 128 over 128 gives (128 * 128 + 128 * 127) / 255 = 128;
// alpha_max replaces that with the larger of the two alphas. The weights add up to 255, so no
// clamp is needed.
std::uint32_t over(std::uint32_t s, std::uint32_t d, bool alpha_max) {
    const std::uint32_t a = s >> 24;
    std::uint32_t r = 0;
    for (int c = 0; c < 32; c += 8) {
        const std::uint32_t x = ((s >> c) & 0xFF) * a + ((d >> c) & 0xFF) * (255 - a);
        r |= ((x * 2 + 255) / 510) << c;
    }
    if (alpha_max)
        r = (r & 0x00FFFFFF) | (std::max(s >> 24, d >> 24) << 24);
    return r;
}

// The source by its alpha onto the whole destination, as the general blend computes it.
std::uint32_t add(std::uint32_t s, std::uint32_t d, bool alpha_max) {
    const std::uint32_t a = s >> 24;
    std::uint32_t r = 0;
    for (int c = 0; c < 32; c += 8) {
        const std::uint32_t x = ((s >> c) & 0xFF) * a + ((d >> c) & 0xFF) * 255;
        // The destination keeps its full weight here, so the sum can pass 255 and must be clamped
        // before the shift, or it would spill into the next channel. Source 255 at alpha 128 onto
        // 200 gives 32640 + 51000 = 83640, which rounds to 328 and becomes 255.
        r |= std::min<std::uint32_t>(255, (x + 127) / 255) << c;
    }
    if (alpha_max)
        r = (r & 0x00FFFFFF) | (std::max(s >> 24, d >> 24) << 24);
    return r;
}

// Pixels whose alphas come in runs of 0, of 255 and of anything, so that the kernels' shortcuts
// for wholly transparent and wholly opaque registers are taken as well as their full forms.
std::vector<std::uint32_t> pixels(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Eight pixels fill one AVX2 register or two SSE2 ones: indices 0 to 7 are transparent, 8
        // to 15 opaque, 16 to 23 mixed, and then the cycle repeats.
        const std::uint32_t run = (i / 8) % 3;
        const std::uint32_t alpha = run == 0 ? 0 : run == 1 ? 255 : (seed >> 24);
        p[i] = (alpha << 24) | ((seed >> 4) & 0xFFFFFF);
    }
    return p;
}

struct Variant {
    std::string name;
    const Kernels* kernels;
};

std::vector<Variant> variants() {
    std::vector<Variant> v{{"sse2", &platform::raster::detail::sse2_kernels()}};
    if (const Kernels* wide = platform::raster::detail::avx2_kernels())
        v.push_back({"avx2", wide});
    return v;
}

constexpr std::uint32_t kGuard = 0xDEADBEEF;
// Opaque white must leave a modulated pixel as it was, and white with zero alpha must leave the
// destination of a modulate-over as it was; the others give products that need rounding.
constexpr std::uint32_t kColours[] = {0xFFFFFFFF, 0x80FF4020, 0xFF7F0001, 0x00FFFFFF, 0x01020304};

TEST(RasterKernels, EveryVariantComputesTheExactFormulas) {
    for (const Variant& v : variants()) {
        // 37 is four registers of eight pixels and five over, or nine of four and one over, so
        // whole registers and left-over pixels both occur. At 0 only the guard is compared.
        for (int count = 0; count <= 37; ++count) {
            const auto a = pixels(count, 7u + count), b = pixels(count, 99u + count);
            const auto d0 = pixels(count + 1, 1234u + count);  // one guard pixel after the run
            auto with_guard = [&](std::vector<std::uint32_t> p) {
                p.resize(count + 1);
                p[count] = kGuard;
                return p;
            };
            struct Case {
                const char* kernel;
                std::uint32_t colour;
                std::vector<std::uint32_t> got, want;
            };
            std::vector<Case> cases;
            {
                Case c{"modulate", 0, with_guard({}), with_guard({})};
                v.kernels->modulate(a.data(), b.data(), count, c.got.data());
                for (int i = 0; i < count; ++i)
                    c.want[i] = product(a[i], b[i]);
                cases.push_back(c);
            }
            for (const std::uint32_t colour : kColours) {
                Case by{"modulate_by", colour, with_guard({}), with_guard({})};
                v.kernels->modulate_by(a.data(), colour, count, by.got.data());
                for (int i = 0; i < count; ++i)
                    by.want[i] = product(a[i], colour);
                cases.push_back(by);
                for (const bool alpha_max : {false, true}) {
                    // These kernels blend into the buffer they read the destination from, so got
                    // has to start as a copy of d0, while the formulas below read the untouched
                    // d0.
                    Case mo{alpha_max ? "modulate_over_max" : "modulate_over", colour, with_guard(d0),
                            with_guard(d0)};
                    (alpha_max ? v.kernels->modulate_over_max : v.kernels->modulate_over)(
                        a.data(), colour, count, mo.got.data());
                    // The product is rounded to 8 bits before the blend; rounding once at the end
                    // could give other values.
                    for (int i = 0; i < count; ++i)
                        mo.want[i] = over(product(a[i], colour), d0[i], alpha_max);
                    cases.push_back(mo);
                }
            }
            for (const bool alpha_max : {false, true}) {
                Case o{alpha_max ? "over_max" : "over", 0, with_guard(d0), with_guard(d0)};
                (alpha_max ? v.kernels->over_max : v.kernels->over)(a.data(), count, o.got.data());
                for (int i = 0; i < count; ++i)
                    o.want[i] = over(a[i], d0[i], alpha_max);
                cases.push_back(o);
                Case ad{alpha_max ? "add_max" : "add", 0, with_guard(d0), with_guard(d0)};
                (alpha_max ? v.kernels->add_max : v.kernels->add)(a.data(), count, ad.got.data());
                for (int i = 0; i < count; ++i)
                    ad.want[i] = add(a[i], d0[i], alpha_max);
                cases.push_back(ad);
            }
            for (const Case& c : cases) {
                // Goes up to count itself, so that the guard is compared too.
                for (int i = 0; i <= count; ++i) {
                    ASSERT_EQ(c.got[i], c.want[i])
                        << v.name << " " << c.kernel << " colour " << std::hex << c.colour << std::dec
                        << " count " << count << " pixel " << i;
                }
            }
        }
    }
}

}  // namespace
