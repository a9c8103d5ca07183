// platform/mesh/test/picking_test.cpp
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/mesh/picking.h"
#include "platform/mesh/shapes.h"

namespace {

using namespace orv::mesh;

// A 2×2×2 cube has its faces on the planes at ±1.
TEST(Picking, RayHitsOnTheCubeMatchTheBoxFaces) {
    auto cube = CreateBox(2, 2, 2);
    ASSERT_TRUE(cube);
    struct Case { glm::vec3 origin, direction; float distance; glm::vec3 normal; };
    // The first case travels from z = -5 to z = -1, a distance of 4. The second has a direction of
    // length 2 and travels 8 units from y = 9 to y = 1, which is t = 4. The third reaches the
    // corner (-1, -1, -1) at t = 3. The fourth starts inside and leaves through x = +1 at t = 1.
    const Case cases[] = {
        {{0.3f, 0.2f, -5}, {0, 0, 1}, 4.0f, {0, 0, -1}},
        {{0.3f, 9, 0.4f}, {0, -2, 0}, 4.0f, {0, 1, 0}},   // distance in units of |direction|
        {{-4, -4, -4}, {1, 1, 1}, 3.0f, {-1, 0, 0}},       // exactly through a corner
        {{0, 0, 0}, {1, 0, 0}, 1.0f, {1, 0, 0}},           // from inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << "," << c.origin.z);
        auto hit = Intersect(*cube, c.origin, c.direction);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, c.distance, 1e-5f);
        const auto idx = cube->Indices();
        const glm::vec3 v0 = cube->Position(idx[hit->face * 3]), v1 = cube->Position(idx[hit->face * 3 + 1]),
                        v2 = cube->Position(idx[hit->face * 3 + 2]);
        // The barycentric weights must rebuild the same point that the distance gives along the
        // ray.
        const glm::vec3 point = v0 + hit->u * (v1 - v0) + hit->v * (v2 - v0);
        const glm::vec3 expected = c.origin + c.direction * c.distance;
        EXPECT_NEAR(glm::distance(point, expected), 0.0f, 1e-5f);
        // Normals are checked only for cases with a non-negative x normal, which skips the corner
        // case. Any of the three faces meeting at the corner may be the one that is hit.
        if (c.normal.x >= 0) {
            EXPECT_EQ(cube->Normal(idx[hit->face * 3]), c.normal);
        }
    }
    uint32_t hits = 0;
    // The ray enters through the z = -1 face and leaves through the z = +1 face. One triangle of
    // each is crossed, giving two hits, and the entry is the nearest.
    EXPECT_TRUE(Intersect(*cube, {0.3f, 0.2f, -5}, {0, 0, 1}, &hits));
    EXPECT_EQ(hits, 2u);
    // y = 3 passes above the cube, whose top is at y = 1.
    EXPECT_FALSE(Intersect(*cube, {0, 3, -5}, {0, 0, 1}));
    EXPECT_FALSE(Intersect(*cube, {0, 0, -5}, {0, 0, -1}));  // pointing away
}

