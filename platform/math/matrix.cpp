// platform/math/matrix.cpp
#include "platform/math/matrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::math {

// Row i of the result is row i of a times b, the row-vector rule, so a point multiplied by the
// product meets a first.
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

// Scaling(s) on the left scales only rows 0 to 2 of a, so the translation row is left as it is.
Matrix Scaled(const Vec3& s, const Matrix& a) {
    Matrix r = a;
    for (int j = 0; j < 4; ++j) {
        r.m[0][j] *= s.x;
        r.m[1][j] *= s.y;
        r.m[2][j] *= s.z;
    }
    return r;
}

// a * Translation(t) adds column 3 of a, times t, to columns 0 to 2; for an affine a, whose column
// 3 is (0, 0, 0, 1), only the translation row changes.
Matrix Translated(const Matrix& a, const Vec3& t) {
    Matrix r = a;
    for (int i = 0; i < 4; ++i) {
        r.m[i][0] += a.m[i][3] * t.x;
        r.m[i][1] += a.m[i][3] * t.y;
        r.m[i][2] += a.m[i][3] * t.z;
    }
    return r;
}

// The three axes fill the columns of the rotation part, and the translation row holds minus the
// eye's coordinate along each axis, so the eye maps to the origin.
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

// c is the cotangent of half the field of view; with w = z after the divide, depth becomes q * (z
// - near) / z, so near gives 0 and far gives 1.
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

// x from -w/2 to w/2 maps to -1..1; depth maps as (z - near) / (far - near), so with near 1 and
// far 11, z 1 gives 0 and z 11 gives 1.
Matrix OrthoLH(float w, float h, float nearPlane, float farPlane) {
    Matrix r;
    r.m[0][0] = 2 / w;
    r.m[1][1] = 2 / h;
    r.m[2][2] = 1 / (farPlane - nearPlane);
    r.m[3][2] = nearPlane / (nearPlane - farPlane);
    return r;
}

Matrix Transpose(const Matrix& a) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

std::optional<Matrix> TryInverse(const Matrix& a) {
    // Gauss-Jordan elimination with partial pivoting on [R A C | R], where R and C scale each row,
    // then each column, to a largest entry of 1: the pivot cut then compares like with like
    // whatever the scale of the matrix. The right half ends as C^-1 A^-1, so row i of the result
    // is divided by column i's factor.
    // Float entries carry about 7 digits: a pivot below 1e-6 of its scale is rounding noise.
    constexpr double kCut = 1e-6;
    double w[4][8];
    for (int i = 0; i < 4; ++i) {
        double scale = 0;
        for (int j = 0; j < 4; ++j) {
            // A non-finite entry is refused before any arithmetic; a row whose largest entry is 0
            // is a zero row, so no inverse exists.
            if (!std::isfinite(a.m[i][j])) return std::nullopt;
            scale = std::max(scale, std::fabs(double(a.m[i][j])));
        }
        if (scale == 0) return std::nullopt;
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[i][j] / scale;
            // The right half starts as R, the diagonal of each row's 1 / scale, so it tracks every
            // row operation of the left half.
            w[i][j + 4] = i == j ? 1 / scale : 0;
        }
    }
    double columnScale[4];
    for (int j = 0; j < 4; ++j) {
        columnScale[j] = 0;
        for (int i = 0; i < 4; ++i) columnScale[j] = std::max(columnScale[j], std::fabs(w[i][j]));
        // A column that is all zero is a zero column of a, which has no inverse.
        if (columnScale[j] == 0) return std::nullopt;
        for (int i = 0; i < 4; ++i) w[i][j] /= columnScale[j];
    }
    // For Scaling(1e-13, 1e-13, 1e-13) * Translation(5, -2, 1), the scaling turns rows 0 to 2 into
    // unit rows, so the pivots are 1; unscaled, they would be 1e-13, far below kCut.
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        // The negated test also refuses a NaN pivot.
        if (!(std::fabs(w[pivot][c]) >= kCut)) return std::nullopt;
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        const double d = w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Dividing row i by columnScale[i] removes the C^-1 factor; an inverse beyond float
            // range, such as the 1e39 from Scaling(1e-39, 1, 1), becomes infinite here and is
            // refused.
            r.m[i][j] = float(w[i][j + 4] / columnScale[i]);
            if (!std::isfinite(r.m[i][j])) return std::nullopt;
        }
    return r;
}

Vec4 Transform(const Vec4& v, const Matrix& a) {
    Vec4 r(0.0f);
    for (int j = 0; j < 4; ++j) r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j] + v.w * a.m[3][j];
    return r;
}

Vec3 TransformCoord(const Vec3& v, const Matrix& a) {
    Vec4 r(0.0f);
    for (int j = 0; j < 4; ++j) r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j] + a.m[3][j];
    // A w of 0 leaves the components undivided instead of dividing by zero.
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
    // The negated test also catches a NaN length; an infinite length is refused because dividing
    // by it gives zeros or NaN.
    if (!(length > 0) || !std::isfinite(length)) return Vec3(0.0f);
    return v / length;
}

}  // namespace orv::math
