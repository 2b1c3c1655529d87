// The software drawing slots of MemoryImage that work on its bits directly: fills, lines,
// coverage spans and the plain and mirrored blits in normal and additive draw mode. Every slot
// cuts what it writes to the image and what it reads to the source, whatever its caller passed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/graphics/BlitInternal.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

namespace detail {

OverTables::OverTables() {
    for (uint32_t s = 0; s < 256; ++s) {
        for (uint32_t dA = 0; dA < 256; ++dA) {
            const uint32_t A = dA + (255 - dA) * s / 255;
            mAlpha[s][dA] = static_cast<uint8_t>(A);
            mWeight[s][dA] = static_cast<uint8_t>(A == 0 ? 0 : s * 255 / A);
        }
    }
}

const OverTables& GetOverTables() {
    static const OverTables tables;
    return tables;
}

MemoryImage* ResolveBlitSource(Image* src, Rect& srcRect) {
    if (src == nullptr)
        return nullptr;
    src->mDrawn = true;
    int ox = 0, oy = 0;
    Image* holder = src->ResolveView(ox, oy);
    srcRect.mX += ox;
    srcRect.mY += oy;
    holder->mDrawn = true;
    return dynamic_cast<MemoryImage*>(holder);
}

SourceRows::SourceRows(MemoryImage* image) : mWidth(image->GetWidth()) {
    if (image->mBits == nullptr && image->mColorTable != nullptr && image->mColorIndices != nullptr) {
        mPalette = image->mColorTable;
        mIndices = image->mColorIndices;
    } else {
        mBits = image->GetBits();
    }
}

const uint32_t* SourceRows::Row(int x, int y, int w) {
    const size_t start = static_cast<size_t>(y) * mWidth + x;
    if (mBits != nullptr)
        return mBits + start;
    mScratch.resize(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i)
        mScratch[i] = mPalette[mIndices[start + i]];
    return mScratch.data();
}

}  // namespace detail

namespace {

using detail::Over;
using detail::OverPixel;

uint32_t* PixelAt(uint32_t* bits, int width, int x, int y) {
    return bits + static_cast<size_t>(y) * width + x;
}

// The destination rectangle of a blit at (x, y) of the source rectangle, cut to the destination
// image and to the source image. srcRect comes back matching the cut destination; mirrored, a
// cut at one side of the destination removes the other side of the source.
bool CutBlit(int destWidth, int destHeight, const MemoryImage& source, int& x, int& y, Rect& srcRect,
             bool mirror) {
    // Cut the source rectangle to the source image, moving the destination with it.
    const Rect srcCut = srcRect.Intersection(Rect(0, 0, source.GetWidth(), source.GetHeight()));
    if (!srcCut.HasArea())
        return false;
    const int64_t leftCut = static_cast<int64_t>(srcCut.mX) - srcRect.mX;
    const int64_t rightCut = srcRect.Right() - srcCut.Right();
    int64_t dx = static_cast<int64_t>(x) + (mirror ? rightCut : leftCut);
    int64_t dy = static_cast<int64_t>(y) + (srcCut.mY - srcRect.mY);
    srcRect = srcCut;
    // Cut the destination to the image.
    const int64_t left = std::max<int64_t>(dx, 0), top = std::max<int64_t>(dy, 0);
    const int64_t right = std::min<int64_t>(dx + srcRect.mWidth, destWidth);
    const int64_t bottom = std::min<int64_t>(dy + srcRect.mHeight, destHeight);
    if (right <= left || bottom <= top)
        return false;
    const int cutLeft = static_cast<int>(left - dx), cutRight = static_cast<int>(dx + srcRect.mWidth - right);
    srcRect.mX += mirror ? cutRight : cutLeft;
    srcRect.mY += static_cast<int>(top - dy);
    srcRect.mWidth = static_cast<int>(right - left);
    srcRect.mHeight = static_cast<int>(bottom - top);
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    return true;
}

void PutLinePixel(uint32_t* bits, int width, int height, int x, int y, const Color& color, int drawMode) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint32_t& d = *PixelAt(bits, width, x, y);
    const uint32_t a = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    const uint32_t c[3] = {static_cast<uint32_t>(color.mRed) & 0xFF,
                           static_cast<uint32_t>(color.mGreen) & 0xFF,
                           static_cast<uint32_t>(color.mBlue) & 0xFF};
    const uint32_t dc[3] = {(d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF};
    uint32_t out[3];
    if (drawMode == 0) {
        for (int i = 0; i < 3; ++i) {
            if (a == 255) {
                out[i] = (c[i] * 255 + 127) / 256;
            } else {
                const uint32_t p = ((a * c[i] + 128) / 256 * 255 + 127) / 256;
                out[i] = p + (dc[i] * (256 - a) + 127) / 256;
            }
        }
    } else if (drawMode == 1) {
        const uint8_t* t = GetSaturationTable();
        for (int i = 0; i < 3; ++i)
            out[i] = t[dc[i] + c[i] * a / 255];
    } else {
        return;
    }
    d = 0xFF000000u | (std::min<uint32_t>(out[0], 255) << 16) | (std::min<uint32_t>(out[1], 255) << 8) |
        std::min<uint32_t>(out[2], 255);
}

}  // namespace