// A sphere mesh of radius 3 with 48 slices and 24 stacks, hit by rays whose expected distances
// come from the exact sphere.
TEST(Picking, RayHitsOnTheSphereMatchTheAnalyticSphere) {
    const float radius = 3.0f;
    const uint32_t slices = 48, stacks = 24;
    auto sphere = CreateSphere(radius, slices, stacks);
    ASSERT_TRUE(sphere);
    // The facets lie inside the true sphere by at most r (1 - cos(pi / stacks)) in each direction.
    const float tolerance = 2 * radius * (1 - std::cos(std::numbers::pi_v<float> / float(stacks)));
    for (int i = 0; i < 20; ++i) {
        // The origins sit at x = -10, with y from -1.3 to 1.17 and z from -0.4 to 0.55, so every
        // ray aimed along about +x crosses the radius-3 sphere.
        const glm::vec3 origin(-10.0f, 0.13f * float(i) - 1.3f, 0.05f * float(i) - 0.4f);
        const glm::vec3 direction = glm::normalize(glm::vec3(1.0f, 0.02f, -0.01f));
        // |o + t d|^2 = r^2, the nearer root.
        const float b = glm::dot(origin, direction);
        const float c = glm::dot(origin, origin) - radius * radius;
        const float expected = -b - std::sqrt(b * b - c);
        auto hit = Intersect(*sphere, origin, direction);
        ASSERT_TRUE(hit) << i;
        EXPECT_NEAR(hit->distance, expected, tolerance) << i;
        // The flat facets lie inside the true sphere, so the mesh can only be hit at or beyond the
        // exact entry distance, apart from the small 1e-4 slack.
        EXPECT_GE(hit->distance, expected - 1e-4f) << i;  // never outside the true sphere
    }
    // y = 3.5 lies above the radius of 3, so the ray misses even the true sphere.
    EXPECT_FALSE(Intersect(*sphere, {-10, 3.5f, 0}, {1, 0, 0}));
}

TEST(Picking, BoxTestAndProjectionRoundTrip) {
    // From x = -3 the ray reaches the x = -1 face after 2 units.
    EXPECT_FLOAT_EQ(*IntersectBox({-1, -1, -1}, {1, 1, 1}, {-3, 0, 0}, {1, 0, 0}), 2.0f);
    // An origin inside the box enters at 0.
    EXPECT_FLOAT_EQ(*IntersectBox({-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}), 0.0f);
    // y = 2 is outside the box's y slab, and the ray is parallel to that slab, so it misses.
    EXPECT_FALSE(IntersectBox({-1, -1, -1}, {1, 1, 1}, {-3, 2, 0}, {1, 0, 0}));

    // A left-handed perspective projection (stored order), a view moved back 10 units.
    const float fov = 0.8f, aspect = 4.0f / 3.0f, zn = 1.0f, zf = 100.0f;
    // yScale is cot(fov / 2). q maps the near plane to depth 0 and the far plane to 1 after the
    // perspective divide.
    const float yScale = std::cos(fov / 2) / std::sin(fov / 2), q = zf / (zf - zn);
    Matrix projection;
    projection.m[0][0] = yScale / aspect;
    projection.m[1][1] = yScale;
    projection.m[2][2] = q;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -q * zn;
    projection.m[3][3] = 0.0f;
    Matrix view;
    view.SetTranslation({0, 0, 10});
    Matrix world;
    world.SetTranslation({1, 2, 3});
    const Viewport viewport{0, 0, 640, 480, 0, 1};

    // This point cancels the world translation, which leaves it at the origin. The view then puts
    // it 10 units ahead on the view axis, at the screen centre.
    const glm::vec3 centre = Project({-1, -2, -3}, viewport, projection, view, world);
    EXPECT_NEAR(centre.x, 320.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 240.0f, 1e-3f);
    // Raising the point by 2 along y must move it up the screen, to a smaller y.
    const glm::vec3 up = Project({-1, 0, -3}, viewport, projection, view, world);
    EXPECT_LT(up.y, 240.0f);  // screen y grows downwards

    // Points in front of the camera at several depths must survive a Project and Unproject round
    // trip within 1e-3.
    const glm::vec3 points[] = {{0.5f, -1, 2}, {3, 4, -5}, {-2, 0.25f, 30}};
    for (const glm::vec3& p : points) {
        const glm::vec3 screen = Project(p, viewport, projection, view, world);
        const auto back = Unproject(screen, viewport, projection, view, world);
        ASSERT_TRUE(back);
        EXPECT_NEAR(glm::distance(*back, p), 0.0f, 1e-3f);
    }
    // A default viewport has zero width, so Unproject refuses it.
    EXPECT_FALSE(Unproject({1, 1, 0}, Viewport{}, projection, view, world));
}

}  // namespace
