// The transformed drawing slots of MemoryImage: blits at a float position, rotated, stretched
// (nearest-pixel and filtered), and the matrix and triangle blits that go through the triangle
// rasterizer. Every slot cuts what it writes to the image and what it reads to the source.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/BlitInternal.h"
#include "engine/graphics/Matrix3.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SwTriImage.h"

namespace Lark {

namespace {

using detail::OverPixel;

// Floor of a / b for b != 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The indices j (from 0) whose 16.16 coordinate start + j x step keeps the 2 x 2 footprint inside
// [0, size): [first, last], empty when first > last.
void FootprintSpan(int64_t start, int64_t step, int size, int64_t& first, int64_t& last) {
    const int64_t s = static_cast<int64_t>(size) << 16;
    if (step > 0) {
        if ((start >> 16) >= size - 1) {
            first = 1;
            last = 0;
            return;
        }
        first = std::max<int64_t>(0, FloorDiv(65536 - start, step));
        last = FloorDiv(s - start - 0x17FFF, step);
    } else if (step < 0) {
        if ((start >> 16) < 0) {
            first = 1;
            last = 0;
            return;
        }
        first = std::max<int64_t>(0, FloorDiv(s - start - 0x27FFF, step));
        last = FloorDiv(0x7FFF - start, step);
    } else {
        first = 0;
        last = (start >= 0 && start < (static_cast<int64_t>(size) - 1) * 65536) ? INT64_MAX : -1;
    }
}

// The exact span: every index j whose 2 x 2 footprint, taps (start + j x step) >> 16 and the one
// after it, lies inside [0, size). Used where the rectangle is framed by transparent pixels, which
// needs no safety margin: a margin there would drop a column of the image's own edge.
void ExactSpan(int64_t start, int64_t step, int size, int64_t& first, int64_t& last) {
    const int64_t end = (static_cast<int64_t>(size) - 1) * 65536;  // coordinates below this fit
    if (step > 0) {
        first = std::max<int64_t>(0, -FloorDiv(start, step));
        last = FloorDiv(end - 1 - start, step);
    } else if (step < 0) {
        first = std::max<int64_t>(0, -FloorDiv(end - 1 - start, -step));
        last = FloorDiv(start, -step);
    } else {
        first = 0;
        last = (start >= 0 && start < end) ? INT64_MAX : -1;
    }
}

uint32_t Channel(uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

}  // namespace

// ---- Rotated and float-position blits -------------------------------------------------------------

namespace {

// How the bilinear blit treats the source rectangle's edges. Inside: only destination pixels
// whose 2 x 2 footprint lies wholly inside the rectangle are drawn, so the outer ring of source
// pixels only ever shows blended with its inner neighbours. Transparent: the rectangle is framed
// by transparent pixels, so its edges are drawn too and an image at a whole-pixel position
// covers exactly its own size.
enum class Edges { Inside, Transparent };

void BilinearBlit(MemoryImage& dest, Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, double angle, float centerX, float centerY, Edges edges) {
    Rect s = srcRect;
    MemoryImage* source = detail::ResolveBlitSource(src, s);
    if (source == nullptr || !s.HasArea())
        return;
    // The footprint test below keeps every tap inside the source rectangle (or on its transparent
    // frame); the rectangle itself must lie inside the source image.
    if (s.mX < 0 || s.mY < 0 || s.Right() > source->GetWidth() || s.Bottom() > source->GetHeight())
        return;
    const int destW = dest.GetWidth(), destH = dest.GetHeight();
    const bool framed = edges == Edges::Transparent;
    const double C = std::cos(angle), D = std::sin(angle);
    const double px = x, py = y, cx = centerX, cy = centerY;
    double left = 10000000.0, top = 10000000.0, right = -10000000.0, bottom = -10000000.0;
    const double corners[4][2] = {{0, 0},
                                  {static_cast<double>(s.mWidth), 0},
                                  {0, static_cast<double>(s.mHeight)},
                                  {static_cast<double>(s.mWidth), static_cast<double>(s.mHeight)}};
    for (const auto& c : corners) {
        const double X = px + cx + C * (c[0] - cx) + D * (c[1] - cy);
        const double Y = py + cy + C * (c[1] - cy) - D * (c[0] - cx);
        left = std::min(left, X);
        right = std::max(right, X);
        top = std::min(top, Y);
        bottom = std::max(bottom, Y);
    }
    const FRect box = FRect(left, top, right - left, bottom - top)
                          .Intersection(FRect(clip))
                          .Intersection(FRect(0, 0, destW, destH));
    if (!(box.mWidth > 0) || !(box.mHeight > 0))
        return;
    int X0, Y0, boxW, boxH;
    if (framed) {
        // Every pixel the box touches, the partly covered ones at its edges included.
        X0 = static_cast<int>(std::floor(box.mX));
        Y0 = static_cast<int>(std::floor(box.mY));
        boxW = std::min(static_cast<int>(std::ceil(box.mX + box.mWidth)), destW) - X0;
        boxH = std::min(static_cast<int>(std::ceil(box.mY + box.mHeight)), destH) - Y0;
    } else {
        X0 = static_cast<int>(box.mX);
        Y0 = static_cast<int>(box.mY);
        boxW = std::min(static_cast<int>(box.mWidth), destW - X0);
        boxH = std::min(static_cast<int>(box.mHeight), destH - Y0);
    }
    if (boxW <= 0 || boxH <= 0)
        return;
    // With the transparent frame a tap may lie one pixel outside the rectangle on every side.
    const int margin = framed ? 1 : 0;

    uint32_t* bits = dest.GetBits();
    detail::SourceRows rows(source);
    auto tap = [&](int64_t tu, int64_t tv) -> uint32_t {
        if (tu < 0 || tv < 0 || tu >= s.mWidth || tv >= s.mHeight)
            return 0;  // the transparent frame
        return rows.Pixel(s.mX + static_cast<int>(tu), s.mY + static_cast<int>(tv));
    };
    const int64_t du = static_cast<int64_t>(C * 65536.0);
    const int64_t dv = static_cast<int64_t>(D * 65536.0);
    const bool white = color.IsWhite();
    const uint32_t ca = static_cast<uint32_t>(color.mAlpha) & 0xFF;
    const uint32_t colour[3] = {static_cast<uint32_t>(color.mRed) & 0xFF,
                                static_cast<uint32_t>(color.mGreen) & 0xFF,
                                static_cast<uint32_t>(color.mBlue) & 0xFF};
    uint32_t additiveWeight[3];
    for (int c = 0; c < 3; ++c)
        additiveWeight[c] = ca * colour[c] / 255;
    const uint8_t* t = GetSaturationTable();

    for (int row = 0; row < boxH; ++row) {
        const int Y = Y0 + row;
        const double dx = X0 - px - cx, dy = Y - py - cy;
        const int64_t u0 = static_cast<int64_t>((cx + C * dx - D * dy) * 65536.0);
        const int64_t v0 = static_cast<int64_t>((cy + D * dx + C * dy) * 65536.0);
        int64_t uFirst, uLast, vFirst, vLast;
        const auto span = framed ? ExactSpan : FootprintSpan;
        span(u0 + margin * 65536, du, s.mWidth + 2 * margin, uFirst, uLast);
        span(v0 + margin * 65536, dv, s.mHeight + 2 * margin, vFirst, vLast);
        const int64_t first = std::max(uFirst, vFirst);
        const int64_t last = std::min({uLast, vLast, static_cast<int64_t>(boxW) - 1});
        uint32_t* out = bits + static_cast<size_t>(Y) * destW + X0;
        for (int64_t j = first; j <= last; ++j) {
            const int64_t u = u0 + j * du, v = v0 + j * dv;
            const int64_t tu = u >> 16, tv = v >> 16;
            if (tu < -margin || tv < -margin || tu + 1 >= s.mWidth + margin || tv + 1 >= s.mHeight + margin)
                continue;  // rounding at the span's ends: the footprint must stay inside
            const uint64_t fu = (static_cast<uint64_t>(u) & 0xFFFE) + 1;
            const uint64_t fv = (static_cast<uint64_t>(v) & 0xFFFE) + 1;
            const uint64_t weights[4] = {((65536 - fu) * (65536 - fv)) >> 16, (fu * (65536 - fv)) >> 16,
                                         ((65536 - fu) * fv) >> 16, (fu * fv) >> 16};
            const uint32_t taps[4] = {tap(tu, tv), tap(tu + 1, tv), tap(tu, tv + 1), tap(tu + 1, tv + 1)};
            uint32_t A = 0;
            uint32_t sum[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                uint32_t aw = static_cast<uint32_t>((weights[k] * (taps[k] >> 24)) >> 16);
                if (!white)
                    aw = (aw * ca) >> 8;
                A += aw;
                sum[0] += aw * Channel(taps[k], 16);
                sum[1] += aw * Channel(taps[k], 8);
                sum[2] += aw * Channel(taps[k], 0);
            }
            if (A == 0)
                continue;
            uint32_t& d = out[j];
            uint32_t S[3];
            if (drawMode == 0) {
                for (int c = 0; c < 3; ++c)
                    S[c] = white ? sum[c] / 256 : sum[c] / 256 * (colour[c] + 1) / 256;
                if (A >= 251) {
                    d = 0xFF000000u | (std::min<uint32_t>(S[0], 255) << 16) |
                        (std::min<uint32_t>(S[1], 255) << 8) | std::min<uint32_t>(S[2], 255);
                    continue;
                }
                const uint32_t dA = d >> 24;
                const uint32_t tt = (256 - dA) * (256 - A) / 256;
                uint32_t result = (255 - tt) << 24;
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const uint32_t value =
                        ((Channel(d, shift) * dA / 256) * (256 - A) + 256 * S[c]) / (256 - tt);
                    result |= std::min<uint32_t>(value, 255) << shift;
                }
                d = result;
            } else {
                uint32_t result = d & 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const uint32_t add =
                        std::min<uint32_t>(sum[c] / 256 * (additiveWeight[c] + 1) / 256, 255);
                    result |= static_cast<uint32_t>(t[Channel(d, shift) + add]) << shift;
                }
                d = result;
            }
        }
    }
    dest.BitsChanged();
}

}  // namespace

