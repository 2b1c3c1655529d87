/*
 * Builds and applies the 4x4 matrices used for animation: rotations, projections, views and an
 * inverse. Matrices are sixteen floats in row order and points are row vectors multiplied from the
 * left, so translation sits in entries 12 to 14. Degenerate projection or rotation input gives the
 * identity matrix instead of infinities, and no function here reports an error.
 */
#include "framework/a3d/math3d.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace ostra::lark::a3d {

// Rounds to nearest by adding one half: 0.5 gives 128.0 and so 128. The negated test also sends
// NaN to 0, and both limits are checked before the cast because converting an out-of-range float
// to int is undefined.
int unit_to_byte(float x) noexcept {
    const float v = x * 255.0f + 0.5f;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<int>(v);
}

Matrix4 identity_matrix() noexcept {
    Matrix4 m;
    m.identity();
    return m;
}

Matrix4 product(const Matrix4& a, const Matrix4& b) noexcept {
    Matrix4 out;
    math::multiply(out, a, b);
    return out;
}

// Relies on the braces to zero the twelve entries it does not set.
Matrix4 diagonal(float x, float y, float z, float w) noexcept {
    Matrix4 m{};
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    m.m[15] = w;
    return m;
}

Matrix4 translation(float x, float y, float z) noexcept {
    Matrix4 m = identity_matrix();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// The vector's direction is the axis and its length the angle, so (0, 0, 1.5) turns by 1.5 about
// z. A zero length has no axis to divide out, and a length that is not finite would spread NaN;
// both give the identity.
Matrix4 rotation_vector(float x, float y, float z) noexcept {
    Matrix4 m = identity_matrix();
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f || !std::isfinite(length))
        return m;
    const float axis[3] = {x / length, y / length, z / length};
    float r[9];
    math::rotation_matrix(r, axis, length);
    m.rotate(r);
    return m;
}

// Expects a unit quaternion, as nothing is normalised here: x = y = 0 with z = w = 1 gives a first
// row of -1, -2, 0, which is no rotation.
Matrix4 rotation_quaternion(const math::QuaternionF& q) noexcept {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                        2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                        2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    Matrix4 m = identity_matrix();
    m.rotate(r);
    return m;
}

// The field of view, in radians, spans x; y is scaled by the aspect on top. Entry 11 copies z into
// w for the later divide, and depth runs from 0 at n to 1 at f. With n = 1 and f = 2, entries 10
// and 14 are 2 and -2, so z = 2 gives 2, divided by w = 2, which is 1.
Matrix4 perspective(float n, float f, float fov, float aspect) noexcept {
    const float t = std::tan(fov / 2);
    if (f == n || t == 0.0f || !std::isfinite(t) || !std::isfinite(aspect))
        return identity_matrix();
    const float c = 1.0f / t;
    Matrix4 m{};
    m.m[0] = c;
    m.m[5] = c * aspect;
    m.m[10] = f / (f - n);
    m.m[11] = 1.0f;
    m.m[14] = -n * f / (f - n);
    return m;
}

// Maps a box of size w by h centred on the axis to -1..1, and depth n..f to 0..1. With w = 4 the x
// scale is 0.5, so x = 2 lands on 1. Here w stays 1, so no perspective divide takes effect.
Matrix4 orthographic_matrix(float n, float f, float w, float h) noexcept {
    if (f == n || w == 0.0f || h == 0.0f)
        return identity_matrix();
    Matrix4 m{};
    m.m[0] = 2.0f / w;
    m.m[5] = 2.0f / h;
    m.m[10] = 1.0f / (f - n);
    m.m[14] = -n / (f - n);
    m.m[15] = 1.0f;
    return m;
}

// Maps -1..1 to the rectangle and depth 0..1 to zmin..zmax; y is not flipped. With x = 10 and
// width = 100, -1 goes to 10 and 1 goes to 110.
Matrix4 viewport_matrix(float x, float y, float width, float height, float zmin, float zmax) noexcept {
    Matrix4 m{};
    m.m[0] = width / 2;
    m.m[5] = height / 2;
    m.m[10] = zmax - zmin;
    m.m[12] = x + width / 2;
    m.m[13] = y + height / 2;
    m.m[14] = zmin;
    m.m[15] = 1.0f;
    return m;
}

