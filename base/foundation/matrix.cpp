/*
 * Edits 4x4 transforms in place and applies them to points. Because translate, scale and rotate
 * multiply on the right, each takes effect after the transforms already in the matrix. They read
 * the old elements, so the matrix must be filled first, for instance by identity or assign. The
 * nine floats from rotation_matrix are laid out as rotate expects them.
 */
#include "base/foundation/matrix.h"

#include <cmath>
#include <cstring>

#include "base/foundation/fast_inverse_sqrt.h"

namespace ostra::math {

void Matrix4::identity() noexcept {
    std::memset(m, 0, sizeof m);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix4::assign(const Matrix4& other) noexcept {
    std::memmove(m, other.m, sizeof m);
}

void Matrix4::translate(const float* xyz) noexcept {
    for (int r = 0; r < 4; ++r) {
        float* row = m + 4 * r;
        // In a matrix whose column 3 is 0, 0, 0, 1, only the fourth row changes.
        const float w = row[3];
        row[0] += xyz[0] * w;
        row[1] += xyz[1] * w;
        row[2] += xyz[2] * w;
    }
}

void Matrix4::scale(float x, float y, float z, float w) noexcept {
    for (int r = 0; r < 4; ++r) {
        float* row = m + 4 * r;
        row[0] *= x;
        row[1] *= y;
        row[2] *= z;
        row[3] *= w;
    }
}

void Matrix4::rotate(const float* R) noexcept {
    for (int r = 0; r < 4; ++r) {
        float* row = m + 4 * r;
        // Each new element needs all three old ones, so they are copied before row[0] is
        // overwritten.
        const float a = row[0], b = row[1], c = row[2];
        row[0] = a * R[0] + b * R[3] + c * R[6];
        row[1] = a * R[1] + b * R[4] + c * R[7];
        row[2] = a * R[2] + b * R[5] + c * R[8];
    }
}

void multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) noexcept {
    // Sums collect in a local array, since writing straight to out would destroy elements still to
    // be read when out is a or b.
    float result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            result[4 * r + c] = sum;
        }
    std::memcpy(out.m, result, sizeof result);
}

void transform_point(float* out, const float* p, const Matrix4& M) noexcept {
    const float* m = M.m;
    // Copied first so that out and p may be the same array, as in the overload below.
    const float x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void transform_point(float* xyz, const Matrix4& m) noexcept {
    transform_point(xyz, xyz, m);
}

void rotation_matrix(float* out, const float* axis, float angle) noexcept {
    const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (n == 0.0f) {
        static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(out, kIdentity, sizeof kIdentity);
        return;
    }
    // The axis may have any nonzero length: (0, 0, 2) becomes (0, 0, 1), and a quarter turn then
    // takes (1, 0, 0) to about (0, 1, 0).
    const float x = axis[0] / n, y = axis[1] / n, z = axis[2] / n;
    const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    out[0] = c + x * x * t;
    out[1] = x * y * t + z * s;
    out[2] = x * z * t - y * s;
    out[3] = x * y * t - z * s;
    out[4] = c + y * y * t;
    out[5] = y * z * t + x * s;
    out[6] = x * z * t + y * s;
    out[7] = y * z * t - x * s;
    out[8] = c + z * z * t;
}

Point4 make_point4(float x, float y, float z) noexcept {
    return {x, y, z, 1.0f};
}

void normalize(Vector2F& v) noexcept {
    const float k = lark::fast_inverse_sqrt(v.x * v.x + v.y * v.y);
    v.x *= k;
    v.y *= k;
}

std::uint32_t pack_argb(const Point4& colour) noexcept {
    auto channel = [](float value) {
        // Nothing is clamped, the mask just keeps the low eight bits: 0.5 gives 127, while 2.0
        // gives 510 and then 254.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 255.0f)) & 0xFFu;
    };
    return channel(colour.w) << 24 | channel(colour.x) << 16 | channel(colour.y) << 8 | channel(colour.z);
}

}  // namespace ostra::math
