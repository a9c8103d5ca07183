// platform/math/test/bounds_test.cpp
#include "platform/math/bounds.h"

#include <gtest/gtest.h>

namespace orv::math {
namespace {

// An empty merged into an empty stays empty; the first Add copies the point, so min is (1, 2, 2)
// and the radius is sqrt(1 + 4 + 4) = 3.
TEST(Bounds, EmptyBoundsTakeTheFirstExtentAndAddNothingWhenMerged) {
    Bounds b = Bounds::Empty();
    b.Merge(Bounds::Empty());
    EXPECT_TRUE(b.empty());
    b.Add({1, 2, 2});
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b.min, Vec3(1, 2, 2));
    EXPECT_EQ(b.radius, 3.0f);
    // (-1, 0, 2) widens only min; its distance, sqrt(5), is below 3, so the radius stays.
    b.Add({-1, 0, 2});
    b.Merge(Bounds::Empty());
    EXPECT_EQ(b.min, Vec3(-1, 0, 2));
    EXPECT_EQ(b.max, Vec3(1, 2, 2));
    EXPECT_EQ(b.centre, Vec3(0, 1, 2));
    EXPECT_EQ(b.size, Vec3(2, 2, 0));
    EXPECT_EQ(b.radius, 3.0f);
}

// The aggregate sets centre, min, max, size and radius in that order, and isEmpty keeps its
// default false.
TEST(Bounds, GeometryOfAnyRadiusIsKept) {
    // A mesh whose farthest vertex lies 123 units from the origin is real geometry.
    const Bounds far = {{0, 0, 0}, {-123, 0, 0}, {123, 0, 0}, {246, 0, 0}, 123.0f};
    EXPECT_FALSE(far.empty());
    Bounds merged = Bounds::Empty();
    merged.Merge(far);
    Bounds point = Bounds::Empty();
    point.Add({0, 1, 0});
    merged.Merge(point);
    EXPECT_EQ(merged.min, Vec3(-123, 0, 0));
    EXPECT_EQ(merged.max, Vec3(123, 1, 0));
    EXPECT_EQ(merged.radius, 123.0f);
}

}  // namespace
}  // namespace orv::math
