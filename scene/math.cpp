// scene/math.cpp
#include "scene/math.h"

#include "anim/animated_value.h"

namespace orv::scene {

Vec3 CatmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float s) {
    // The points are widened with w = 0 for the four-component spline, and w is dropped from the
    // result.
    return Vec3(anim::CatmullRom(Vec4(p0, 0), Vec4(p1, 0), Vec4(p2, 0), Vec4(p3, 0), s));
}

Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = Normalize(glm::cross(b - a, c - a));
    return Plane(n, -glm::dot(n, a));
}

Plane PlaneNormalize(const Plane& p) {
    const float length = glm::length(Vec3(p));
    // The negated test also treats a NaN length as zero.
    if (!(length > 0)) return p;
    return p / length;
}

}  // namespace orv::scene
