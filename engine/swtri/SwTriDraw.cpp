// The rasterizer's entry point: routine table, dispatcher and polygon clipper.
#include "engine/swtri/SwTri.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/swtri/SwTriClip.h"
#include "engine/swtri/SwTriRoutines.h"

namespace swtri {

// Draws a triangle strip into a pixel buffer by choosing one routine for the whole call and
// feeding it clipped, fixed-point triangles. DrawTriangles checks its arguments, cuts the clip
// rectangle to the destination and turns format and features into a routine index. Each triangle
// then goes through ClipTriangle, ToFixed and the routine as a fan. Normal mode reads
// RoutineTable, which holds null entries until InitRoutineTable has run, and a null entry draws
// nothing; the other two modes bypass the table. New clip vertices live in a per-thread pool that
// the next triangle reuses.
TriangleRoutine RoutineTable[kRoutineCount] = {};

void InitRoutineTable() {
    for (int32_t i = 0; i < kRoutineCount; ++i)
        RoutineTable[i] = RoutineFor(i);
}

// Each format owns 32 consecutive entries, leaving the low five bits of an index for the feature
// flags. An unknown format falls into block 0 and is therefore drawn as 32-bit ARGB.
int32_t FormatBlockBase(int32_t format) {
    switch (format) {
        case kFormat888:
            return 32;
        case kFormat565:
            return 64;
        case kFormat555:
            return 96;
        default:
            return 0;
    }
}

int32_t SelectRoutine(int32_t format, const SourceTexture* texture, const ArgbColor& color, bool linearFilter,
                      bool vertexColors) {
    int32_t index = FormatBlockBase(format);
    if (linearFilter)
        index |= kFeatureLinear;
    // Full white is treated as no constant colour, because the routines scale by k / 256 and a
    // factor of 255 would darken slightly: (255 * 255) >> 8 is 254.
    if (color.alpha != 255 || color.red != 255 || color.green != 255 || color.blue != 255) {
        index |= kFeatureColor;
    }
    if (vertexColors)
        index |= kFeatureVertexColor;
    if (texture) {
        index |= kFeatureTexture;
        // Filtering forces the blend bit even for an opaque texture: the bilinear sample comes
        // back premultiplied with an alpha of at most 254, and texels outside the texture count as
        // transparent. Untextured calls never get this bit.
        if (texture->hasAlpha || texture->hasTransparency || linearFilter)
            index |= kFeatureBlend;
    }
    return index;
}

// ---- Polygon clipper ---------------------------------------------------------------------

namespace {

thread_local ClipVertexPool tClipPool{};

// A pass emits at most two vertices per input vertex; longer inputs would not fit the list.
constexpr int kMaxPassInput = (kClipListSize - 1) / 2;

uint32_t LerpColor(uint32_t from, uint32_t to, float t) {
    uint32_t result = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int o = static_cast<int>((from >> shift) & 0xFF);
        const int i = static_cast<int>((to >> shift) & 0xFF);
        // With t = 0.25, a channel going from 255 to 0 gives 0.25 * -255 + 255 = 191.25, stored as
        // 191. A NaN t fails the first comparison below and gives 0, so the cast never sees a
        // value it cannot hold.
        const float c = t * static_cast<float>(i - o) + static_cast<float>(o);
        // Truncated toward zero; held to a byte so that a wild t cannot spill.
        const int channel = c >= 0.0f ? (c < 255.0f ? static_cast<int>(c) : 255) : 0;
        result |= static_cast<uint32_t>(channel) << shift;
    }
    return result;
}

// From the outside vertex toward the inside one, so that two triangles sharing an edge get the
// same new vertex on it.
template <bool AlongX>
void Intersect(const InputVertex* o, const InputVertex* i, InputVertex* r, float edge) {
    const float oc = AlongX ? o->x : o->y;
    const float ic = AlongX ? i->x : i->y;
    // The passes call this only with the two ends on different sides of the edge, so equal
    // coordinates cannot make the divisor zero. From x = -10 to x = 30 with edge 0, t is 10 / 40 =
    // 0.25. The result must be a separate record, since both ends are still read while it is
    // written.
    const float t = (edge - oc) / (ic - oc);
    // The clipped coordinate is interpolated like the others, not set to the edge, so rounding can
    // leave it slightly off; the routines' own SpanBounds still keep pixels inside.
    r->x = (i->x - o->x) * t + o->x;
    r->y = (i->y - o->y) * t + o->y;
    r->u = (i->u - o->u) * t + o->u;
    r->v = (i->v - o->v) * t + o->v;
    r->color = LerpColor(o->color, i->color, t);
}

// Walks the closed polygon once, emitting each inside vertex and one new vertex wherever a side
// crosses the edge. For (-10,0), (30,0), (30,40) against x >= 0 it writes (0,0), (30,0), (30,40),
// (0,10). The lists must be different arrays, because the output can run ahead of the input.
template <bool AlongX, bool Min>
int ClipPass(const InputVertex* const* in, const InputVertex** out, float edge) {
    auto outside = [edge](const InputVertex* v) {
        const float c = AlongX ? v->x : v->y;
        return Min ? c < edge : c > edge;  // NaN compares false: inside
    };
    int count = 0;
    // Stops at 32 entries, so a list that is too long or lacks its terminator is not read further;
    // it yields an empty polygon.
    while (count <= kMaxPassInput && in[count])
        ++count;
    ClipVertexPool& pool = tClipPool;
    int written = 0;
    if (count <= kMaxPassInput) {
        for (int k = 0; k < count; ++k) {
            const InputVertex* a = in[k];
            const InputVertex* b = in[k + 1 < count ? k + 1 : 0];
            const bool aOut = outside(a);
            const bool bOut = outside(b);
            if (!aOut)
                out[written++] = a;
            if (aOut != bOut) {
                if (pool.count >= kClipListSize) {  // only reachable by misuse of the passes
                    written = 0;
                    break;
                }
                InputVertex* added = &pool.records[pool.count++];
                if (aOut) {
                    Intersect<AlongX>(a, b, added, edge);
                } else {
                    Intersect<AlongX>(b, a, added, edge);
                }
                out[written++] = added;
            }
        }
    }
    out[written] = nullptr;
    return written;
}

}  // namespace