// ---- Fills --------------------------------------------------------------------------------------

namespace {

// The over rule of a translucent fill colour (alpha 1-254) four pixels at a time while all four
// are opaque, where its numbers are the same for every pixel: each channel
// (C x w + D x (256 - w)) >> 8, split so that 16-bit lanes hold it exactly:
// C x w = Kh x 256 + Kl, and (Kh x 256 + Kl + D x iw) >> 8 = Kh + ((Kl + D x iw) >> 8), where
// Kl + D x iw < 2^16 (iw is at most 255). Answers how many pixels from the start it did; the
// caller does the rest with Over.
int FillOverOpaque4(uint32_t* p, int count, uint32_t cr, uint32_t cg, uint32_t cb, uint32_t a) {
#if defined(__SSE2__)
    const detail::OverTables& tables = detail::GetOverTables();
    const uint32_t w = tables.mWeight[a][255];
    const uint32_t alpha = tables.mAlpha[a][255];
    const uint32_t iw = 256 - w;
    if (iw > 255)
        return 0;
    const short kb = static_cast<short>(cb * w), kg = static_cast<short>(cg * w),
                kr = static_cast<short>(cr * w);
    auto low = [](short k) { return static_cast<short>(k & 0xFF); };
    auto high = [](short k) { return static_cast<short>((static_cast<unsigned short>(k) >> 8) & 0xFF); };
    const __m128i kl = _mm_setr_epi16(low(kb), low(kg), low(kr), 0, low(kb), low(kg), low(kr), 0);
    const __m128i kh = _mm_setr_epi16(high(kb), high(kg), high(kr), 0, high(kb), high(kg), high(kr), 0);
    const __m128i weight = _mm_set1_epi16(static_cast<short>(iw));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i result_alpha = _mm_set1_epi32(static_cast<int>(alpha << 24));
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, opaque), opaque)) != 0xFFFF)
            return x;
        auto half = [&](__m128i d16) {
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d16, weight), kl);
            return _mm_add_epi16(_mm_srli_epi16(sum, 8), kh);
        };
        const __m128i rgb =
            _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x),
                         _mm_or_si128(_mm_andnot_si128(opaque, rgb), result_alpha));
    }
    return x;
#else
    (void)p, (void)count, (void)cr, (void)cg, (void)cb, (void)a;
    return 0;
#endif
}

}  // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, int drawMode) {
    (void)drawMode;  // additive fills blend like normal ones
    const Rect r = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    if (!r.HasArea())
        return;
    uint32_t* bits = GetBits();
    const uint32_t packed = color.ToUInt();
    const uint32_t a = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    if (a == 255) {
        for (int y = r.mY; y < r.mY + r.mHeight; ++y)
            std::fill_n(PixelAt(bits, mWidth, r.mX, y), r.mWidth, packed);
    } else if (a != 0) {
        const uint32_t cr = (packed >> 16) & 0xFF, cg = (packed >> 8) & 0xFF, cb = packed & 0xFF;
        for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
            uint32_t* p = PixelAt(bits, mWidth, r.mX, y);
            const int done = FillOverOpaque4(p, r.mWidth, cr, cg, cb, a);
            for (int x = done; x < r.mWidth; ++x)
                p[x] = Over(p[x], cr, cg, cb, a);
        }
    }
    BitsChanged();
}

