// Vectors, rotations and the matrix operations of the 3D animation code. Matrices are the
// library's row-major Matrix4 with row vectors (p' = p x M, translation in row 3); in a product
// A x B, A applies first. The projections are left-handed: the camera looks along +z and the
// visible depth range maps to z/w in [0, 1].
//
// Degenerate arguments never divide by zero: a projection whose near and far planes coincide,
// or whose width, height or angle is zero, answers the identity.
#pragma once

#include "base/foundation/matrix.h"

namespace ostra::math {

template <class T>
struct Vector3 {
    T x{}, y{}, z{};
};

template <class T>
struct Quaternion {
    T x{}, y{}, z{}, w{1};
};

using Vector3F = Vector3<float>;
using QuaternionF = Quaternion<float>;

}  // namespace ostra::math

namespace ostra::lark::a3d {

using math::Matrix4;

// A colour of four floats, each 0 to 1 as a rule.
struct RgbaF {
    float r = 0, g = 0, b = 0, a = 0;
};

// trunc(x * 255 + 0.5), held to 0..255 so that damaged values cannot overflow the conversion.
int unit_to_byte(float x) noexcept;

// The identity matrix.
Matrix4 identity_matrix() noexcept;
// a x b.
Matrix4 product(const Matrix4& a, const Matrix4& b) noexcept;
// diag(x, y, z, w).
Matrix4 diagonal(float x, float y, float z, float w) noexcept;
// The identity with (x, y, z) in row 3.
Matrix4 translation(float x, float y, float z) noexcept;
// The rotation by |r| about r/|r|; the identity for a zero vector.
Matrix4 rotation_vector(float x, float y, float z) noexcept;
// The rotation of a quaternion (not normalised here), acting on the first three columns.
Matrix4 rotation_quaternion(const math::QuaternionF& q) noexcept;

Matrix4 perspective(float near_plane, float far_plane, float fov, float aspect) noexcept;
Matrix4 orthographic_matrix(float near_plane, float far_plane, float width, float height) noexcept;
Matrix4 viewport_matrix(float x, float y, float width, float height, float zmin, float zmax) noexcept;
Matrix4 look_at(const math::Vector3F& eye, const math::Vector3F& target, const math::Vector3F& up) noexcept;
Matrix4 look_along(const math::Vector3F& eye, const math::Vector3F& direction,
                   const math::Vector3F& up) noexcept;
// The general inverse (LU decomposition with scaled partial pivoting; a zero pivot becomes
// 1e-20, so a singular matrix gives large finite values rather than a failure).
Matrix4 inverse(const Matrix4& m) noexcept;

// (x, y, z, 1) x M, keeping x, y, z (no division by w).
math::Vector3F transform_point(const math::Vector3F& p, const Matrix4& m) noexcept;
// (x, y, z, w) x M.
void transform_vector4(float* xyzw, const Matrix4& m) noexcept;

}  // namespace ostra::lark::a3d
