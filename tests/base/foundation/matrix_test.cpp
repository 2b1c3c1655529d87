/*
 * Checks the matrix helpers against element values worked out by hand or against the general
 * product. Points are row vectors multiplied from the left, so the translation sits in elements 12
 * to 14 and an appended operation multiplies on the right. The product is checked first against
 * the identity, then serves as the reference for translate, scale and rotate. Colour packing and
 * the approximate inverse square root are checked separately.
 */
#include "base/foundation/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/foundation/fast_inverse_sqrt.h"

namespace {

using ostra::math::Matrix4;

Matrix4 identity() {
    Matrix4 m;
    m.identity();
    return m;
}

// A matrix with distinct, non-trivial entries.
Matrix4 sample() {
    Matrix4 m;
    // Runs from -2.5 at element 0 to 4.25 at element 15. The last column is 0.25, -0.75, 5.25,
    // 4.25 rather than 0, 0, 0, 1, so mistakes involving w show up.
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i * 3 % 7) - 2.5f + 0.25f * i;
    return m;
}

void expect_matrix_eq(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

TEST(Matrix4, TranslateOnIdentityFillsOnlyTheTranslationRow) {
    Matrix4 m = identity();
    const float v[3] = {2, -3, 5};
    m.translate(v);
    Matrix4 expected = identity();
    expected.m[12] = 2;
    expected.m[13] = -3;
    expected.m[14] = 5;
    expect_matrix_eq(m, expected);
}

TEST(Matrix4, MultiplyByIdentityEitherSideAndInPlace) {
    const Matrix4 a = sample();
    Matrix4 out;
    ostra::math::multiply(out, identity(), a);
    expect_matrix_eq(out, a);
    ostra::math::multiply(out, a, identity());
    expect_matrix_eq(out, a);

    // Row-by-column product, also when the output is an operand.
    Matrix4 b = identity();
    // With the operands swapped, rows would mix instead of columns. Row 0 here gives 2 * -2.5 +
    // 0.75 = -4.25 in column 1.
    b.m[1] = 2;  // (0,1)
    Matrix4 in_place = a;
    ostra::math::multiply(in_place, in_place, b);
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(in_place.m[4 * r + 0], a.m[4 * r + 0]);
        EXPECT_FLOAT_EQ(in_place.m[4 * r + 1], 2 * a.m[4 * r + 0] + a.m[4 * r + 1]);
    }
}

TEST(Matrix4, AppendedOperationsEqualMultiplyingByTheirMatrix) {
    const Matrix4 a = sample();

    Matrix4 translated = a;
    const float v[3] = {1.5f, -2, 4};
    // Each row gains its own w times v: element 0 becomes -2.5 + 0.25 * 1.5 = -2.125.
    translated.translate(v);
    Matrix4 t = identity();
    t.m[12] = v[0], t.m[13] = v[1], t.m[14] = v[2];
    Matrix4 expected;
    ostra::math::multiply(expected, a, t);
    expect_matrix_eq(translated, expected);

    Matrix4 scaled = a;
    // The fourth factor scales the w column, so element 3 goes from 0.25 to 0.125.
    scaled.scale(2, 3, -1, 0.5f);
    Matrix4 s = identity();
    s.m[0] = 2, s.m[5] = 3, s.m[10] = -1, s.m[15] = 0.5f;
    ostra::math::multiply(expected, a, s);
    expect_matrix_eq(scaled, expected);

    float r[9];
    const float axis[3] = {1, 2, 3};
    ostra::math::rotation_matrix(r, axis, 0.7f);
    Matrix4 rotated = a;
    rotated.rotate(r);
    Matrix4 r4 = identity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r4.m[4 * row + col] = r[3 * row + col];
    ostra::math::multiply(expected, a, r4);
    expect_matrix_eq(rotated, expected);
}

TEST(Matrix4, TransformPoint) {
    const Matrix4 a = sample();
    const float origin[3] = {0, 0, 0};
    float out[3];
    ostra::math::transform_point(out, origin, a);
    EXPECT_FLOAT_EQ(out[0], a.m[12]);
    EXPECT_FLOAT_EQ(out[1], a.m[13]);
    EXPECT_FLOAT_EQ(out[2], a.m[14]);

    float p[3] = {1, 2, 3};
    // Here w would be 18.75, yet x must stay 13.5.
    ostra::math::transform_point(p, a);  // in place, no division by w
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(p[c], a.m[c] + 2 * a.m[4 + c] + 3 * a.m[8 + c] + a.m[12 + c]);
}

TEST(RotationMatrix, ZeroAxisGivesIdentityAndZTurnsXIntoY) {
    const float zero[3] = {0, 0, 0};
    float r[9];
    // Without a direction the angle must have no effect, and the comparison is exact.
    for (float angle : {0.0f, 1.0f, -4.0f}) {
        ostra::math::rotation_matrix(r, zero, angle);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(r[i], i % 4 == 0 ? 1.0f : 0.0f);
    }

    const float z[3] = {0, 0, 2};  // any length
    ostra::math::rotation_matrix(r, z, std::numbers::pi_v<float> / 2);
    Matrix4 m = identity();
    m.rotate(r);
    float p[3] = {1, 0, 0};
    ostra::math::transform_point(p, m);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);
}

TEST(PackArgb, ChannelsAreTruncatedFromAlphaDown) {
    // Half of 255 is 127.5, which truncates to 7F where rounding would give 80.
    EXPECT_EQ(ostra::math::pack_argb({1, 0.5f, 0, 1}), 0xFFFF7F00u);
    EXPECT_EQ(ostra::math::pack_argb({0.1f, 0.2f, 0.3f, 0.0f}), 0x0019334Cu);
    const auto p = ostra::math::make_point4(1, 2, 3);
    EXPECT_EQ(p.w, 1.0f);
}

TEST(FastInverseSqrt, ApproximatesAndNormalizes) {
    // Multiplying by the true root makes the tolerance relative, so small and large inputs are
    // held to the same accuracy.
    for (float x : {4.0f, 0.01f, 2.0f, 12345.0f})
        EXPECT_NEAR(ostra::lark::fast_inverse_sqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;

    ostra::math::Vector2F v{3, 4};
    ostra::math::normalize(v);
    EXPECT_NEAR(v.x, 0.6f, 0.002f);
    EXPECT_NEAR(v.y, 0.8f, 0.002f);
    ostra::math::Vector2F w{0, -9};
    w.normalize();
    EXPECT_NEAR(w.y, -1.0f, 0.002f);
}

}  // namespace