void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                        const uint8_t* coverage, int mapX, int mapY, int mapStride) {
    if (spans == nullptr || coverage == nullptr || count <= 0)
        return;
    uint32_t* bits = GetBits();
    const uint32_t packed = color.ToUInt();
    const uint32_t a = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    const uint32_t cr = (packed >> 16) & 0xFF, cg = (packed >> 8) & 0xFF, cb = packed & 0xFF;
    for (int k = 0; k < count; ++k) {
        const Span& s = spans[k];
        if (s.mY < 0 || s.mY >= mHeight)
            continue;
        const int from = std::max(s.mX, 0);
        const int to = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s.mX) + s.mWidth, mWidth));
        const uint8_t* mapRow = coverage + static_cast<ptrdiff_t>(s.mY - mapY) * mapStride;
        uint32_t* row = PixelAt(bits, mWidth, 0, s.mY);
        for (int x = from; x < to; ++x) {
            const uint32_t effective = a * (mapRow[x - mapX] + 1u) / 256;
            if (effective != 0)
                row[x] = Over(row[x], cr, cg, cb, effective);
        }
    }
    BitsChanged();
}

// ---- Lines --------------------------------------------------------------------------------------

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) {
    if (x1 == x2) {
        const double lo = std::min(y1, y2), hi = std::max(y1, y2);
        FillRect(Rect(static_cast<int>(x1), static_cast<int>(lo), 1,
                      static_cast<int>(hi) - static_cast<int>(lo) + 1),
                 color, drawMode);
        return;
    }
    if (y1 == y2) {
        const double lo = std::min(x1, x2), hi = std::max(x1, x2);
        FillRect(Rect(static_cast<int>(lo), static_cast<int>(y1),
                      static_cast<int>(hi) - static_cast<int>(lo) + 1, 1),
                 color, drawMode);
        return;
    }
    if (drawMode != 0 && drawMode != 1)
        return;
    uint32_t* bits = GetBits();
    int xa = static_cast<int>(x1), ya = static_cast<int>(y1);
    const int xb = static_cast<int>(x2), yb = static_cast<int>(y2);
    const int dx = std::abs(xb - xa), dy = std::abs(yb - ya);
    const int sx = xb >= xa ? 1 : -1, sy = yb >= ya ? 1 : -1;
    const int minX = std::min(xa, xb), maxX = std::max(xa, xb), minY = std::min(ya, yb),
              maxY = std::max(ya, yb);
    if (dx >= dy) {
        int err = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            if (ya < minY || ya > maxY)
                break;
            PutLinePixel(bits, mWidth, mHeight, xa, ya, color, drawMode);
            if (err > 0) {
                ya += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            xa += sx;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i <= dy; ++i) {
            if (xa < minX || xa > maxX)
                break;
            PutLinePixel(bits, mWidth, mHeight, xa, ya, color, drawMode);
            if (err > 0) {
                xa += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
            ya += sy;
        }
    }
    BitsChanged();
}

void MemoryImage::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) {
    if (x1 == x2 || y1 == y2) {
        DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    if (drawMode != 0)
        return;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    uint32_t* bits = GetBits();
    const uint32_t packed = color.ToUInt();
    const uint32_t a = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    const uint32_t cr = (packed >> 16) & 0xFF, cg = (packed >> 8) & 0xFF, cb = packed & 0xFF;
    const auto plot = [&](int x, int y, uint32_t coverage) {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return;
        const uint32_t effective = a == 255 ? coverage : (a + 1) * coverage / 256;
        if (effective == 0)
            return;
        uint32_t& d = *PixelAt(bits, mWidth, x, y);
        d = Over(d, cr, cg, cb, effective);
    };
    int x = static_cast<int>(x1), y = static_cast<int>(y1);
    const int xb = static_cast<int>(x2), yb = static_cast<int>(y2);
    const int dx = xb - x, dy = yb - y;
    const int step = dx >= 0 ? 1 : -1;
    uint32_t e =
        static_cast<uint32_t>(std::fabs(y1 - std::trunc(y1)) * std::fabs(x1 - std::trunc(x1)) * 65536.0);
    e = std::min<uint32_t>(e, 0xFFFF);
    plot(x, y, 255 - (e >> 8));
    if (std::abs(dx) < dy) {
        const uint32_t inc = static_cast<uint32_t>(static_cast<double>(std::abs(dx)) / dy * 65536.0);
        for (int i = 0; i < dy - 1; ++i) {
            e += inc;
            if (e > 0xFFFF) {
                x += step;
                e &= 0xFFFF;
            }
            ++y;
            plot(x, y, 255 - (e >> 8));
            plot(x + step, y, e >> 8);
        }
    } else {
        const uint32_t inc =
            dx == 0 ? 0 : static_cast<uint32_t>(static_cast<double>(dy) / std::abs(dx) * 65536.0);
        for (int i = 0; i < std::abs(dx) - 1; ++i) {
            e += inc;
            if (e > 0xFFFF) {
                ++y;
                e &= 0xFFFF;
            }
            x += step;
            plot(x, y, 255 - (e >> 8));
            plot(x, y + 1, e >> 8);
        }
    }
    plot(xb, yb, 255 - (e >> 8));
    BitsChanged();
}

// ---- Blits --------------------------------------------------------------------------------------

namespace {

// A translucent source pixel p over an opaque destination pixel d: S x a / 256 + D x (256 - a) /
// 256 per channel, alpha 255.
inline uint32_t BlendOntoOpaque(uint32_t d, uint32_t p) {
    const uint32_t a = p >> 24, ia = 256 - a;
    const uint32_t r = (((p >> 16) & 0xFF) * a >> 8) + (((d >> 16) & 0xFF) * ia >> 8);
    const uint32_t g = (((p >> 8) & 0xFF) * a >> 8) + (((d >> 8) & 0xFF) * ia >> 8);
    const uint32_t b = ((p & 0xFF) * a >> 8) + ((d & 0xFF) * ia >> 8);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

#if defined(__SSE2__)
// Groups of four source pixels over four destination pixels, alpha 255: channels(p16, d16) makes
// the result's 16-bit channels from those of two pixels of each. A group for which take(p, d) is
// false ends the run. Answers how many pixels it did.
template <class Take, class Channels>
int OntoOpaque4(uint32_t* out, const uint32_t* src, int count, Take take, Channels channels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
        if (!take(p, d))
            break;
        const __m128i lo = channels(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = channels(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    return k;
}
#endif

// The same for groups of four pixels (every source alpha in 1-254); answers how many pixels it did.
inline int BlendOntoOpaque4(uint32_t* out, const uint32_t* src, int count) {
#if defined(__SSE2__)
    return OntoOpaque4(
        out, src, count, [](__m128i, __m128i) { return true; },
        [](__m128i p16, __m128i d16) {
            // Alpha of each pixel in all four of its lanes, times 256; 256 - alpha likewise (as
            // 65536 - 256 a, which wraps to the right 16-bit value). The high half of each product
            // is the product shifted down by 8.
            const __m128i a = _mm_slli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, 0xFF), 0xFF), 8);
            const __m128i ia = _mm_sub_epi16(_mm_setzero_si128(), a);
            return _mm_add_epi16(_mm_mulhi_epu16(p16, a), _mm_mulhi_epu16(d16, ia));
        });
#else
    (void)out, (void)src, (void)count;
    return 0;
#endif
}

// Opaque source pixels over opaque destination pixels as the over rule composites them (s = 255 and
// dA = 255 give A = 255 and w = 255): S x 255 / 256 + D / 256 per channel, alpha 255. Groups of
// four, as long as all eight pixels of a group are opaque; answers how many pixels it did.
inline int OpaqueOverOpaque4(uint32_t* out, const uint32_t* src, int count) {
#if defined(__SSE2__)
    return OntoOpaque4(
        out, src, count,
        [](__m128i p, __m128i d) {
            const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
            const __m128i alphas = _mm_and_si128(_mm_and_si128(p, d), opaque);
            return _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xFFFF;
        },
        [](__m128i p16, __m128i d16) {
            // S x 255 + D is at most 65280: it fits the 16-bit lanes.
            return _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(p16, 8), p16), d16), 8);
        });
