/*
 * Keeps a transform as a translation, a rotation or scale, and a second translation, which
 * MakeMatrix combines on demand. A step that does not fit this form switches to matrix mode, where
 * calls change mMatrix directly.
 */
#include "engine/graphics/Transform.h"

namespace Lark {

Transform::Transform()
    : mDirty(true),
      mMatrixMode(false),
      mHaveRot(false),
      mHaveScale(false),
      mTransX1(0),
      mTransY1(0),
      mTransX2(0),
      mTransY2(0),
      mScaleX(1),
      mScaleY(1),
      mRot(0) {
    mMatrix.LoadIdentity();
}

void Transform::MakeMatrix() {
    if (!mDirty)
        return;
    mDirty = false;
    mMatrix.LoadIdentity();
    mMatrix.m[0][2] = mTransX1;
    mMatrix.m[1][2] = mTransY1;
    if (mHaveScale) {
        mMatrix.m[0][0] = mScaleX;
        mMatrix.m[1][1] = mScaleY;
    } else if (mHaveRot) {
        mMatrix.Rotate(mRot);
    }
    if (mTransX2 != 0 || mTransY2 != 0)
        mMatrix.Translate(mTransX2, mTransY2);
}

const Matrix3& Transform::GetMatrix() {
    MakeMatrix();
    return mMatrix;
}

void Transform::SwitchToMatrixMode() {
    if (mMatrixMode)
        return;
    mMatrixMode = true;
    // Folds the parts in and clears mDirty. Nothing sets it again in this mode, so later matrix
    // edits are not rebuilt away.
    MakeMatrix();
}

void Transform::Translate(float x, float y) {
    if (mMatrixMode) {
        mMatrix.Translate(x, y);
        return;
    }
    mDirty = true;
    // Translate by 10, rotate, translate by 5 leaves 10 in mTransX1 and 5 in mTransX2.
    if (mHaveRot || mHaveScale) {
        mTransX2 += x;
        mTransY2 += y;
    } else {
        mTransX1 += x;
        mTransY1 += y;
    }
}

void Transform::Rotate(float angle) {
    if (!mMatrixMode && !mHaveScale) {
        mRot += angle;
        mDirty = true;
        mHaveRot = true;
        return;
    }
    SwitchToMatrixMode();
    mMatrix.Rotate(angle);
}

void Transform::Scale(float sx, float sy) {
    if (!mMatrixMode) {
        // A negative sx avoids matrix mode only if the combined scale is exactly -1, as for a
        // first Scale(-1, 1).
        const bool mirror = sx * mScaleX == -1.0f;
        if (!mHaveRot && mTransX1 == 0 && mTransY1 == 0 && sy >= 0 && (sx >= 0 || mirror)) {
            mScaleX *= sx;
            mScaleY *= sy;
            mDirty = true;
            mHaveScale = true;
            return;
        }
    }
    SwitchToMatrixMode();
    mMatrix.Scale(sx, sy);
}

}  // namespace Lark