void MemoryImage::BltF(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                       const Color& color, int drawMode) {
    // A plain position: the image keeps its edges, and at a whole-pixel position it lands exactly
    // on the pixels a plain blit would cover.
    BilinearBlit(*this, src, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f, Edges::Transparent);
}

void MemoryImage::BltRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                             const Color& color, int drawMode, double angle, float centerX, float centerY) {
    BilinearBlit(*this, src, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY, Edges::Inside);
}

// ---- Stretched blits ----------------------------------------------------------------------------

namespace {

// One pass of the separable filter over `count` lines of `inLength` entries each, producing
// `outLength` entries per line. Entry k of line l is at data[l * lineStride + k * step]. weightBase
// is 257 for the horizontal pass and 256 for the vertical one.
struct FilterTap {
    int mOut;  // output index
    int mIn;   // input index (within the window)
    uint32_t mWeight;
};

// The taps that map a window of `inCount` source entries starting at window position `origin`
// (an integer) onto `outCount` destination entries covering the float source span [f, f + fl).
std::vector<FilterTap> FilterTaps(double f, double fl, int origin, int inCount, int outCount, uint32_t base) {
    std::vector<FilterTap> taps;
    if (fl < outCount) {
        // Enlarging: each destination entry mixes two neighbouring source entries.
        const double step = outCount == 1 ? fl / outCount : (fl - 1) / (outCount - 1);
        for (int d = 0; d < outCount; ++d) {
            const double p = f + d * step;
            const int i = static_cast<int>(p);
            const uint32_t w = static_cast<uint32_t>((1 - (p - i)) * base);
            // Entries past the window's last repeat it.
            const int a = std::clamp(i - origin, 0, inCount - 1);
            const int b = std::clamp(i + 1 - origin, 0, inCount - 1);
            taps.push_back({d, a, std::min(w, base)});
            taps.push_back({d, b, base - std::min(w, base)});
        }
    } else {
        // Reducing: each source entry spreads over the one or two destination entries it covers.
        const double r = outCount / fl;
        for (int c = 0; c < inCount; ++c) {
            const double a = (origin + c - f) * r;
            const double b = a + r;
            const double fa = std::floor(a), fb = std::floor(b);
            if (fa == fb) {
                taps.push_back({static_cast<int>(fa), c, static_cast<uint32_t>(r * base)});
            } else {
                const double e = fb;
                taps.push_back({static_cast<int>(e) - 1, c, static_cast<uint32_t>((e - a) * base)});
                taps.push_back({static_cast<int>(e), c, static_cast<uint32_t>((b - e) * base)});
            }
        }
        std::erase_if(taps,
                      [outCount](const FilterTap& tap) { return tap.mOut < 0 || tap.mOut >= outCount; });
    }
    return taps;
}

}  // namespace

