// scene/test/matchers.h
#pragma once

#include <gtest/gtest.h>

#include "scene/math.h"

namespace orv::scene {

// Checks each axis on its own, so a failure names the component that is out of tolerance rather
// than the whole vector.
inline void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Checks all sixteen entries and tags each failure with its row and column so a wrong term is easy
// to find.
inline void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "entry " << r << "," << c;
    }
}

// A matrix from its rows.
inline Matrix Rows(std::initializer_list<std::initializer_list<float>> rows) {
    // Fills entries in the order given, row by row and left to right; any entry the list leaves
    // out keeps whatever Matrix's default constructor put there.
    Matrix m;
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (float v : row) m.m[r][c++] = v;
        ++r;
    }
    return m;
}

}  // namespace orv::scene
