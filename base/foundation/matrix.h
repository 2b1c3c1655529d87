// The library's 4x4 float matrix and the small vector helpers of the same math code.
// Direct3D convention: points are row vectors multiplied from the left (p' = p x M) and the
// fourth row holds the translation.
#pragma once

#include <cstdint>

namespace ostra::math {

// 16 floats, row-major: element (r, c) is m[4 * r + c].
struct Matrix4 {
    float m[16];

    void identity() noexcept;
    void assign(const Matrix4& other) noexcept;
    // this = this x T(x, y, z).
    void translate(const float* xyz) noexcept;
    // this = this x diag(x, y, z, w).
    void scale(float x, float y, float z, float w) noexcept;
    // this = this x R for a 3x3 row-major rotation; column 3 is unchanged.
    void rotate(const float* rotation3x3) noexcept;
};

// A point or colour of four floats (x, y, z, w), also (red, green, blue, alpha) from 0 to 1.
struct Point4 {
    float x, y, z, w;
};

template <class T>
struct Vector2 {
    T x, y;
    // Scales a float vector by the fast inverse square root of its squared length.
    void normalize() noexcept;
};

using Vector2F = Vector2<float>;

// out = a x b. out may be a or b.
void multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) noexcept;

// (x, y, z, 1) x M without the division by w.
void transform_point(float* out_xyz, const float* xyz, const Matrix4& m) noexcept;
void transform_point(float* xyz, const Matrix4& m) noexcept;

// The 3x3 rotation for row vectors about the axis by the angle in radians; the identity for a
// zero axis.
void rotation_matrix(float* out3x3, const float* axis_xyz, float angle) noexcept;

Point4 make_point4(float x, float y, float z) noexcept;

void normalize(Vector2F& v) noexcept;

// 0xAARRGGBB from a colour of four floats, each channel times 255 truncated toward zero.
std::uint32_t pack_argb(const Point4& colour) noexcept;

template <>
inline void Vector2<float>::normalize() noexcept {
    math::normalize(*this);
}

}  // namespace ostra::math