#else
    (void)out, (void)src, (void)count;
    return 0;
#endif
}

// Draw mode 0.
void BlitNormal(MemoryImage& dest, MemoryImage& source, int x, int y, const Rect& s, const Color& color,
                bool mirror) {
    uint32_t* bits = dest.GetBits();
    const int width = dest.GetWidth();
    detail::SourceRows rows(&source);
    const bool white = color.IsWhite();
    const auto column = [&](int i) { return mirror ? x + s.mWidth - 1 - i : x + i; };
    if (dest.mHasAlpha || dest.mHasTrans || !white) {
        const uint32_t ca = static_cast<uint32_t>(color.mAlpha) & 0xFF;
        const uint32_t kr = static_cast<uint32_t>(color.mRed) & 0xFF,
                       kg = static_cast<uint32_t>(color.mGreen) & 0xFF,
                       kb = static_cast<uint32_t>(color.mBlue) & 0xFF;
        for (int row = 0; row < s.mHeight; ++row) {
            const uint32_t* src = rows.Row(s.mX, s.mY + row, s.mWidth);
            uint32_t* out = PixelAt(bits, width, 0, y + row);
            for (int i = 0; i < s.mWidth; ++i) {
                if (white && !mirror && i % 4 == 0) {
                    // A destination that may hold translucent pixels is often opaque where an
                    // opaque picture (a captured screen) is drawn over it.
                    i += OpaqueOverOpaque4(out + x + i, src + i, s.mWidth - i);
                    if (i == s.mWidth)
                        break;
                }
                const uint32_t p = src[i];
                uint32_t& d = out[column(i)];
                if (white) {
                    const uint32_t sa = p >> 24;
                    if (sa != 0)
                        d = OverPixel(d, p, sa);
                    continue;
                }
                const uint32_t eff = (p >> 24) * ca / 255;
                if (eff == 0)
                    continue;
                d = Over(d, ((p >> 16) & 0xFF) * kr / 256, ((p >> 8) & 0xFF) * kg / 256,
                         (p & 0xFF) * kb / 256, eff);
            }
        }
        return;
    }
    // An opaque destination and no modulation. A source without alpha or transparency is copied
    // row by row; otherwise the source's run-length alpha map drives the copy.
    source.AnalyzeAlpha();
    if (!source.mHasAlpha && !source.mHasTrans && !mirror) {
        for (int row = 0; row < s.mHeight; ++row) {
            const uint32_t* src = rows.Row(s.mX, s.mY + row, s.mWidth);
            std::memcpy(PixelAt(bits, width, x, y + row), src, static_cast<size_t>(s.mWidth) * 4);
        }
        return;
    }
    const uint8_t* runs = source.GetRLAlphaData();
    const int srcWidth = source.GetWidth();
    for (int row = 0; row < s.mHeight; ++row) {
        const uint32_t* src = rows.Row(s.mX, s.mY + row, s.mWidth);
        const uint8_t* runRow = runs + static_cast<size_t>(s.mY + row) * srcWidth + s.mX;
        uint32_t* out = PixelAt(bits, width, 0, y + row);
        int i = 0;
        while (i < s.mWidth) {
            const uint32_t sa = src[i] >> 24;
            const int run = std::max(std::min<int>(runRow[i], s.mWidth - i), 1);
            if (sa == 255) {
                if (mirror) {
                    for (int k = 0; k < run; ++k)
                        out[column(i + k)] = src[i + k];
                } else {
                    std::memcpy(out + x + i, src + i, static_cast<size_t>(run) * 4);
                }
            } else if (sa != 0) {
                int k = 0;
                if (!mirror)
                    k = BlendOntoOpaque4(out + x + i, src + i, run);
                for (; k < run; ++k) {
                    uint32_t& d = out[column(i + k)];
                    d = BlendOntoOpaque(d, src[i + k]);
                }
            }
            i += run;
        }
    }
}