// The single passes add to the pool without emptying it, so code that calls them directly has to
// reset count itself or let ClipTriangle do so.
ClipVertexPool& ThisThreadClipPool() {
    return tClipPool;
}

int ClipMinX(const InputVertex* const* in, const InputVertex** out, float edge) {
    return ClipPass<true, true>(in, out, edge);
}
int ClipMaxX(const InputVertex* const* in, const InputVertex** out, float edge) {
    return ClipPass<true, false>(in, out, edge);
}
int ClipMinY(const InputVertex* const* in, const InputVertex** out, float edge) {
    return ClipPass<false, true>(in, out, edge);
}
int ClipMaxY(const InputVertex* const* in, const InputVertex** out, float edge) {
    return ClipPass<false, false>(in, out, edge);
}

void IntersectAtX(const InputVertex* outside, const InputVertex* inside, InputVertex* result, float edge) {
    Intersect<true>(outside, inside, result, edge);
}
void IntersectAtY(const InputVertex* outside, const InputVertex* inside, InputVertex* result, float edge) {
    Intersect<false>(outside, inside, result, edge);
}

int ClipTriangle(const InputVertex* a, const InputVertex* b, const InputVertex* c, const InputVertex** out,
                 float xMin, float xMax, float yMin, float yMax) {
    // Resetting the count is enough, as a record is filled before its pointer is handed out. It
    // also invalidates the polygon of this thread's previous call.
    tClipPool.count = 0;
    const InputVertex* triangle[4] = {a, b, c, nullptr};
    const InputVertex* scratch[kClipListSize];
    // The passes alternate between scratch and out, and their even number makes the last one land
    // in out. An early return can leave out unwritten or holding an intermediate list, so callers
    // must go by the count. A line crosses a convex polygon at most twice, so each pass lengthens
    // it by at most one, to seven corners at most.
    if (ClipMinX(triangle, scratch, xMin) < 3)
        return 0;
    if (ClipMaxX(scratch, out, xMax) < 3)
        return 0;
    if (ClipMinY(out, scratch, yMin) < 3)
        return 0;
    const int count = ClipMaxY(scratch, out, yMax);
    return count < 3 ? 0 : count;
}

