// platform/mesh/test/mesh_test.cpp
#include <gtest/gtest.h>

#include "platform/mesh/geometry.h"
#include "platform/mesh/mesh.h"
#include "platform/mesh/shapes.h"

namespace {

using namespace orv::mesh;

// Each case gives the expected stride and the byte offsets of the normal, diffuse colour and first
// two texture sets, with -1 for an absent component. For position, normal and one set the offsets
// are 12 bytes of position, normal at 12, texture at 24 with two floats, for a stride of 32.
TEST(VertexLayout, SizesAndOffsetsOfKnownFormats) {
    struct Case { uint32_t format; uint32_t stride; int32_t normal, diffuse, tex0, tex1; uint32_t size1; };
    const Case cases[] = {
        {fvf::kXyz, 12, -1, -1, -1, -1, 0},
        {fvf::kXyz | fvf::kNormal | fvf::kTex1, 32, 12, -1, 24, -1, 0},
        {0x40212, 44, 12, -1, 24, 32, 3},  // XYZ, NORMAL, TEX2 with a 3-component set 1
        {0xF0212, 32, 12, -1, 24, 28, 1},  // XYZ, NORMAL, two 1-component sets
        {fvf::kXyz | fvf::kNormal | fvf::kDiffuse | fvf::kTex1, 36, 12, 24, 28, -1, 0},
        {fvf::kXyzRhw | fvf::kDiffuse, 20, -1, 16, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const VertexLayout layout = LayoutOf(c.format);
        EXPECT_EQ(layout.stride, c.stride);
        EXPECT_EQ(layout.normal, c.normal);
        EXPECT_EQ(layout.diffuse, c.diffuse);
        EXPECT_EQ(layout.texCoord[0], c.tex0);
        EXPECT_EQ(layout.texCoord[1], c.tex1);
        EXPECT_EQ(layout.texCoordSize[1], c.size1);
    }
    // A texture count past what a layout supports gives size 0, and Create refuses such a format.
    // Create also refuses one face past the limit.
    EXPECT_EQ(VertexSize(fvf::Tex(9) | fvf::kXyz), 0u);
    EXPECT_FALSE(Mesh::Create(1, 3, fvf::Tex(9)));
    EXPECT_FALSE(Mesh::Create(Mesh::kMaxFaces + 1, 3, fvf::kXyz));
}

TEST(Mesh, CloneKeepsSharedComponentsAndZeroesNewOnes) {
    auto box = CreateBox(2, 4, 6);
    ASSERT_TRUE(box);
    // The clone adds a diffuse colour and a second, three-component texture set to a box that has
    // only positions and normals.
    auto clone = box->CloneFvf(fvf::kXyz | fvf::kNormal | fvf::kDiffuse | fvf::Tex(2) | fvf::TexCoordSize3(1));
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->VertexCount(), box->VertexCount());
    // The stride is 12 bytes of position, 12 of normal, 4 of colour, 8 for set 0's two floats and
    // 12 for set 1's three, 48 in all.
    EXPECT_EQ(clone->Stride(), 12u + 12 + 4 + 8 + 12);
    for (uint32_t v = 0; v < box->VertexCount(); ++v) {
        EXPECT_EQ(clone->Position(v), box->Position(v));
        EXPECT_EQ(clone->Normal(v), box->Normal(v));
        // A diffuse colour new to the format comes out white, all bits set, and not zero.
        EXPECT_EQ(clone->Diffuse(v), 0xffffffffu);
        EXPECT_EQ(clone->TexCoord(v, 1), glm::vec4(0.0f));
    }
    EXPECT_TRUE(std::equal(clone->Indices().begin(), clone->Indices().end(), box->Indices().begin()));
    EXPECT_EQ(clone->AttributeTable(), box->AttributeTable());

    // Cloning down to positions alone must still keep each position unchanged.
    auto back = clone->CloneFvf(fvf::kXyz);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Stride(), 12u);
    EXPECT_EQ(back->Position(5), box->Position(5));
}