// Draw mode 1.
void BlitAdditive(MemoryImage& dest, MemoryImage& source, int x, int y, const Rect& s, const Color& color,
                  bool mirror) {
    uint32_t* bits = dest.GetBits();
    const int width = dest.GetWidth();
    detail::SourceRows rows(&source);
    source.AnalyzeAlpha();
    const bool sourceAlpha = source.mHasAlpha;
    const bool white = color.IsWhite();
    const uint8_t* t = GetSaturationTable();
    const uint32_t ca = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    const uint32_t k[3] = {ca * (static_cast<uint32_t>(color.mRed) & 0xFF) / 255,
                           ca * (static_cast<uint32_t>(color.mGreen) & 0xFF) / 255,
                           ca * (static_cast<uint32_t>(color.mBlue) & 0xFF) / 255};
    for (int row = 0; row < s.mHeight; ++row) {
        const uint32_t* src = rows.Row(s.mX, s.mY + row, s.mWidth);
        uint32_t* out = PixelAt(bits, width, 0, y + row);
        for (int i = 0; i < s.mWidth; ++i) {
            const uint32_t p = src[i];
            const uint32_t sa = p >> 24;
            uint32_t& d = out[mirror ? x + s.mWidth - 1 - i : x + i];
            uint32_t result = d & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const uint32_t S = (p >> shift) & 0xFF;
                const uint32_t D = (d >> shift) & 0xFF;
                uint32_t add;
                if (white)
                    add = sourceAlpha ? S * sa / 256 : S;
                else
                    add = sourceAlpha ? S * k[c] * sa / 65536 : S * k[c] / 256;
                result |= static_cast<uint32_t>(t[D + add]) << shift;
            }
            d = result;
        }
    }
}

