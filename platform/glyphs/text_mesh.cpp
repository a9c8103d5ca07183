// platform/glyphs/text_mesh.cpp
#include "platform/glyphs/text_mesh.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/glyphs/font_match.h"
#include FT_OUTLINE_H
#include "platform/mesh/fvf.h"

namespace orv::glyphs {
namespace {

using Point = glm::dvec2;

// One closed outline, first point not repeated at the end.
using Contour = std::vector<Point>;

// Collects a glyph's outline as flattened contours in ems, placed at the pen.
struct Outliner {
    double scale = 1;     // ems per font unit
    Point pen{0.0};       // in ems
    double deviation = 0.01;
    std::vector<Contour> contours;
    Point last{0.0};

    Point Place(const FT_Vector* v) const { return pen + Point(double(v->x), double(v->y)) * scale; }
    void Add(const Point& p) {
        if (contours.back().empty() || contours.back().back() != p) contours.back().push_back(p);
        last = p;
    }
    // Segments for a curve whose second derivative is at most `bend` (ems): the chord of a
    // parameter step h strays at most h^2 x bend / 8 from the curve.
    int Segments(double bend) const {
        const double n = std::ceil(std::sqrt(bend / (8 * deviation)));
        if (!(n >= 1)) return 1;
        return int(std::min(n, double(kMaxCurveSegments)));
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto& o = *static_cast<Outliner*>(user);
    o.contours.emplace_back();
    o.Add(o.Place(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto& o = *static_cast<Outliner*>(user);
    if (o.contours.empty()) o.contours.emplace_back();
    o.Add(o.Place(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& o = *static_cast<Outliner*>(user);
    if (o.contours.empty()) o.contours.emplace_back();
    const Point p0 = o.last, p1 = o.Place(control), p2 = o.Place(to);
    const int n = o.Segments(2 * glm::length(p0 - 2.0 * p1 + p2));
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        o.Add(s * s * p0 + 2 * s * t * p1 + t * t * p2);
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& o = *static_cast<Outliner*>(user);
    if (o.contours.empty()) o.contours.emplace_back();
    const Point p0 = o.last, p1 = o.Place(c1), p2 = o.Place(c2), p3 = o.Place(to);
    const double bend = 6 * std::max(glm::length(p0 - 2.0 * p1 + p2), glm::length(p1 - 2.0 * p2 + p3));
    const int n = o.Segments(bend);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        o.Add(s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3);
    }
    return 0;
}

// Drops the closing repeat of the first point and contours too small to have an area.
void TidyContours(std::vector<Contour>& contours) {
    for (Contour& c : contours)
        while (c.size() > 1 && c.back() == c.front()) c.pop_back();
    std::erase_if(contours, [](const Contour& c) { return c.size() < 3; });
}

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// The mesh under construction.
struct Builder {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    uint32_t Add(const glm::vec3& p, const glm::vec3& n) {
        vertices.push_back({p, n});
        return uint32_t(vertices.size() - 1);
    }
    // A triangle whose front (clockwise seen from outside) faces along `outward`.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, const glm::vec3& outward) {
        const glm::vec3 pa = vertices[a].position;
        const glm::vec3 cross = glm::cross(vertices[b].position - pa, vertices[c].position - pa);
        if (glm::dot(cross, outward) < 0) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
};

// The triangles the tessellator makes of one glyph's contours, as indices into `points`.
struct Tessellation {
    std::deque<std::array<GLdouble, 3>> points;  // stable addresses while the tessellator runs
    std::vector<uint32_t> triangles;
    bool failed = false;
};

void TessBegin(GLenum, void*) {}
void TessEdgeFlag(GLboolean, void*) {}  // present, so only separate triangles come out
void TessVertex(void* vertex, void* data) {
    static_cast<Tessellation*>(data)->triangles.push_back(uint32_t(reinterpret_cast<uintptr_t>(vertex) - 1));
}
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto& t = *static_cast<Tessellation*>(data);
    t.points.push_back({coords[0], coords[1], 0});
    *out = reinterpret_cast<void*>(uintptr_t(t.points.size()));
}
void TessError(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

using TessCallback = void (*)();

// Fills the area the contours enclose by the non-zero rule, which takes holes whichever way a
// font winds its outlines. False when the tessellator gives up.
bool Tessellate(const std::vector<Contour>& contours, Tessellation& t) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return false;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&TessError));
    for (const Contour& c : contours)
        for (const Point& p : c) t.points.push_back({p.x, p.y, 0});
    gluTessBeginPolygon(tess, &t);
    size_t next = 0;
    for (const Contour& c : contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < c.size(); ++i, ++next)
            gluTessVertex(tess, t.points[next].data(), reinterpret_cast<void*>(uintptr_t(next + 1)));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (t.triangles.size() % 3 != 0) t.failed = true;
    return !t.failed;
}

// Both caps of one glyph: the front at z = -depth facing -z, the back at z = 0 facing +z.
void AddCaps(const Tessellation& t, float depth, Builder& b) {
    for (const auto& [frontZ, normal] : {std::pair{-depth, glm::vec3(0, 0, -1)}, std::pair{0.0f, glm::vec3(0, 0, 1)}}) {
        const uint32_t base = uint32_t(b.vertices.size());
        for (const auto& p : t.points) b.Add({float(p[0]), float(p[1]), frontZ}, normal);
        for (size_t i = 0; i + 2 < t.triangles.size(); i += 3)
            b.Triangle(base + t.triangles[i], base + t.triangles[i + 1], base + t.triangles[i + 2], normal);
    }
}

// The sides: a quad per contour edge, facing away from the filled side. Neighbouring edges that
// turn by less than 45 degrees share a smoothed normal, so flattened curves shade round.
void AddSides(const std::vector<Contour>& contours, bool fillOnRight, float depth, Builder& b) {
    for (const Contour& c : contours) {
        const size_t n = c.size();
        std::vector<glm::vec3> normals(n);  // normals[i]: of the edge from point i to i + 1
        for (size_t i = 0; i < n; ++i) {
            const Point d = c[(i + 1) % n] - c[i];
            Point out = fillOnRight ? Point(-d.y, d.x) : Point(d.y, -d.x);
            const double length = glm::length(out);
            out = length > 0 ? out / length : Point(0.0);
            normals[i] = {float(out.x), float(out.y), 0};
        }
        const auto smoothed = [&](size_t point, size_t edge) {
            const glm::vec3 other = normals[edge == point ? (point + n - 1) % n : (point + 1) % n];
            if (glm::dot(other, normals[edge]) < 0.7071f) return normals[edge];
            const glm::vec3 sum = other + normals[edge];
            const float length = glm::length(sum);
            return length > 0 ? sum / length : normals[edge];
        };
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const glm::vec3 pi(float(c[i].x), float(c[i].y), 0), pj(float(c[j].x), float(c[j].y), 0);
            const glm::vec3 ni = smoothed(i, i), nj = smoothed(j, i);
            const uint32_t a = b.Add(pi + glm::vec3(0, 0, -depth), ni), a2 = b.Add(pj + glm::vec3(0, 0, -depth), nj);
            const uint32_t c0 = b.Add(pi, ni), c1 = b.Add(pj, nj);
            b.Triangle(a, a2, c0, normals[i]);
            b.Triangle(a2, c1, c0, normals[i]);
        }
    }
}

// The outline of the loaded glyph, slanted and emboldened when the font lacks the style asked for.
void StyleOutline(FT_Face face, const TextMeshOptions& options) {
    FT_Outline* outline = &face->glyph->outline;
    if (options.weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD))
        FT_Outline_EmboldenXY(outline, FT_Pos(face->units_per_EM / 24), FT_Pos(face->units_per_EM / 24));
    if (options.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) {
        FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
        FT_Outline_Transform(outline, &shear);
    }
}

}  // namespace

