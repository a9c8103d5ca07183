// scene/math.cpp
#include "scene/math.h"

#include <cstring>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "anim/animated_value.h"

namespace orv::scene {

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

Matrix Translation(const Vec3& t) {
    Matrix r;
    r.SetTranslation(t);
    return r;
}

Matrix Scaling(const Vec3& s) {
    Matrix r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

Matrix RotationYawPitchRoll(float yaw, float pitch, float roll) {
    // RotationZ(roll) * RotationX(pitch) * RotationY(yaw), multiplied out.
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    Matrix r;
    r.m[0][0] = cr * cy + sr * sp * sy;
    r.m[0][1] = sr * cp;
    r.m[0][2] = sr * sp * cy - cr * sy;
    r.m[1][0] = cr * sp * sy - sr * cy;
    r.m[1][1] = cr * cp;
    r.m[1][2] = sr * sy + cr * sp * cy;
    r.m[2][0] = cp * sy;
    r.m[2][1] = -sp;
    r.m[2][2] = cp * cy;
    return r;
}

Matrix Scaled(const Vec3& s, const Matrix& a) {
    Matrix r = a;
    for (int j = 0; j < 4; ++j) {
        r.m[0][j] *= s.x;
        r.m[1][j] *= s.y;
        r.m[2][j] *= s.z;
    }
    return r;
}

Matrix Translated(const Matrix& a, const Vec3& t) {
    Matrix r = a;
    for (int i = 0; i < 4; ++i) {
        r.m[i][0] += a.m[i][3] * t.x;
        r.m[i][1] += a.m[i][3] * t.y;
        r.m[i][2] += a.m[i][3] * t.z;
    }
    return r;
}

Matrix LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    const Vec3 zAxis = Normalize(at - eye);
    const Vec3 xAxis = Normalize(glm::cross(up, zAxis));
    const Vec3 yAxis = glm::cross(zAxis, xAxis);
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = xAxis[i];
        r.m[i][1] = yAxis[i];
        r.m[i][2] = zAxis[i];
    }
    r.SetTranslation({-glm::dot(xAxis, eye), -glm::dot(yAxis, eye), -glm::dot(zAxis, eye)});
    return r;
}

Matrix PerspectiveFovLH(float fovY, float aspect, float nearPlane, float farPlane) {
    const float c = std::cos(fovY / 2) / std::sin(fovY / 2);
    const float q = farPlane / (farPlane - nearPlane);
    Matrix r;
    r.m[0][0] = c / aspect;
    r.m[1][1] = c;
    r.m[2][2] = q;
    r.m[2][3] = 1;
    r.m[3][2] = -q * nearPlane;
    r.m[3][3] = 0;
    return r;
}

Matrix Inverse(const Matrix& a) {
    // The inverse of the transpose is the transpose of the inverse, so glm's column-major
    // inverse works on our rows unchanged.
    glm::mat4 g;
    std::memcpy(&g, a.m, sizeof a.m);
    const float det = glm::determinant(g);
    if (det == 0 || !std::isfinite(det)) return Matrix::Identity();
    const glm::mat4 inv = glm::inverse(g);
    Matrix r;
    std::memcpy(r.m, &inv, sizeof r.m);
    return r;
}

Vec3 TransformCoord(const Vec3& v, const Matrix& a) {
    Vec4 r(0.0f);
    for (int j = 0; j < 4; ++j) r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j] + a.m[3][j];
    if (r.w != 0) return Vec3(r) / r.w;
    return Vec3(r);
}

Vec3 TransformNormal(const Vec3& v, const Matrix& a) {
    Vec3 r;
    for (int j = 0; j < 3; ++j) r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j];
    return r;
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 Normalize(const Vec3& v) {
    const float length = glm::length(v);
    if (!(length > 0) || !std::isfinite(length)) return Vec3(0.0f);
    return v / length;
}

Vec3 CatmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float s) {
    return Vec3(anim::CatmullRom(Vec4(p0, 0), Vec4(p1, 0), Vec4(p2, 0), Vec4(p3, 0), s));
}

Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = Normalize(glm::cross(b - a, c - a));
    return Plane(n, -glm::dot(n, a));
}

Plane PlaneNormalize(const Plane& p) {
    const float length = glm::length(Vec3(p));
    if (!(length > 0)) return p;
    return p / length;
}

}  // namespace orv::scene
