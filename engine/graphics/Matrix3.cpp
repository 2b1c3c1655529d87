/*
 * Builds and applies 3 x 3 transforms. A matrix has no initial value, so LoadIdentity comes first,
 * and each later step multiplies its own matrix onto the left of what is already there.
 */
#include "engine/graphics/Matrix3.h"

#include <cmath>

namespace Lark {

void Matrix3::LoadIdentity() {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
    }
}

Matrix3 Matrix3::Multiply(const Matrix3& other) const {
    Matrix3 result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
        }
    }
    return result;
}

// The product is finished in a temporary before out is written, which is what lets out be one of
// the operands.
Matrix3& Matrix3::Multiply(Matrix3& out, const Matrix3& other) const {
    out = Multiply(other);
    return out;
}

// The bottom row is ignored, so no perspective divide takes place. After Translate(5, 0) and
// Scale(2, 2), the point (1, 1) maps to (12, 2).
FPoint2 Matrix3::TransformPoint(float x, float y) const {
    return FPoint2{m[0][0] * x + m[0][1] * y + m[0][2], m[1][0] * x + m[1][1] * y + m[1][2]};
}

// Here z weighs the translation column: 1 treats the vector as a point, 0 as a direction that
// translation does not move.
FVector3 Matrix3::TransformVector3(float x, float y, float z) const {
    return FVector3{m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
                    m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

void Matrix3::Translate(float tx, float ty) {
    Matrix3 t;
    t.LoadIdentity();
    t.m[0][2] = tx;
    t.m[1][2] = ty;
    *this = t.Multiply(*this);
}

// The angle is in radians: a quarter turn takes (1, 0) to (0, -1), which is up on screen.
void Matrix3::Rotate(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix3 r;
    r.LoadIdentity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    *this = r.Multiply(*this);
}

void Matrix3::Scale(float sx, float sy) {
    Matrix3 s;
    s.LoadIdentity();
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    *this = s.Multiply(*this);
}

}  // namespace Lark