void MemoryImage::StretchBlt(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                             const Color& color, int drawMode, bool fastStretch) {
    Rect s = srcRect;
    MemoryImage* source = detail::ResolveBlitSource(src, s);
    if (source == nullptr || !destRect.HasArea() || !s.HasArea())
        return;
    const Rect cut = destRect.Intersection(clip).Intersection(Rect(0, 0, mWidth, mHeight));
    if (!cut.HasArea())
        return;
    const double ratioX = static_cast<double>(s.mWidth) / destRect.mWidth;
    const double ratioY = static_cast<double>(s.mHeight) / destRect.mHeight;
    const double fx = s.mX + ratioX * (cut.mX - destRect.mX);
    const double fy = s.mY + ratioY * (cut.mY - destRect.mY);
    const double fw = s.mWidth + ratioX * (cut.mWidth - destRect.mWidth);
    const double fh = s.mHeight + ratioY * (cut.mHeight - destRect.mHeight);
    if (!(fw > 0) || !(fh > 0))
        return;
    const int W = cut.mWidth, H = cut.mHeight;
    const int srcW = source->GetWidth(), srcH = source->GetHeight();
    uint32_t* bits = GetBits();
    detail::SourceRows rows(source);

    if (fastStretch) {
        if (!color.IsWhite())
            return;
        const float stepX = static_cast<float>(fw) / W, stepY = static_cast<float>(fh) / H;
        for (int i = 0; i < H; ++i) {
            const int sy = static_cast<int>(static_cast<float>(fy) + i * stepY);
            if (sy < 0 || sy >= srcH)
                continue;
            uint32_t* out = bits + static_cast<size_t>(cut.mY + i) * mWidth + cut.mX;
            for (int j = 0; j < W; ++j) {
                const int sx = static_cast<int>(static_cast<float>(fx) + j * stepX);
                if (sx < 0 || sx >= srcW)
                    continue;
                const uint32_t p = rows.Pixel(sx, sy);
                if ((p >> 24) != 0)
                    out[j] = OverPixel(out[j], p, p >> 24);
            }
        }
        BitsChanged();
        return;
    }

    // The source window the filter reads.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    int64_t x1 = x0 + static_cast<int64_t>(std::ceil(fx - x0 + fw));
    int64_t y1 = y0 + static_cast<int64_t>(std::ceil(fy - y0 + fh));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min<int64_t>(x1, srcW);
    y1 = std::min<int64_t>(y1, srcH);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int cols = static_cast<int>(x1 - x0), rowsCount = static_cast<int>(y1 - y0);

    // Horizontal pass: per window row, W sums of four channels (blue, green, red, alpha).
    const std::vector<FilterTap> hTaps = FilterTaps(fx, fw, x0, cols, W, 257);
    std::vector<uint32_t> horizontal(static_cast<size_t>(rowsCount) * W * 4, 0);
    for (int r = 0; r < rowsCount; ++r) {
        const uint32_t* in = rows.Row(x0, y0 + r, cols);
        uint32_t* line = horizontal.data() + static_cast<size_t>(r) * W * 4;
        for (const FilterTap& tap : hTaps) {
            const uint32_t p = in[tap.mIn];
            uint32_t* sum = line + static_cast<size_t>(tap.mOut) * 4;
            sum[0] += (p & 0xFF) * tap.mWeight;
            sum[1] += ((p >> 8) & 0xFF) * tap.mWeight;
            sum[2] += ((p >> 16) & 0xFF) * tap.mWeight;
            sum[3] += (p >> 24) * tap.mWeight;
        }
    }
    // Vertical pass into one destination row at a time.
    const std::vector<FilterTap> vTaps = FilterTaps(fy, fh, y0, rowsCount, H, 256);
    std::vector<std::vector<const FilterTap*>> byRow(static_cast<size_t>(H));
    for (const FilterTap& tap : vTaps)
        byRow[tap.mOut].push_back(&tap);
    std::vector<uint32_t> sums(static_cast<size_t>(W) * 4);
    for (int i = 0; i < H; ++i) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (const FilterTap* tap : byRow[i]) {
            const uint32_t* line = horizontal.data() + static_cast<size_t>(tap->mIn) * W * 4;
            for (int k = 0; k < W * 4; ++k)
                sums[k] += line[k] * tap->mWeight;
        }
        uint32_t* out = bits + static_cast<size_t>(cut.mY + i) * mWidth + cut.mX;
        for (int j = 0; j < W; ++j) {
            const uint32_t* sum = &sums[static_cast<size_t>(j) * 4];
            const uint32_t b = std::min<uint32_t>(sum[0] >> 16, 255),
                           g = std::min<uint32_t>(sum[1] >> 16, 255),
                           r = std::min<uint32_t>(sum[2] >> 16, 255),
                           a = std::min<uint32_t>(sum[3] >> 16, 255);
            if (drawMode == 3) {
                out[j] = (a << 24) | (r << 16) | (g << 8) | b;
                continue;
            }
            if (a == 0)
                continue;
            const uint32_t d = out[j];
            const uint32_t dA = d >> 24;
            const uint32_t ia = 256 - a;
            const uint32_t nr = r * a / 256 + Channel(d, 16) * ia / 256;
            const uint32_t ng = g * a / 256 + Channel(d, 8) * ia / 256;
            const uint32_t nb = b * a / 256 + Channel(d, 0) * ia / 256;
            const uint32_t na = dA + (255 - dA) * a / 255;
            out[j] = (na << 24) | (nr << 16) | (ng << 8) | nb;
        }
    }
    BitsChanged();
}

