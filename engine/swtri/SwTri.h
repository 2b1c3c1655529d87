// The engine's software triangle rasterizer: textured, coloured and blended triangles drawn
// into a pixel buffer held in memory.
//
// One entry point, DrawTriangles, takes a strip of floating-point vertices, clips every triangle
// of it against the clip rectangle, converts the clipped polygon to 16.16 fixed point and hands
// it, as a fan of triangles, to one entry of RoutineTable. The entry is chosen once per call from
// the destination format and five feature bits, so no routine tests a feature per pixel.
//
// The routines are bit-exact integer code: every value below that "wraps" does so in unsigned
// 32- or 64-bit arithmetic, and every shift and division truncates.
#pragma once

#include <cstdint>

namespace swtri {

// The caller's vertex, 20 bytes.
struct InputVertex {
    float x;         // destination column, in pixels
    float y;         // destination row, in pixels
    float u;         // texture column, 0 = left edge of the texture, 1 = right edge
    float v;         // texture row, 0 = top edge, 1 = bottom edge
    uint32_t color;  // vertex colour, 0xAARRGGBB
};

// The record a triangle routine receives; every field is 16.16 fixed point. Colour channels
// hold 0-255 in the integer part; u and v are in texels.
struct FixedVertex {
    int32_t x, y, a, r, g, b, u, v;
};

// The texture as the routines see it: texels 0xAARRGGBB, rows of `width` texels, top row first.
// Every texel read is bounded by one unsigned comparison against `pixelCount`; an index at or
// beyond it reads 0.
struct TextureDesc {
    const uint32_t* bits;
    int32_t width;
    int32_t pixelCount;
};

// The constant colour, 0-255 per channel.
struct ArgbColor {
    int32_t alpha, red, green, blue;
};

// The pixel rectangle a routine may write: columns [left, right), rows [top, bottom). Every
// span and line a routine walks is cut to it, whatever its vertices say.
struct SpanBounds {
    int32_t left, top, right, bottom;
};

// One triangle: three consecutive FixedVertex records, the destination bits, the destination
// pitch in bytes, the texture (zero-filled for untextured calls), the colour and the writable
// rectangle. Routines read their arguments and write only destination pixels.
using TriangleRoutine = void (*)(const FixedVertex* vertices, void* bits, int32_t pitch,
                                 const TextureDesc* texture, const ArgbColor* color,
                                 const SpanBounds* bounds);

// Feature bits of a table index; the index is the format's block base plus these bits.
enum : int32_t {
    kFeatureLinear = 1,       // bilinear sampling
    kFeatureColor = 2,        // the constant colour is not opaque white
    kFeatureVertexColor = 4,  // interpolated vertex colours
    kFeatureBlend = 8,        // textured, and the texture has alpha/transparency or is filtered
    kFeatureTexture = 16,     // textured
};

// Draw modes. Normal blends the source over the destination; additive adds the source colour,
// weighted by its alpha, to the destination (each channel held at 255); multiplicative multiplies
// the destination by the source colour. The last two keep the destination's alpha.
enum : int32_t {
    kDrawModeNormal = 0,
    kDrawModeAdditive = 1,
    kDrawModeMultiply = 2,
};

// Destination format codes and their block bases. Any code not listed draws as 0x8888.
enum : int32_t {
    kFormat8888 = 0x8888,  // 32-bit ARGB, block 0
    kFormat888 = 0x888,    // 32-bit RGB, top byte written as 0xFF and never read, block 32
    kFormat565 = 0x565,    // 16-bit 5-6-5, block 64
    kFormat555 = 0x555,    // 16-bit 5-5-5, bit 15 written as 0, block 96
};

constexpr int kRoutineCount = 128;

// The process-wide routine table; all entries are empty until InitRoutineTable runs, and an
// empty entry makes DrawTriangles skip its triangles.
extern TriangleRoutine RoutineTable[kRoutineCount];

// Fills all 128 entries (71 distinct routines) of the normal draw mode. Run once before anything
// is drawn; running it again stores the same values. The additive and multiplicative routines
// are fixed at build time and need nothing run.
void InitRoutineTable();

// Block base of a destination format code (0, 32, 64 or 96).
int32_t FormatBlockBase(int32_t format);

// The clip rectangle, in the layout of the engine's rectangle: x, y, width, height.
struct ClipRect {
    int32_t x, y, width, height;
};

// A destination pixel buffer: `height` rows of `width` pixels, rows `pitch` bytes apart (rounded
// down to a whole pixel), in the given format code.
struct Destination {
    void* bits;
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t format;
};

// A texture source: `height` rows of `width` texels 0xAARRGGBB and the two alpha flags of the
// engine's memory image (some texel has alpha 0; some texel has an alpha other than 0 and 255).
struct SourceTexture {
    const uint32_t* bits;
    int32_t width;
    int32_t height;
    bool hasTransparency;
    bool hasAlpha;
};

// The table index a call with these features selects.
int32_t SelectRoutine(int32_t format, const SourceTexture* texture, const ArgbColor& color, bool linearFilter,
                      bool vertexColors);

// Draws the strip of `count` vertices: triangle k uses vertices k, k+1, k+2 (k even) or
// k, k+2, k+1 (k odd), so every triangle keeps the winding of the first. Draw modes other than
// the three above draw nothing. The clip rectangle is first cut to the destination; nothing
// outside the result is ever written. Triangles with a non-finite position, a non-finite texture
// coordinate on a textured call, or a position beyond the 16.16 range are skipped; texture
// coordinates beyond that range are clamped to it. Nothing is reported.
void DrawTriangles(const InputVertex* vertices, int32_t count, const SourceTexture* texture,
                   const ArgbColor& color, int32_t drawMode, const ClipRect& clip,
                   const Destination& destination, bool linearFilter, bool vertexColors);

// ---- 16-bit pixels -----------------------------------------------------------------------

// A colour 0x??RRGGBB cut to 5-6-5 (5-5-5, bit 15 clear); low bits dropped, no rounding.
inline uint16_t Pack565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
inline uint16_t Pack555(uint32_t c) {
    return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
}

// The 16-bit weighted write: the destination word d keeps (255 - w) >> 3 thirty-seconds of each
// field, truncated, and gains Pack(s), s being a source colour already weighted by w (0-239), so
// that no field sum overflows. The fields are added as one word.
inline uint16_t Blend565(uint16_t d, uint32_t s, uint32_t w) {
    const uint32_t k = (255 - w) >> 3;
    const uint32_t kept = ((((d & 0xF81Fu) * k) >> 5) & 0xF81F) | ((((d & 0x07E0u) * k) >> 5) & 0x07E0);
    return static_cast<uint16_t>(kept + Pack565(s));
}
inline uint16_t Blend555(uint16_t d, uint32_t s, uint32_t w) {
    const uint32_t k = (255 - w) >> 3;
    const uint32_t kept = ((((d & 0x7C1Fu) * k) >> 5) & 0x7C1F) | ((((d & 0x03E0u) * k) >> 5) & 0x03E0);
    return static_cast<uint16_t>(kept + Pack555(s));
}

}  // namespace swtri
