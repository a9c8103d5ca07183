// scene/math.h
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "platform/math/matrix.h"

namespace orv::scene {

// The bottom layer's vectors and matrices (row vectors, left-handed, the translation in the
// fourth row, `a * b` transforms by a, then by b), under the scene's names.
using math::Vec3;
using math::Vec4;
using math::Matrix;
using math::operator*;
using math::Translation;
using math::Scaling;
using math::RotationYawPitchRoll;
using math::Scaled;
using math::Translated;
using math::LookAtLH;
using math::PerspectiveFovLH;
using math::OrthoLH;
using math::Transpose;
using math::Inverse;
using math::TryInverse;
using math::Transform;
using math::TransformCoord;
using math::TransformNormal;
using math::Normalize;
using math::IsFinite;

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