// ---- Through the triangle rasterizer ------------------------------------------------------------

namespace {

swtri::Destination DestinationOf(MemoryImage& image) {
    return swtri::Destination{image.GetBits(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4,
                              swtri::DestinationFormat(image)};
}

}  // namespace

void MemoryImage::BltMatrix(Image* src, float x, float y, const Matrix3& matrix, const Rect& clip,
                            const Color& color, int drawMode, const Rect& srcRect, bool linearFilter) {
    Rect s = srcRect;
    MemoryImage* source = detail::ResolveBlitSource(src, s);
    if (source == nullptr || source->GetWidth() <= 0 || source->GetHeight() <= 0 || mWidth <= 0 ||
        mHeight <= 0)
        return;
    const float W = static_cast<float>(source->GetWidth()), H = static_cast<float>(source->GetHeight());
    const float hw = static_cast<float>(s.mWidth) / 2, hh = static_cast<float>(s.mHeight) / 2;
    const float uL = static_cast<float>(s.mX) / W, uR = static_cast<float>(s.mX + s.mWidth) / W;
    const float vT = static_cast<float>(s.mY) / H, vB = static_cast<float>(s.mY + s.mHeight) / H;
    const float corners[4][4] = {{-hw, -hh, uL, vT}, {hw, -hh, uR, vT}, {-hw, hh, uL, vB}, {hw, hh, uR, vB}};
    swtri::InputVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const FPoint2 p = matrix.TransformPoint(corners[i][0], corners[i][1]);
        vertices[i] = {p.x + x - 0.5f, p.y + y - 0.5f, corners[i][2], corners[i][3], 0xFFFFFFFFu};
    }
    swtri::DrawTriangles(vertices, 4, source, color, drawMode, clip, DestinationOf(*this), linearFilter,
                         false);
    BitsChanged();
}

