// platform/glyphs/test/text_mesh_test.cpp
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/glyphs/text_mesh.h"

namespace orv::glyphs {
namespace {

// By default the curves are flattened to 0.01 em and extruded 0.5 em deep.
Result<TextMesh> Make(const std::string& text, float deviation = 0.01f, float extrusion = 0.5f) {
    TextMeshOptions o;
    o.text = text;
    o.fontName = "DejaVu Sans";
    o.deviation = deviation;
    o.extrusion = extrusion;
    return CreateTextMesh(o);
}

// Whether a front-cap triangle (normal -z) covers (x, y).
bool FrontCovers(const mesh::Mesh& m, float x, float y) {
    // Only triangles whose first vertex has a normal z at or below -0.5 are front caps.
    const auto idx = m.Indices();
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (m.Normal(idx[i]).z > -0.5f) continue;
        const glm::vec3 a = m.Position(idx[i]), b = m.Position(idx[i + 1]), c = m.Position(idx[i + 2]);
        // side is the 2D cross product of edge pq with (x, y) relative to p. Three results of one
        // sign, or zero, put the point inside or on the triangle whichever way the triangle is
        // wound.
        const auto side = [&](glm::vec3 p, glm::vec3 q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
        const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
        if ((s1 <= 0 && s2 <= 0 && s3 <= 0) || (s1 >= 0 && s2 >= 0 && s3 >= 0)) return true;
    }
    return false;
}

TEST(TextMesh, HiInDejaVuSansSpansItsGlyphsInEms) {
    auto made = Make("Hi");
    ASSERT_TRUE(made.ok()) << made.error().message;
    // The streamed message shows which file fontconfig chose when it is not DejaVuSans.ttf.
    EXPECT_NE(made->fontFile.find("DejaVuSans.ttf"), std::string::npos) << made->fontFile;
    const mesh::Mesh& m = made->mesh;
    EXPECT_EQ(m.Format(), mesh::fvf::kXyz | mesh::fvf::kNormal);
    // Every face carries the same attribute, so after AttributeSort there is a single range.
    ASSERT_EQ(m.AttributeTable().size(), 1u);
    const auto b = m.ComputeBounds();
    EXPECT_NEAR(b.min.x, 0.098f, 0.003f);
    EXPECT_NEAR(b.max.x, 0.936f, 0.003f);
    EXPECT_NEAR(b.min.y, 0.0f, 0.003f);
    EXPECT_NEAR(b.max.y, 0.760f, 0.003f);
    // An extrusion of 0.5 puts the front cap at z = -0.5 and the back cap at z = 0.
    EXPECT_FLOAT_EQ(b.min.z, -0.5f);
    EXPECT_FLOAT_EQ(b.max.z, 0.0f);
    // The i: stem up to 0.547, a gap, the dot from 0.646 (its stem centred near x = 0.85).
    EXPECT_TRUE(FrontCovers(m, 0.85f, 0.3f));
    EXPECT_FALSE(FrontCovers(m, 0.85f, 0.6f));
    EXPECT_TRUE(FrontCovers(m, 0.85f, 0.7f));
    // The H's crossbar and the space between its legs above it.
    EXPECT_TRUE(FrontCovers(m, 0.4f, 0.36f));
    // This point lies between the H's legs, above the crossbar.
    EXPECT_FALSE(FrontCovers(m, 0.4f, 0.6f));
}

TEST(TextMesh, HolesStayOpenAndTheSurfaceIsClosedFacingOut) {
    // A deviation of 0.001 em keeps the flattened O close to its curves, and the depth here is
    // 0.2.
    auto made = Make("O", 0.001f, 0.2f);
    ASSERT_TRUE(made.ok()) << made.error().message;
    const mesh::Mesh& m = made->mesh;
    EXPECT_FALSE(FrontCovers(m, 0.394f, 0.364f));
    EXPECT_TRUE(FrontCovers(m, 0.08f, 0.364f));
    // Faces wound clockwise seen from outside: the volume they enclose is positive and equals
    // the cap's area times the depth (front-cap triangles are clockwise seen from -z).
    double volume = 0, frontArea = 0;
    const auto idx = m.Indices();
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const glm::dvec3 a = m.Position(idx[i]), b = m.Position(idx[i + 1]), c = m.Position(idx[i + 2]);
        const glm::dvec3 cross = glm::cross(b - a, c - a);
        // Summing a·(b×c)/6 over a closed surface gives its signed volume. The sign is positive
        // only when every face is wound consistently.
        volume += glm::dot(a, glm::cross(b, c)) / 6;
        if (m.Normal(idx[i]).z < -0.5f) {
            // Front-cap triangles must have cross.z ≤ 0; the 1e-12 slack allows for degenerate
            // ones. Their area is then -cross.z / 2.
            EXPECT_LE(cross.z, 1e-12);
            frontArea += -cross.z / 2;
        }
    }
    EXPECT_GT(frontArea, 0.1);
    // The solid is a prism, so its volume is the cap area times the 0.2 depth. The tolerance is
    // 0.01 % of that area.
    EXPECT_NEAR(volume, frontArea * 0.2, 1e-4 * frontArea);
}

TEST(TextMesh, ExtrusionAndDeviationAreKeptUsable) {
    // Each pair is a requested extrusion and the depth expected. Negative, NaN and infinite
    // requests all fall back to 0, which leaves a flat mesh with both caps at z = 0.
    for (const auto& [extrusion, depth] : {std::pair{0.2f, 0.2f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f},
                                           {std::numeric_limits<float>::infinity(), 0.0f}}) {
        auto made = Make("l", 0.01f, extrusion);
        ASSERT_TRUE(made.ok()) << made.error().message;
        EXPECT_FLOAT_EQ(made->mesh.ComputeBounds().min.z, -depth) << extrusion;
        EXPECT_FLOAT_EQ(made->mesh.ComputeBounds().max.z, 0.0f);
    }
    // Zero, negative and NaN deviations fall back to 0.01; a positive finite value is kept.
    EXPECT_EQ(UsableDeviation(0.0f), 0.01f);
    EXPECT_EQ(UsableDeviation(-3.0f), 0.01f);
    EXPECT_EQ(UsableDeviation(std::nanf("")), 0.01f);
    EXPECT_EQ(UsableDeviation(0.5f), 0.5f);
    // Finer deviations give more vertices, until every curve has its 64 segments.
    const auto count = [](float d) { return Make("O", d)->mesh.VertexCount(); };
    // A deviation of 0 falls back to 0.01, so both give the same vertex count.
    EXPECT_EQ(count(0.0f), count(0.01f));
    EXPECT_LT(count(0.1f), count(0.01f));
    EXPECT_LT(count(0.01f), count(0.0001f));
    // At 1e-9 and 1e-12 every curve already reaches the segment cap, so finer steps add nothing.
    EXPECT_EQ(count(1e-9f), count(1e-12f));
}

TEST(TextMesh, TextWithoutOutlinesIsAnError) {
    // Empty text and spaces give no contours. The embedded NUL ends the text, because
    // CreateTextMesh reads it through c_str. 0x81 maps to 0 and is skipped. Each case leaves no
    // triangles, so each must be an error.
    for (const std::string& text : {std::string(""), std::string("   "), std::string("\0A", 2), std::string("\x81")}) {
        auto made = Make(text);
        EXPECT_FALSE(made.ok()) << text;
    }
    // 0x80 maps to U+20AC, which DejaVu Sans draws as an outline.
    EXPECT_TRUE(Make(std::string("\x80")).ok());  // the euro sign
}

TEST(TextMesh, Windows1252MapsItsOwnRowAndLatin1) {
    EXPECT_EQ(Windows1252ToUnicode(0x41), U'A');
    EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(Windows1252ToUnicode(0x92), U'\u2019');
    EXPECT_EQ(Windows1252ToUnicode(0x9F), U'\u0178');
    // 0x8D is one of the unassigned bytes in 0x80..0x9F, which map to 0.
    EXPECT_EQ(Windows1252ToUnicode(0x8D), 0u);
    // Bytes outside 0x80..0x9F pass through unchanged as Latin-1.
    EXPECT_EQ(Windows1252ToUnicode(0xE9), U'\u00E9');
}

}  // namespace
}  // namespace orv::glyphs