float UsableDeviation(float deviation) { return std::isfinite(deviation) && deviation > 0 ? deviation : 0.01f; }

float UsableExtrusion(float extrusion) { return std::isfinite(extrusion) && extrusion >= 0 ? extrusion : 0.0f; }

char32_t Windows1252ToUnicode(uint8_t byte) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
    return byte;
}

Result<TextMesh> CreateTextMesh(const TextMeshOptions& options) {
    const FontFile file = MatchFont({options.fontName, options.weight, options.italic});
    if (file.path.empty()) return Error{"no installed font matches \"" + options.fontName + "\""};
    FreeTypeFace face;
    if (Status opened = face.Open(file); !opened.ok()) return opened.error();
    FT_Face f = face.face();
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0)
        return Error{"the font file \"" + file.path + "\" has no outlines"};

    const float depth = UsableExtrusion(options.extrusion);
    Outliner outliner;
    outliner.scale = 1.0 / f->units_per_EM;
    outliner.deviation = UsableDeviation(options.deviation);
    const FT_Outline_Funcs funcs{&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
    Builder builder;
    const std::string_view text(options.text.c_str());
    for (const char ch : text) {
        const char32_t code = Windows1252ToUnicode(uint8_t(ch));
        if (code == 0) continue;
        if (FT_Load_Char(f, FT_ULong(code), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
        if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            StyleOutline(f, options);
            outliner.contours.clear();
            if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &outliner) == 0) {
                TidyContours(outliner.contours);
                Tessellation t;
                if (!outliner.contours.empty() && Tessellate(outliner.contours, t)) {
                    const bool fillOnRight = FT_Outline_Get_Orientation(&f->glyph->outline) == FT_ORIENTATION_TRUETYPE;
                    AddCaps(t, depth, builder);
                    AddSides(outliner.contours, fillOnRight, depth, builder);
                }
            }
        }
        outliner.pen.x += double(f->glyph->advance.x) * outliner.scale;
    }
    if (builder.indices.empty()) return Error{"the text \"" + std::string(text) + "\" gives no outline to build"};

    const uint32_t faces = uint32_t(builder.indices.size() / 3);
    auto made = mesh::Mesh::Create(faces, uint32_t(builder.vertices.size()), mesh::fvf::kXyz | mesh::fvf::kNormal);
    if (!made.ok()) return made.error();
    mesh::Mesh& m = *made;
    for (uint32_t v = 0; v < builder.vertices.size(); ++v) {
        m.SetPosition(v, builder.vertices[v].position);
        m.SetNormal(v, builder.vertices[v].normal);
    }
    std::copy(builder.indices.begin(), builder.indices.end(), m.Indices().begin());
    m.AttributeSort();
    return TextMesh{std::move(m), file.path};
}

}  // namespace orv::glyphs