namespace {

math::Vector3F sub(const math::Vector3F& a, const math::Vector3F& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const math::Vector3F& a, const math::Vector3F& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
math::Vector3F cross(const math::Vector3F& a, const math::Vector3F& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero instead of becoming NaN.
math::Vector3F normalised(const math::Vector3F& v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0.0f)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

// Builds a view matrix whose z axis is the viewing direction, with x and y derived by cross
// products. A zero direction, as when look_at gets equal points, leaves all three axes zero.
Matrix4 look_along(const math::Vector3F& eye, const math::Vector3F& direction,
                   const math::Vector3F& up_in) noexcept {
    const math::Vector3F z = normalised(direction);
    math::Vector3F up = up_in;
    // An up vector parallel to the view would make the cross product below vanish, so a
    // perpendicular one replaces it: (0, 0, 1) becomes (0, 1, 0), and (0, 1, 0) becomes (1, 0, 0).
    // The comparison with 1 presumes an up vector of unit length.
    if (std::fabs(std::fabs(dot(up, z)) - 1.0f) < 1.1920929e-7f) {
        if (up.x == 0 && up.y == 0 && up.z == 0)
            up = {0, 0, 0};
        else if (up.x == 0 && up.y == 0)
            up = normalised(cross(up, {1, 0, 0}));
        else
            up = normalised(cross(up, {0, 0, 1}));
    }
    const math::Vector3F x = normalised(cross(up, z));
    const math::Vector3F y = normalised(cross(z, x));
    Matrix4 m{};
    // The axes fill the columns, so a row vector times the matrix yields its dot product with each
    // axis; the last row shifts the eye to the origin.
    m.m[0] = x.x, m.m[1] = y.x, m.m[2] = z.x, m.m[3] = 0;
    m.m[4] = x.y, m.m[5] = y.y, m.m[6] = z.y, m.m[7] = 0;
    m.m[8] = x.z, m.m[9] = y.z, m.m[10] = z.z, m.m[11] = 0;
    m.m[12] = -dot(x, eye), m.m[13] = -dot(y, eye), m.m[14] = -dot(z, eye), m.m[15] = 1;
    return m;
}

Matrix4 look_at(const math::Vector3F& eye, const math::Vector3F& target, const math::Vector3F& up) noexcept {
    return look_along(eye, sub(target, eye), up);
}

// Splits the matrix into lower and upper triangular factors, held together in one array of
// doubles, then solves for one column of the inverse at a time.
Matrix4 inverse(const Matrix4& source) noexcept {
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = source.m[4 * r + c];
    int order[4];
    double scale[4];
    for (int r = 0; r < 4; ++r) {
        order[r] = r;
        double largest = 0;
        for (int c = 0; c < 4; ++c)
            largest = std::fmax(largest, std::fabs(a[r][c]));
        // Scaling by each row's largest entry lets pivots be compared fairly between rows of
        // different magnitude.
        scale[r] = largest == 0 ? 0 : 1.0 / largest;
    }
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        double best = -1;
        for (int r = k; r < 4; ++r) {
            const double value = std::fabs(a[r][k]) * scale[r];
            if (value > best) {
                best = value;
                pivot = r;
            }
        }
        if (pivot != k) {
            // Whole rows are swapped, including the multipliers already stored at their left, and
            // order remembers which source row now sits where.
            std::swap(a[pivot], a[k]);
            std::swap(scale[pivot], scale[k]);
            std::swap(order[pivot], order[k]);
        }
        // A singular matrix gets a tiny pivot instead of a division by zero. The result is then
        // huge rather than flagged: an all-zero matrix comes back with 1e20 on its diagonal.
        if (a[k][k] == 0)
            a[k][k] = 1.0e-20;
        for (int r = k + 1; r < 4; ++r) {
            a[r][k] /= a[k][k];
            for (int c = k + 1; c < 4; ++c)
                a[r][c] -= a[r][k] * a[k][c];
        }
    }
    Matrix4 out{};
    for (int column = 0; column < 4; ++column) {
        double x[4];
        for (int r = 0; r < 4; ++r) {
            // The identity column has to follow the row swaps, hence the lookup through order.
            double sum = order[r] == column ? 1.0 : 0.0;
            for (int c = 0; c < r; ++c)
                sum -= a[r][c] * x[c];
            x[r] = sum;
        }
        // Back substitution works in place from the last row up, so the entries after r are
        // already solved when row r needs them.
        for (int r = 3; r >= 0; --r) {
            double sum = x[r];
            for (int c = r + 1; c < 4; ++c)
                sum -= a[r][c] * x[c];
            x[r] = sum / a[r][r];
        }
        for (int r = 0; r < 4; ++r)
            out.m[4 * r + column] = static_cast<float>(x[r]);
    }
    return out;
}

math::Vector3F transform_point(const math::Vector3F& p, const Matrix4& m) noexcept {
    const float in[3] = {p.x, p.y, p.z};
    float out[3];
    math::transform_point(out, in, m);
    return {out[0], out[1], out[2]};
}

// Expects four floats and overwrites them. The temporary is needed because every result uses all
// four inputs; there is no divide by w.
void transform_vector4(float* v, const Matrix4& m) noexcept {
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m.m[c] + v[1] * m.m[4 + c] + v[2] * m.m[8 + c] + v[3] * m.m[12 + c];
    std::memcpy(v, out, sizeof out);
}

}  // namespace ostra::lark::a3d
