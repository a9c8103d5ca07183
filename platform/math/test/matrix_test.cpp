// platform/math/test/matrix_test.cpp
#include "platform/math/matrix.h"

#include <gtest/gtest.h>

namespace orv::math {
namespace {

// The entries are compared one by one with an absolute tolerance, and each failure is tagged with
// its row and column.
void ExpectNear(const Matrix& a, const Matrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

TEST(Matrix, ComposesInStoredOrderWithTheTranslationInRowThree) {
    // Translating by 1 and then scaling by 2 moves the origin to x = 2, stored at element 12 (row
    // 3, column 0); the transpose moves it to row 0, column 3.
    const Matrix m = Translation(1, 0, 0) * Scaling(2, 2, 2);
    EXPECT_EQ(m.Translation(), Vec3(2, 0, 0));  // translated first, then scaled
    EXPECT_EQ(m.Elements()[12], 2.0f);
    EXPECT_EQ(Transpose(m).m[0][3], 2.0f);
    // Width 4 and height 2 map the corner (2, 1) to (1, 1); near 1 and far 11 map depths 1 and 11
    // to 0 and 1.
    const Matrix ortho = OrthoLH(4, 2, 1, 11);
    EXPECT_EQ(TransformCoord({2, 1, 1}, ortho), Vec3(1, 1, 0));
    EXPECT_EQ(TransformCoord({-2, -1, 11}, ortho), Vec3(-1, -1, 1));
    // With w 0, the translation row is multiplied by 0 and adds nothing.
    EXPECT_EQ(Transform({1, 2, 3, 0}, Translation(5, 5, 5)), Vec4(1, 2, 3, 0));
}

TEST(Matrix, InverseHandlesSmallScalesAndRefusesSingularMatrices) {
    struct Case { const char* what; Matrix m; };
    // The tiny and huge scales invert only because TryInverse scales rows and columns before
    // pivoting; the projection has m[3][3] = 0.
    const Case invertible[] = {
        {"rotation, scale and translation",
         Scaling(2, 3, 4) * RotationYawPitchRoll(0.3f, 0.2f, 0.1f) * Translation(1, 2, 3)},
        {"a tiny uniform scale", Scaling(1e-13f, 1e-13f, 1e-13f) * Translation(5, -2, 1)},
        {"one tiny axis", Scaling(1, 1e-9f, 1) * RotationYawPitchRoll(0.5f, 0, 0)},
        {"a huge scale", Scaling(1e12f, 1e12f, 1e12f)},
        {"a projection", PerspectiveFovLH(0.8f, 1.5f, 0.01f, 1000)},
    };
    for (const auto& c : invertible) {
        SCOPED_TRACE(c.what);
        const auto inverse = TryInverse(c.m);
        ASSERT_TRUE(inverse);
        ExpectNear(*inverse * c.m, Matrix::Identity(), 1e-5f);
        ExpectNear(c.m * Inverse(c.m), Matrix::Identity(), 1e-5f);
    }
    // Row 2 becomes row 0 scaled by 1e-6; row scaling gives both the same largest entry, so
    // elimination meets a pivot near zero whatever the factor.
    Matrix twoEqualRows = RotationYawPitchRoll(0.4f, 0.1f, 0);
    twoEqualRows.SetRow(2, twoEqualRows.Row(0) * 1e-6f);
    // 1e-39 is below float's normal range, and its inverse, 1e39, is above the largest float.
    const Case singular[] = {
        {"a flattened axis", Scaling(0, 1, 1)},
        {"a zero matrix", Matrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"proportional rows", twoEqualRows},
        {"a NaN entry", Translation(NAN, 0, 0)},
        {"an infinite entry", Scaling(INFINITY, 1, 1)},
        {"an inverse beyond float", Scaling(1e-39f, 1, 1)},
    };
    for (const auto& c : singular) {
        SCOPED_TRACE(c.what);
        // When no inverse exists, Inverse falls back to the identity.
        EXPECT_FALSE(TryInverse(c.m));
        EXPECT_EQ(Inverse(c.m), Matrix::Identity());
    }
}

}  // namespace
}  // namespace orv::math