TEST(Mesh, BoxHasOutwardFacesAndItsSizeAsBounds) {
    // Edges 2, 4 and 6 give half extents 1, 2 and 3, so the bounding radius is sqrt(1 + 4 + 9) =
    // sqrt(14).
    auto box = CreateBox(2, 4, 6);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->VertexCount(), 24u);
    EXPECT_EQ(box->FaceCount(), 12u);
    const Bounds bounds = box->ComputeBounds();
    EXPECT_EQ(bounds.min, glm::vec3(-1, -2, -3));
    EXPECT_EQ(bounds.max, glm::vec3(1, 2, 3));
    EXPECT_EQ(bounds.size, glm::vec3(2, 4, 6));
    EXPECT_EQ(bounds.centre, glm::vec3(0));
    EXPECT_FLOAT_EQ(bounds.radius, std::sqrt(14.0f));
    const auto idx = box->Indices();
    // Each face's geometric normal must equal the vertex normal at its first corner. This checks
    // that Builder turned every box triangle outward. Exact equality is possible only because the
    // box normals are axis-aligned.
    for (uint32_t f = 0; f < box->FaceCount(); ++f) {
        const glm::vec3 n = FaceNormal(box->Position(idx[f * 3]), box->Position(idx[f * 3 + 1]), box->Position(idx[f * 3 + 2]));
        EXPECT_EQ(n, box->Normal(idx[f * 3])) << "face " << f;
    }
}

TEST(Mesh, ComputeNormalsRestoresTheNormalsOfSmoothAndFlatShapes) {
    auto box = CreateBox(1, 1, 1);
    auto sphere = CreateSphere(2, 16, 8);
    ASSERT_TRUE(box && sphere);
    for (Mesh* mesh : {&*box, &*sphere}) {
        // The copy keeps the geometry but loses its normals, and the original supplies the
        // expected values.
        Mesh copy = *mesh;
        for (uint32_t v = 0; v < copy.VertexCount(); ++v) copy.SetNormal(v, glm::vec3(0));
        ASSERT_TRUE(ComputeNormals(copy));
        for (uint32_t v = 0; v < copy.VertexCount(); ++v) {
            const glm::vec3 expected = mesh->Normal(v);
            // Sphere pole and seam vertices see only part of their ring; the rest match closely.
            if (std::fabs(expected.y) > 0.99f) continue;
            EXPECT_GT(glm::dot(copy.Normal(v), expected), 0.98f) << "vertex " << v;
        }
    }
    // A format without normals has nowhere to store them, so ComputeNormals must fail.
    Mesh plain = *CreateBox(1, 1, 1)->CloneFvf(fvf::kXyz);
    EXPECT_FALSE(ComputeNormals(plain));
}

TEST(Mesh, TangentsFollowTheGrowingTextureU) {
    // The quad's u grows along +x, so each tangent written into set 1 must point along +x.
    auto quad = CreateQuad(2);
    ASSERT_TRUE(quad);
    auto bump = quad->CloneFvf(0x40212);
    ASSERT_TRUE(bump);
    ASSERT_TRUE(ComputeTangents(*bump, 0, 1));
    for (uint32_t v = 0; v < bump->VertexCount(); ++v) {
        const glm::vec4 t = bump->TexCoord(v, 1);
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_NEAR(t.y, 0.0f, 1e-6f);
        EXPECT_NEAR(t.z, 0.0f, 1e-6f);
    }
    EXPECT_FALSE(ComputeTangents(*quad, 0, 1));                   // no set 1
    EXPECT_FALSE(ComputeTangents(*quad->CloneFvf(0xF0212), 0, 1));  // set 1 holds one float
}

TEST(Mesh, AttributeSortGroupsFacesAndKeepsTheirOrder) {
    // Faces with attribute 0 are the original faces 1 and 3, so the stable sort puts them first,
    // giving remap {1, 3, 0, 2, 4}. Those two faces use vertices 4 to 7 (start 4, count 4). The
    // attribute 2 faces 0, 2 and 4 use vertices 0 to 4 (start 0, count 5).
    auto mesh = Mesh::Create(5, 8, fvf::kXyz);
    ASSERT_TRUE(mesh);
    const uint32_t indices[] = {0, 1, 2, 5, 6, 7, 1, 2, 3, 4, 5, 6, 2, 3, 4};
    const uint32_t attributes[] = {2, 0, 2, 0, 2};
    std::copy(std::begin(indices), std::end(indices), mesh->Indices().begin());
    std::copy(std::begin(attributes), std::end(attributes), mesh->Attributes().begin());
    const auto remap = mesh->AttributeSort();
    EXPECT_EQ(remap, (std::vector<uint32_t>{1, 3, 0, 2, 4}));
    const std::vector<AttributeRange> table = {{0, 0, 2, 4, 4}, {2, 2, 3, 0, 5}};
    EXPECT_EQ(mesh->AttributeTable(), table);
    EXPECT_EQ(mesh->Subset(2).faceCount, 3u);
    // Attribute 1 never occurs, so Subset returns an entry with no faces.
    EXPECT_EQ(mesh->Subset(1).faceCount, 0u);
    // The first index of new face 1 is that of old face 3, which is 4.
    EXPECT_EQ(mesh->Indices()[3], 4u);
}

}  // namespace
