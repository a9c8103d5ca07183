// scene/math.h
#pragma once

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace orv::scene {

// Vectors are glm's; matrices follow the stored data: row vectors, left-handed, the translation
// in the fourth row, and `a * b` transforms by a, then by b.
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;

// A 4x4 matrix in the layout of the stored data: m[row][column], rows in memory order.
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

    bool operator==(const Matrix&) const = default;
};

// The product that transforms by `a`, then by `b`.
Matrix operator*(const Matrix& a, const Matrix& b);

Matrix Translation(const Vec3& t);
inline Matrix Translation(float x, float y, float z) { return Translation(Vec3(x, y, z)); }
Matrix Scaling(const Vec3& s);
// Rotation by `roll` about z, then `pitch` about x, then `yaw` about y (angles in radians).
Matrix RotationYawPitchRoll(float yaw, float pitch, float roll);
// Scaling(s) * a and a * Translation(t), without the full products.
Matrix Scaled(const Vec3& s, const Matrix& a);
Matrix Translated(const Matrix& a, const Vec3& t);
// View matrix of an eye at `eye` looking at `at`, left-handed.
Matrix LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Left-handed perspective projection with a vertical field of view in radians.
Matrix PerspectiveFovLH(float fovY, float aspect, float nearPlane, float farPlane);
// The inverse; a singular matrix gives the identity.
Matrix Inverse(const Matrix& a);

// `v` as a point (w = 1), divided by the resulting w when it is not 0.
Vec3 TransformCoord(const Vec3& v, const Matrix& a);
// `v` as a direction (w = 0): the translation does not apply.
Vec3 TransformNormal(const Vec3& v, const Matrix& a);

// `v` scaled to length 1; a zero or non-finite vector gives (0, 0, 0).
Vec3 Normalize(const Vec3& v);
// Whether every component is finite.
bool IsFinite(const Vec3& v);

// The Catmull-Rom spline through p1 (s = 0) and p2 (s = 1), shaped by p0 and p3.
Vec3 CatmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float s);

// A plane a x + b y + c z + d = 0 as (a, b, c, d).
using Plane = glm::vec4;
// The plane through three points, facing along (b - a) x (c - a), with a unit normal. Points on
// one line give a zero plane.
Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
// The plane scaled so that its normal has length 1; a zero normal leaves it as it is.
Plane PlaneNormalize(const Plane& p);

}  // namespace orv::scene
