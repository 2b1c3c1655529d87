// Lark::Matrix3: a 3 x 3 float matrix for affine transforms of 2D points. Points are column
// vectors: (x, y) maps to (m00 x + m01 y + m02, m10 x + m11 y + m12). Translate, Rotate and
// Scale multiply on the left, so the steps act on points in call order.
#pragma once

namespace Lark {

struct FPoint2 {
    float x;
    float y;
};

struct FVector3 {
    float x;
    float y;
    float z;
};

class Matrix3 {
public:
    // Row by row: m[row][column].
    float m[3][3];

    void LoadIdentity();
    // this x other.
    Matrix3 Multiply(const Matrix3& other) const;
    // Writes this x other into out and answers it (out may be this or other).
    Matrix3& Multiply(Matrix3& out, const Matrix3& other) const;
    FPoint2 TransformPoint(float x, float y) const;
    FVector3 TransformVector3(float x, float y, float z) const;
    // T x this with T = [[1, 0, tx], [0, 1, ty], [0, 0, 1]].
    void Translate(float tx, float ty);
    // R x this with R = [[cos, sin, 0], [-sin, cos, 0], [0, 0, 1]]; with y growing downward a
    // positive angle turns counter-clockwise on screen.
    void Rotate(float angle);
    // S x this with S = [[sx, 0, 0], [0, sy, 0], [0, 0, 1]].
    void Scale(float sx, float sy);
};

}  // namespace Lark
