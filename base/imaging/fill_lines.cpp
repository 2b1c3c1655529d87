// The unary operations: rectangle fill, horizontal and vertical patterned runs, general lines.
// Each has one body per pixel width (2, 3 or 4 bytes); the value is a raw pixel of the
// destination's format and is stored unconverted.

#include <cmath>
#include <utility>

#include "base/imaging/op_bodies.h"

namespace ostra::g {

namespace {

template <int Bytes>
inline void store_bytes(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, Bytes);
}

// Locks `area` of the image read-write and stores the value at the pixels `put` is asked for,
// only inside that area.
template <int Bytes>
class PixelWriter {
public:
    PixelWriter(Image& image, const Rect& area, std::uint32_t value)
        : lock_(&image, Image::kReadWrite), area_(area), value_(value) {
        if (!area.empty())
            image.lock(lock_, &area_, Image::kReadWrite);
    }
    bool ready() const { return lock_.pixels != nullptr; }
    const Rect& area() const { return area_; }
    void put(std::int64_t x, std::int64_t y) {
        if (x < area_.left || x >= area_.right || y < area_.top || y >= area_.bottom)
            return;
        store_bytes<Bytes>(lock_.pixels + (y - area_.top) * lock_.pitch + (x - area_.left) * Bytes, value_);
    }

private:
    Image::Lock lock_;
    Rect area_;
    std::uint32_t value_;
};

// ---- fill -----------------------------------------------------------------------------------

template <int Bytes>
void fill_body(Image& image, const Rect& rect, std::uint32_t value) {
    PixelWriter<Bytes> out(image, intersect(rect, Rect{0, 0, image.width, image.height}), value);
    if (!out.ready())
        return;
    for (std::int32_t y = out.area().top; y < out.area().bottom; ++y)
        for (std::int32_t x = out.area().left; x < out.area().right; ++x)
            out.put(x, y);
}

// ---- segment clip ---------------------------------------------------------------------------

template <class T>
struct Segment {
    T x0, y0, x1, y1;
};

template <class T>
bool both_same_sign(T a, T b) {
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

// Cuts the segment to the rectangle (right and bottom exclusive) by its crossings with the
// border lines through the outermost pixels. Integer arithmetic truncates; float arithmetic is
// single precision. Returns false when the segment misses the rectangle.
template <class T>
bool clip_segment(Segment<T> s, T left, T top, T right, T bottom, Segment<T>& out) {
    if (s.x0 > s.x1) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    auto inside = [&](T x, T y) { return left <= x && x < right && top <= y && y < bottom; };
    bool found_p = false, found_q = false;
    if (inside(s.x0, s.y0)) {
        out.x0 = s.x0, out.y0 = s.y0, found_p = true;
        if (inside(s.x1, s.y1)) {
            out.x1 = s.x1, out.y1 = s.y1;
            return true;
        }
    }
    if (inside(s.x1, s.y1))
        out.x1 = s.x1, out.y1 = s.y1, found_q = true;

    // Crossing with the horizontal line y = e, x in [a, b].
    auto horizontal = [&](T e, T a, T b, T& ox, T& oy) {
        if (s.x0 == s.x1) {
            if (a <= s.x0 && s.x0 <= b && ((s.y0 <= e && e <= s.y1) || (s.y1 <= e && e <= s.y0))) {
                ox = s.x0, oy = e;
                return true;
            }
            return false;
        }
        if (both_same_sign<T>(e - s.y1, e - s.y0))
            return false;
        const T k = (s.y1 - s.y0) / (s.x1 - s.x0);
        if (k == 0)
            return false;
        const T x = s.x0 + (e - s.y0) / k;
        if (a <= x && x <= b) {
            ox = x, oy = e;
            return true;
        }
        return false;
    };
    // Crossing with the vertical line x = e, y in [a, b].
    auto vertical = [&](T e, T a, T b, T& ox, T& oy) {
        if (s.x0 == s.x1)
            return false;
        if (both_same_sign<T>(e - s.x0, e - s.x1))
            return false;
        const T k = (s.y1 - s.y0) / (s.x1 - s.x0);
        const T y = s.y0 + k * (e - s.x0);
        if (a <= y && y <= b) {
            ox = e, oy = y;
            return true;
        }
        return false;
    };
    const T last_x = right - 1, last_y = bottom - 1;
    const T first_row = s.y0 < s.y1 ? top : last_y, second_row = s.y0 < s.y1 ? last_y : top;
    if (horizontal(first_row, left, last_x, out.x0, out.y0))
        found_p = true;
    if (vertical(left, top, last_y, out.x0, out.y0))
        found_p = true;
    if (horizontal(second_row, left, last_x, out.x1, out.y1))
        found_q = true;
    if (vertical(last_x, top, last_y, out.x1, out.y1))
        found_q = true;
    return found_p && found_q;
}

// The bit of a pattern for an offset from the start point (taken modulo 32, non-negative).
inline std::uint32_t pattern_bit(std::int64_t offset) {
    return std::uint32_t(((offset % 32) + 32) % 32);
}

// ---- horizontal and vertical runs -----------------------------------------------------------

template <int Bytes, bool Vertical>
void run_body(Image& image, const Rect& rect, std::uint32_t value, LinePoint start, std::int32_t length,
              std::uint32_t pattern) {
    if (rect.empty())
        return;
    const std::int64_t x = start.x, y = start.y;
    Segment<std::int64_t> s{x, y, Vertical ? x : x + length, Vertical ? y + length : y}, c{};
    if (!clip_segment<std::int64_t>(s, rect.left, rect.top, rect.right, rect.bottom, c))
        return;
    const std::int64_t lo_x = std::min(c.x0, c.x1), hi_x = std::max(c.x0, c.x1);
    const std::int64_t lo_y = std::min(c.y0, c.y1), hi_y = std::max(c.y0, c.y1);
    const Rect box{std::int32_t(lo_x), std::int32_t(lo_y), std::int32_t(hi_x + 1), std::int32_t(hi_y + 1)};
    PixelWriter<Bytes> out(image, intersect(box, rect), value);
    if (!out.ready())
        return;
    if constexpr (Vertical) {
        std::uint32_t bit = pattern_bit(lo_y - y);
        for (std::int64_t row = lo_y; row <= hi_y; ++row, bit = (bit + 1) & 31)
            if ((pattern >> bit) & 1)
                out.put(x, row);
    } else {
        std::uint32_t bit = pattern_bit(lo_x - x);
        for (std::int64_t col = lo_x; col <= hi_x; ++col, bit = (bit + 1) & 31)
            if ((pattern >> bit) & 1)
                out.put(col, y);
    }
}

// ---- general line ---------------------------------------------------------------------------

template <int Bytes>
void line_body(Image& image, const Rect& rect, std::uint32_t value, const float ends[4]) {
    if (rect.empty())
        return;
    Segment<float> c{};
    if (!clip_segment<float>(Segment<float>{ends[0], ends[1], ends[2], ends[3]}, float(rect.left),
                             float(rect.top), float(rect.right), float(rect.bottom), c))
        return;
    // Clipped points lie on or inside the rectangle, so every conversion below is in range.
    const float box_left_f = std::min(c.x0, c.x1), box_top_f = std::min(c.y0, c.y1);
    const Rect box{std::int32_t(box_left_f), std::int32_t(box_top_f),
                   std::int32_t(box_left_f + std::fabs(c.x1 - c.x0) + 1.0f),
                   std::int32_t(box_top_f + std::fabs(c.y1 - c.y0) + 1.0f)};
    PixelWriter<Bytes> out(image, intersect(box, rect), value);
    if (!out.ready())
        return;
    const Rect& area = out.area();
    const std::int32_t dx = std::int32_t(std::fabs(c.x0 - c.x1)), dy = std::int32_t(std::fabs(c.y0 - c.y1));
    const bool x_major = dx >= dy;
    // Along the major axis u from u0 to u1; the minor coordinate v starts at v0 and moves by the
    // slope per step. `origin` is the box's minor edge, `lo`/`hi` the area's minor range.
    auto walk = [&](float u0, float v0, float u1, float v1, auto&& put, float origin, float lo, float hi) {
        if (u0 > u1) {
            std::swap(u0, u1);
            std::swap(v0, v1);
        }
        put(std::int64_t(u0), std::int64_t(v0));
        if (u1 == u0)
            return;  // no slope: the first pixel is the whole line
        const float k = (v1 - v0) / (u1 - u0);
        const std::int64_t first = std::int64_t(float(std::ceil(double(u0))));
        const std::int64_t last = std::int64_t(float(std::ceil(double(u1))));
        float r = v0 + (float(first) - u0) * k - origin;
        for (std::int64_t u = first; u <= last; ++u, r += k) {
            const float v = origin + std::floor(r);
            if (v >= lo && v < hi)
                put(u, std::int64_t(v));
        }
    };
    if (x_major)
        walk(
            c.x0, c.y0, c.x1, c.y1, [&](std::int64_t u, std::int64_t v) { out.put(u, v); }, float(box.top),
            float(area.top), float(area.bottom));
    else
        walk(
            c.y0, c.x0, c.y1, c.x1, [&](std::int64_t u, std::int64_t v) { out.put(v, u); }, float(box.left),
            float(area.left), float(area.right));
}

}  // namespace

// ---- Implementations ------------------------------------------------------------------------

namespace {

// Each op's body for a pixel width, run over the op's settled rectangle.
template <int Bytes>
void width_body(const UOpFillStd& op) {
    Rect whole;
    fill_body<Bytes>(*op.image, detail::dest_rect(op, whole), op.colour);
}
template <int Bytes>
void width_body(const UOpHLineStd& op) {
    Rect whole;
    run_body<Bytes, false>(*op.image, detail::dest_rect(op, whole), op.colour, op.start, op.length,
                           op.pattern);
}
template <int Bytes>
void width_body(const UOpVLineStd& op) {
    Rect whole;
    run_body<Bytes, true>(*op.image, detail::dest_rect(op, whole), op.colour, op.start, op.length,
                          op.pattern);
}
template <int Bytes>
void width_body(const UOpLineStd& op) {
    Rect whole;
    line_body<Bytes>(*op.image, detail::dest_rect(op, whole), op.colour, op.ends);
}

// The format operations of every unary Implementation of op class X. They do not depend on the
// Implementation's format: each runs X's body for the width of the format it is called for, so
// they are written once per op class and shared by its eight Implementations.
template <class X>
class UnaryImplementation : public X {
public:
    explicit UnaryImplementation(const X& op) : X(op) {}
    OSTRA_G_STAGE_TWO_OPERATIONS
    template <class S>
    void source_format_() {
        width_body<S::size>(static_cast<const X&>(*this));
    }
};

}  // namespace

template <class F>
class UOpFillStdImplementation : public UnaryImplementation<UOpFillStd> {
public:
    using UnaryImplementation<UOpFillStd>::UnaryImplementation;
};

template <class F>
class UOpHLineStdImplementation : public UnaryImplementation<UOpHLineStd> {
public:
    using UnaryImplementation<UOpHLineStd>::UnaryImplementation;
};

template <class F>
class UOpVLineStdImplementation : public UnaryImplementation<UOpVLineStd> {
public:
    using UnaryImplementation<UOpVLineStd>::UnaryImplementation;
};

template <class F>
class UOpLineStdImplementation : public UnaryImplementation<UOpLineStd> {
public:
    using UnaryImplementation<UOpLineStd>::UnaryImplementation;
};

namespace {
template <class F>
void fill_stage_one(const UOpFillStd& op) {
    detail::unary_stage_one<UOpFillStdImplementation<F>>(op);
}
template <class F>
void h_line_stage_one(const UOpHLineStd& op) {
    detail::unary_stage_one<UOpHLineStdImplementation<F>>(op);
}
template <class F>
void v_line_stage_one(const UOpVLineStd& op) {
    detail::unary_stage_one<UOpVLineStdImplementation<F>>(op);
}
template <class F>
void line_stage_one(const UOpLineStd& op) {
    detail::unary_stage_one<UOpLineStdImplementation<F>>(op);
}
}  // namespace

OSTRA_G_DEFINE_FORMAT_OPERATIONS(UOpFillStd, fill_stage_one)
OSTRA_G_DEFINE_FORMAT_OPERATIONS(UOpHLineStd, h_line_stage_one)
OSTRA_G_DEFINE_FORMAT_OPERATIONS(UOpVLineStd, v_line_stage_one)
OSTRA_G_DEFINE_FORMAT_OPERATIONS(UOpLineStd, line_stage_one)

}  // namespace ostra::g
