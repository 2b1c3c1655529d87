// Lark::Transform: a lazy 2D transform. As long as it can, it keeps a translation, then either a
// scale or a rotation, then a second translation as plain numbers, so drawing can use a cheap
// blit (plain, mirrored, stretched, rotated); when the operations no longer fit that form it
// switches to a full Matrix3 (matrix mode). Every operation acts after those before it.
#pragma once

#include "engine/graphics/Matrix3.h"

namespace Lark {

class Transform {
public:
    Transform();

    void Translate(float x, float y);
    // Radians.
    void Rotate(float angle);
    void Scale(float sx, float sy);
    // Builds the matrix from the pending values when they changed, and answers it.
    const Matrix3& GetMatrix();
    // Builds the matrix from the pending values when they changed since it was last built.
    void MakeMatrix();

    // Read by the drawing code to choose the blit.
    Matrix3 mMatrix;
    bool mDirty;
    bool mMatrixMode;          // the matrix is authoritative; the pending values are unused
    bool mHaveRot;             // an angle is pending
    bool mHaveScale;           // a scale is pending
    float mTransX1, mTransY1;  // translation before
    float mTransX2, mTransY2;  // translation after
    float mScaleX, mScaleY;
    float mRot;

private:
    void SwitchToMatrixMode();
};

}  // namespace Lark