// ---- Dispatcher --------------------------------------------------------------------------

namespace {

// Whether a float product lies in the signed 32-bit range (NaN does not).
bool FitsFixed(float f) {
    // The upper bound is strict because 2^31 is a float but not an int32_t. For positions this
    // means -32768 up to but not including 32768 pixels.
    return f >= -2147483648.0f && f < 2147483648.0f;
}

// Expects no NaN, which would pass both comparisons and reach the cast; ToFixed rejects it first.
int32_t ClampFixed(float f) {
    if (f >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (f < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

int32_t ClampByte(int32_t c) {
    return std::clamp<int32_t>(c, 0, 255);
}

// Converts one polygon vertex; false when its position has no 16.16 value or a texture
// coordinate is not a number. Fields a call does not use are zero.
bool ToFixed(const InputVertex& in, FixedVertex& out, bool textured, float texWidth, float texHeight,
             bool vertexColors) {
    out = FixedVertex{};
    const float x = in.x * 65536.0f;
    const float y = in.y * 65536.0f;
    if (!FitsFixed(x) || !FitsFixed(y))
        return false;
    // The casts truncate toward zero, and the range check above is what keeps them defined.
    out.x = static_cast<int32_t>(x);
    out.y = static_cast<int32_t>(y);
    if (vertexColors) {
        const uint32_t c = in.color;
        out.a = static_cast<int32_t>(((c >> 24) & 0xFF) << 16);
        // Red already sits at bit 16, where a 16.16 whole part begins; the other channels are
        // shifted there.
        out.r = static_cast<int32_t>(c & 0xFF0000);
        out.g = static_cast<int32_t>((c & 0xFF00) << 8);
        out.b = static_cast<int32_t>((c & 0xFF) << 16);
    }
    if (textured) {
        // Texture coordinates are fractions of the texture size: u = 0.5 over 64 texels becomes
        // 32.0, stored as 2097152.
        const float u = in.u * texWidth * 65536.0f;
        const float v = in.v * texHeight * 65536.0f;
        if (std::isnan(u) || std::isnan(v))
            return false;
        out.u = ClampFixed(u);
        out.v = ClampFixed(v);
    }
    return true;
}

// Must run before clipping, where a NaN would count as inside and an infinity would make t NaN.
// Texture coordinates are ignored for untextured calls, which may leave them unset.
bool Finite(const InputVertex& v, bool textured) {
    return std::isfinite(v.x) && std::isfinite(v.y) &&
           (!textured || (std::isfinite(v.u) && std::isfinite(v.v)));
}

}  // namespace

void DrawTriangles(const InputVertex* vertices, int32_t count, const SourceTexture* texture,
                   const ArgbColor& color, int32_t drawMode, const ClipRect& clip,
                   const Destination& destination, bool linearFilter, bool vertexColors) {
    if (drawMode != kDrawModeNormal && drawMode != kDrawModeAdditive && drawMode != kDrawModeMultiply)
        return;
    if (!vertices || count < 3 || !destination.bits)
        return;
    if (destination.width <= 0 || destination.height <= 0)
        return;

    const int32_t block = FormatBlockBase(destination.format);
    const int64_t pixelSize = block < 64 ? 4 : 2;
    // Rounded down to whole pixels as the routines do it: a pitch of 103 with 4-byte pixels steps
    // 100 bytes per row.
    const int64_t stride = destination.pitch / pixelSize * pixelSize;
    if (destination.pitch < 0 || stride < destination.width * pixelSize)
        return;

    // The clip rectangle, cut to the destination. Its right and bottom edges are exclusive
    // pixel bounds and, as float edges, lie one past the last column and row: the fill rule
    // leaves a sample point on a right or bottom edge undrawn, so the last column and row of
    // the rectangle are drawn only when the polygon may reach that far.
    const int64_t left = std::max<int64_t>(clip.x, 0);
    const int64_t top = std::max<int64_t>(clip.y, 0);
    // The sum is taken in 64 bits so that a large x plus width cannot wrap. With x = -5 and width
    // 20, columns 0 to 14 remain.
    const int64_t right = std::min<int64_t>(int64_t{clip.x} + clip.width, destination.width);
    const int64_t bottom = std::min<int64_t>(int64_t{clip.y} + clip.height, destination.height);
    if (left >= right || top >= bottom)
        return;
    const SpanBounds bounds{static_cast<int32_t>(left), static_cast<int32_t>(top),
                            static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    const float xMin = static_cast<float>(left);
    const float xMax = static_cast<float>(right);
    const float yMin = static_cast<float>(top);
    const float yMax = static_cast<float>(bottom);

    // Channels outside 0-255 would carry into their neighbours in the packed writes.
    const ArgbColor argb{ClampByte(color.alpha), ClampByte(color.red), ClampByte(color.green),
                         ClampByte(color.blue)};

    TextureDesc desc{};
    float texWidth = 0.0f;
    float texHeight = 0.0f;
    if (texture) {
        // The texel count must fit the descriptor's 32 bits. An empty texture may have null bits,
        // since with a count of 0 the routines read 0 for any texel.
        const int64_t texels = int64_t{texture->width} * texture->height;
        if (texture->width < 0 || texture->height < 0 || texels > std::numeric_limits<int32_t>::max() ||
            (texels > 0 && !texture->bits)) {
            return;
        }
        desc = TextureDesc{texture->bits, texture->width, static_cast<int32_t>(texels)};
        texWidth = static_cast<float>(texture->width);
        texHeight = static_cast<float>(texture->height);
    }

    // Uses the clamped colour, so a channel of 300 counts as 255 and does not select a colour
    // routine.
    const int32_t index = SelectRoutine(destination.format, texture, argb, linearFilter, vertexColors);
    const TriangleRoutine routine =
        drawMode == kDrawModeNormal ? RoutineTable[index] : ModeRoutineFor(drawMode, index);
    if (!routine)
        return;
    const bool textured = texture != nullptr;

    const InputVertex* polygon[kClipListSize];
    FixedVertex fixed[kClipListSize];
    for (int32_t k = 0; k + 2 < count; ++k) {
        const InputVertex* a = &vertices[k];
        const InputVertex* b = &vertices[k + 1];
        const InputVertex* c = &vertices[k + 2];
        // Odd triangles swap their last two vertices to keep one winding along the strip: vertices
        // 0 to 3 give (0, 1, 2) and (1, 3, 2).
        if (k & 1)
            std::swap(b, c);
        if (!Finite(*a, textured) || !Finite(*b, textured) || !Finite(*c, textured))
            continue;

        const int n = ClipTriangle(a, b, c, polygon, xMin, xMax, yMin, yMax);
        bool usable = n >= 3;
        for (int j = 0; usable && j < n; ++j) {
            // One vertex that cannot be converted drops the whole polygon, not just its part of
            // the fan.
            usable = ToFixed(*polygon[j], fixed[j], textured, texWidth, texHeight, vertexColors);
        }
        if (!usable)
            continue;

        // The polygon as the fan (0, 1, 2), (0, 2, 3), ...
        for (int j = 2; j < n; ++j) {
            // A polygon of five corners makes three triangles, all starting at corner 0.
            const FixedVertex triangle[3] = {fixed[0], fixed[j - 1], fixed[j]};
            routine(triangle, destination.bits, destination.pitch, &desc, &argb, &bounds);
        }
    }
}

}  // namespace swtri
