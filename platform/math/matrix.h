// platform/math/matrix.h
#pragma once

#include <optional>
#include <span>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace orv::math {

// Vectors are glm's; matrices follow the stored data: row vectors, left-handed, the translation
// in the fourth row, and `a * b` transforms by a, then by b.
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;

// A 4x4 matrix in the layout of the stored data: m[row][column], rows in memory order, so the 64
// bytes of a stored matrix copy straight into `m`. A default matrix is the identity.
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix Identity() { return {}; }

    // Row `r` as a vector of its first three entries (row 3 is the translation).
    Vec3 Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
    void SetRow(int r, const Vec3& v) {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
    }
    Vec3 Translation() const { return Row(3); }
    void SetTranslation(const Vec3& v) { SetRow(3, v); }

    // The 16 entries row by row, in stored order.
    std::span<float, 16> Elements() { return std::span<float, 16>(&m[0][0], 16); }
    std::span<const float, 16> Elements() const { return std::span<const float, 16>(&m[0][0], 16); }

    bool operator==(const Matrix&) const = default;
};

// The product that transforms by `a`, then by `b`.
Matrix operator*(const Matrix& a, const Matrix& b);

Matrix Translation(const Vec3& t);
inline Matrix Translation(float x, float y, float z) { return Translation(Vec3(x, y, z)); }
Matrix Scaling(const Vec3& s);
inline Matrix Scaling(float x, float y, float z) { return Scaling(Vec3(x, y, z)); }
// Rotation by `roll` about z, then `pitch` about x, then `yaw` about y (angles in radians).
Matrix RotationYawPitchRoll(float yaw, float pitch, float roll);
// Scaling(s) * a and a * Translation(t), without the full products.
Matrix Scaled(const Vec3& s, const Matrix& a);
Matrix Translated(const Matrix& a, const Vec3& t);
// View matrix of an eye at `eye` looking at `at`, left-handed.
Matrix LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Left-handed perspective projection with a vertical field of view in radians; depth 0..1.
Matrix PerspectiveFovLH(float fovY, float aspect, float nearPlane, float farPlane);
// Left-handed orthographic projection of a w x h view; depth 0..1.
Matrix OrthoLH(float w, float h, float nearPlane, float farPlane);
Matrix Transpose(const Matrix& a);
// The inverse, by elimination in double precision on rows and columns scaled to a largest entry
// of 1, so a small but regular scaling inverts. nullopt for a matrix that is singular within float
// rounding (a pivot below 1e-6 after the scaling), has a non-finite entry, or whose inverse
// overflows a float.
std::optional<Matrix> TryInverse(const Matrix& a);
// TryInverse, or the identity when there is none.
inline Matrix Inverse(const Matrix& a) { return TryInverse(a).value_or(Matrix::Identity()); }

// `v` times `a`, all four components.
Vec4 Transform(const Vec4& v, const Matrix& a);
// `v` as a point (w = 1), divided by the resulting w when it is not 0.
Vec3 TransformCoord(const Vec3& v, const Matrix& a);
// `v` as a direction (w = 0): the translation does not apply.
Vec3 TransformNormal(const Vec3& v, const Matrix& a);

// `v` scaled to length 1; a zero or non-finite vector gives (0, 0, 0).
Vec3 Normalize(const Vec3& v);
// Whether every component is finite.
bool IsFinite(const Vec3& v);

}  // namespace orv::math