void Blit(MemoryImage& dest, Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode,
          bool mirror) {
    if (drawMode != 0 && drawMode != 1)
        return;
    Rect s = srcRect;
    MemoryImage* source = detail::ResolveBlitSource(src, s);
    if (source == nullptr)
        return;
    if (!CutBlit(dest.GetWidth(), dest.GetHeight(), *source, x, y, s, mirror))
        return;
    if (source == &dest) {
        // Reading and writing one buffer: blit from a copy of the source rectangle.
        MemoryImage copy(nullptr);
        std::vector<uint32_t> pixels(static_cast<size_t>(s.mWidth) * s.mHeight);
        detail::SourceRows rows(source);
        for (int r = 0; r < s.mHeight; ++r) {
            const uint32_t* row = rows.Row(s.mX, s.mY + r, s.mWidth);
            std::copy(row, row + s.mWidth, pixels.begin() + static_cast<ptrdiff_t>(r) * s.mWidth);
        }
        copy.SetBits(pixels.data(), s.mWidth, s.mHeight, true);
        const Rect whole(0, 0, s.mWidth, s.mHeight);
        if (drawMode == 0)
            BlitNormal(dest, copy, x, y, whole, color, mirror);
        else
            BlitAdditive(dest, copy, x, y, whole, color, mirror);
    } else if (drawMode == 0) {
        BlitNormal(dest, *source, x, y, s, color, mirror);
    } else {
        BlitAdditive(dest, *source, x, y, s, color, mirror);
    }
    dest.BitsChanged();
}

}  // namespace

void MemoryImage::Blt(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) {
    Blit(*this, src, x, y, srcRect, color, drawMode, false);
}

void MemoryImage::BltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) {
    Blit(*this, src, x, y, srcRect, color, drawMode, true);
}

}  // namespace Lark
