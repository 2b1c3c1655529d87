/*
 * Checks that transform steps act on a point in the order of the calls, both in the plain Matrix3
 * and in Transform, which holds simple steps as separate values and builds a matrix when asked.
 * Steps that do not fit the separate values switch a Transform to matrix mode, where later steps
 * are multiplied in. The tests look at the mode and the stored values first and then send points
 * through GetMatrix, since the result must be the same in either form.
 */
#include "engine/graphics/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Lark::Matrix3;
using Lark::Transform;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

void ExpectMatrix(const Matrix3& m, const float (&expected)[3][3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5f) << r << "," << c;
    }
}

// Takes a non-const reference because GetMatrix builds the matrix from the stored steps and clears
// mDirty.
void ExpectPoint(Transform& t, float x, float y, float ex, float ey) {
    const Lark::FPoint2 p = t.GetMatrix().TransformPoint(x, y);
    EXPECT_NEAR(p.x, ex, 1e-4f);
    EXPECT_NEAR(p.y, ey, 1e-4f);
}

TEST(Matrix3, StepsActInCallOrder) {
    Matrix3 m;
    m.LoadIdentity();
    m.Scale(2, 3);
    // (1, 1) scales to (2, 3) and moves to (12, 23). The other order would give (22, 63), so the
    // check tells them apart.
    m.Translate(10, 20);  // after the scale
    const Lark::FPoint2 p = m.TransformPoint(1, 1);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);

    m.Rotate(kHalfPi);  // (x, y) -> (y, -x)
    const Lark::FPoint2 q = m.TransformPoint(1, 1);
    EXPECT_NEAR(q.x, 23, 1e-4f);
    EXPECT_NEAR(q.y, -12, 1e-4f);
    // With z = 1 the translation applies just as for a point, and z itself comes through
    // unchanged.
    const Lark::FVector3 v = m.TransformVector3(1, 1, 1);
    EXPECT_NEAR(v.x, 23, 1e-4f);
    EXPECT_NEAR(v.z, 1, 1e-6f);
}

TEST(Matrix3, MultiplyIsRowsTimesColumns) {
    Matrix3 a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    Matrix3 b{{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}};
    const float product[3][3] = {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}};
    ExpectMatrix(a.Multiply(b), product);
    Matrix3 out;
    EXPECT_EQ(&a.Multiply(out, b), &out);
    ExpectMatrix(out, product);
    // The output is also the left factor, so its entries must not be overwritten while later
    // products still need them.
    a.Multiply(a, b);  // into itself
    ExpectMatrix(a, product);
}

TEST(Transform, NewTransformIsTheIdentity) {
    Transform t;
    // Nothing has been built yet, so even the identity counts as dirty until the first GetMatrix.
    EXPECT_TRUE(t.mDirty);
    EXPECT_FALSE(t.mMatrixMode || t.mHaveRot || t.mHaveScale);
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ExpectMatrix(t.GetMatrix(), identity);
    EXPECT_FALSE(t.mDirty);
}

TEST(Transform, ScalesStayLazyWhileTheyFit) {
    // The last two columns are read only for the cases that stay lazy, so the zeros in the
    // matrix-mode rows are fillers.
    const struct {
        float first_x, first_y, second_x, second_y;
        bool matrix_mode;
        float scale_x, scale_y;
    } cases[] = {
        {2, 3, 0.5f, 1, false, 1, 3},                               // combined
        {-1, 1, 1, 1, false, -1, 1},                                // a horizontal mirror
        {-1, 1, -1, 1, true, 0, 0},                                 // mirroring the mirror needs the matrix
        {-1, 1, -2, 1, true, 0, 0},     {1, -1, 1, 1, true, 0, 0},  // a vertical flip always does
        {2, 2, -0.5f, 1, false, -1, 2},  // -0.5 x 2 is exactly -1: a mirror of the accumulated scale
    };
    for (const auto& c : cases) {
        Transform t;
        t.Scale(c.first_x, c.first_y);
        t.Scale(c.second_x, c.second_y);
        EXPECT_EQ(t.mMatrixMode, c.matrix_mode) << c.first_x << " then " << c.second_x;
        if (!c.matrix_mode) {
            EXPECT_TRUE(t.mHaveScale);
            EXPECT_FLOAT_EQ(t.mScaleX, c.scale_x);
            EXPECT_FLOAT_EQ(t.mScaleY, c.scale_y);
        }
        // Either way the matrix is the product of both scales.
        ExpectPoint(t, 1, 1, c.first_x * c.second_x, c.first_y * c.second_y);
    }
}

TEST(Transform, RotationsStayLazyUntilMixedWithAScale) {
    Transform rotated;
    rotated.Rotate(0.5f);
    rotated.Rotate(0.25f);
    EXPECT_FALSE(rotated.mMatrixMode);
    EXPECT_FLOAT_EQ(rotated.mRot, 0.75f);
    rotated.Scale(2, 2);
    EXPECT_TRUE(rotated.mMatrixMode);
    // (1, 0) turned by 0.75 is (cos, -sin), which the scale then doubles.
    ExpectPoint(rotated, 1, 0, 2 * std::cos(0.75f), -2 * std::sin(0.75f));

    Transform scaled;
    scaled.Scale(2, 2);
    scaled.Rotate(kHalfPi);
    EXPECT_TRUE(scaled.mMatrixMode);
    ExpectPoint(scaled, 1, 0, 0, -2);  // scaled first, then rotated

    Transform moved;
    moved.Translate(1, 0);
    moved.Scale(2, 2);  // a translation before the scale does not fit the lazy form
    EXPECT_TRUE(moved.mMatrixMode);
    ExpectPoint(moved, 0, 0, 2, 0);
}

TEST(Transform, TranslationsAroundARotation) {
    Transform before;
    before.Translate(5, 0);
    before.Rotate(kHalfPi);
    // A translation before a rotation still fits the separate values. The origin moves to (5, 0)
    // and the quarter turn takes it to (0, -5).
    EXPECT_FALSE(before.mMatrixMode);
    ExpectPoint(before, 0, 0, 0, -5);

    Transform after;
    after.Rotate(kHalfPi);
    after.Translate(5, 0);
    // A translation after the rotation has its own field, because it must not be turned: the
    // origin ends at (5, 0).
    EXPECT_FLOAT_EQ(after.mTransX2, 5);
    ExpectPoint(after, 0, 0, 5, 0);

    // Scale around a centre: translate, scale, translate back.
    Transform centred;
    centred.Scale(2, 2);
    centred.Translate(10, 10);
    EXPECT_FALSE(centred.mMatrixMode);
    // The move comes after the scale and is not doubled: (1, 1) becomes (2, 2), then (12, 12).
    ExpectPoint(centred, 1, 1, 12, 12);
}

TEST(Transform, MatrixModeKeepsComposing) {
    Transform t;
    t.Scale(1, -1);
    ASSERT_TRUE(t.mMatrixMode);
    t.Translate(3, 4);
    t.Rotate(kHalfPi);
    t.Scale(2, 1);
    // (1, 1) -> flip (1, -1) -> move (4, 3) -> rotate (3, -4) -> scale (6, -4)
    ExpectPoint(t, 1, 1, 6, -4);
}

}  // namespace