void MemoryImage::BltTrianglesTex(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                                  const Color& color, int drawMode, float offsetX, float offsetY,
                                  bool linearFilter) {
    if (triangles == nullptr || count <= 0 || src == nullptr || mWidth <= 0 || mHeight <= 0)
        return;
    float ou = 0, ov = 0, su = 1, sv = 1;
    Rect viewRect(0, 0, src->GetWidth(), src->GetHeight());
    MemoryImage* source = detail::ResolveBlitSource(src, viewRect);
    if (source == nullptr || source->GetWidth() <= 0 || source->GetHeight() <= 0)
        return;
    if (source != src) {
        const float pw = static_cast<float>(source->GetWidth()), ph = static_cast<float>(source->GetHeight());
        ou = static_cast<float>(viewRect.mX) / pw;
        ov = static_cast<float>(viewRect.mY) / ph;
        su = static_cast<float>(viewRect.mWidth) / pw;
        sv = static_cast<float>(viewRect.mHeight) / ph;
    }
    const swtri::Destination destination = DestinationOf(*this);
    for (int k = 0; k < count; ++k) {
        swtri::InputVertex vertices[3];
        bool vertexColors = false;
        for (int i = 0; i < 3; ++i) {
            const TriVertex& v = triangles[3 * k + i];
            vertices[i] = {v.x + offsetX, v.y + offsetY, v.u * su + ou, v.v * sv + ov, v.color};
            vertexColors = vertexColors || v.color != 0;
        }
        swtri::DrawTriangles(vertices, 3, source, color, drawMode, clip, destination, linearFilter,
                             vertexColors);
    }
    BitsChanged();
}

}  // namespace Lark
