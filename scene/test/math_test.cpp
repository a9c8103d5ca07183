// scene/test/math_test.cpp
#include "scene/math.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "scene/test/matchers.h"

namespace orv::scene {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

TEST(Math, ProductsApplyTheLeftMatrixFirst) {
    // Points are row vectors, so the left matrix acts first: (0,0,0) moves to (1,0,0), then scales
    // to (2,0,0); in the other order, scaling leaves the origin in place and the move gives
    // (1,0,0).
    const Matrix m = Translation(1, 0, 0) * Scaling({2, 2, 2});
    ExpectNear(TransformCoord({0, 0, 0}, m), {2, 0, 0});
    ExpectNear(TransformCoord({0, 0, 0}, Scaling({2, 2, 2}) * Translation(1, 0, 0)), {1, 0, 0});
}

TEST(Math, ShortcutsMatchTheProducts) {
    const Matrix a = RotationYawPitchRoll(0.3f, -1.2f, 2.0f) * Translation(1, 2, 3);
    // Scaled(s, a) must equal Scaling(s) * a, and Translated(a, t) must equal a * Translation(t).
    ExpectNear(Scaled({2, 3, 4}, a), Scaling({2, 3, 4}) * a);
    ExpectNear(Translated(a, {5, 6, 7}), a * Translation(5, 6, 7));
    const Matrix z = RotationYawPitchRoll(0, 0, 0.7f), x = RotationYawPitchRoll(0, 0.4f, 0);
    // A combined rotation equals roll, then pitch, then yaw, as a product taken left to right.
    ExpectNear(RotationYawPitchRoll(-0.9f, 0.4f, 0.7f), z * x * RotationYawPitchRoll(-0.9f, 0, 0));
}

TEST(Math, YawPitchRollRollsThenPitchesThenYaws) {
    struct Case { const char* what; float yaw, pitch, roll; Vec3 in, out; };
    // Quarter turns map unit axes exactly onto unit axes; in "roll, then pitch", roll takes x to y
    // and pitch then takes y to z.
    const Case cases[] = {
        {"yaw turns z toward x", kHalfPi, 0, 0, {0, 0, 1}, {1, 0, 0}},
        {"yaw turns x toward -z", kHalfPi, 0, 0, {1, 0, 0}, {0, 0, -1}},
        {"pitch turns y toward z", 0, kHalfPi, 0, {0, 1, 0}, {0, 0, 1}},
        {"roll turns x toward y", 0, 0, kHalfPi, {1, 0, 0}, {0, 1, 0}},
        {"roll, then pitch", 0, kHalfPi, kHalfPi, {1, 0, 0}, {0, 0, 1}},
        {"pitch, then yaw", kHalfPi, kHalfPi, 0, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNear(TransformNormal(c.in, RotationYawPitchRoll(c.yaw, c.pitch, c.roll)), c.out);
    }
}

TEST(Math, LookAtAndProjectionAreLeftHanded) {
    // A camera at z = -5 looking at the origin sees it 5 units ahead on +z, as a left-handed view
    // should.
    const Matrix view = LookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(TransformCoord({0, 0, 0}, view), {0, 0, 5});
    ExpectNear(TransformCoord({1, 0, 0}, view), {1, 0, 5});
    // A camera on +x looking back at the origin sees world +z on its +x side.
    const Matrix side = LookAtLH({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(TransformCoord({0, 0, 1}, side), {1, 0, 5});

    // fov π/2 gives cot = 1, aspect 2 gives the x scale 0.5, and far/(far − near) = 11/10 = 1.1,
    // with −near × 1.1 = −1.1; the near plane z = 1 maps to depth 0 and the far plane z = 11 to
    // depth 1.
    const Matrix p = PerspectiveFovLH(kHalfPi, 2, 1, 11);
    const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.1f, 1}, {0, 0, -1.1f, 0}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], expected[r][c], 1e-6) << r << "," << c;
    }
    ExpectNear(TransformCoord({0, 0, 1}, p), {0, 0, 0});
    ExpectNear(TransformCoord({0, 0, 11}, p), {0, 0, 1});
}

TEST(Math, InverseUndoesAndSingularGivesIdentity) {
    const Matrix m = Scaling({2, 3, 4}) * RotationYawPitchRoll(0.3f, 0.2f, 0.1f) * Translation(1, 2, 3);
    ExpectNear(Inverse(m) * m, Matrix::Identity());
    // Zero x scale makes the matrix singular, and Inverse returns the identity instead.
    EXPECT_EQ(Inverse(Scaling({0, 1, 1})), Matrix::Identity());
}

TEST(Math, VectorsAndPlanes) {
    // Direction vectors ignore the translation row.
    ExpectNear(TransformNormal({1, 1, 1}, Translation(5, 5, 5)), {1, 1, 1});
    ExpectNear(Normalize({0, 3, 4}), {0, 0.6f, 0.8f});
    // Zero and NaN vectors normalize to the zero vector rather than to NaN.
    ExpectNear(Normalize({0, 0, 0}), {0, 0, 0});
    ExpectNear(Normalize({NAN, 1, 0}), {0, 0, 0});

    // Three points on the plane z = 2 give normal (0,0,1) and w = −2, so z − 2 = 0; collinear
    // points give an all-zero plane.
    const Plane p = PlaneFromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_NEAR(p.z, 1, 1e-6);
    EXPECT_NEAR(p.w, -2, 1e-6);
    EXPECT_EQ(PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), Plane(0, 0, 0, 0));
    // All four terms are divided by the normal's length, 2, giving (0,1,0,2).
    const Plane n = PlaneNormalize({0, 2, 0, 4});
    EXPECT_NEAR(n.y, 1, 1e-6);
    EXPECT_NEAR(n.w, 2, 1e-6);

    // With evenly spaced control points the spline is a straight line, so halfway between the
    // middle two points is 1.5.
    ExpectNear(CatmullRom({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, 0.5f), {1.5f, 1.5f, 1.5f});
}

}  // namespace
}  // namespace orv::scene
