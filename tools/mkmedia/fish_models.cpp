// tools/mkmedia/fish_models.cpp
#include "tools/mkmedia/fish_models.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"

namespace orv::mkmedia {
namespace {

using glm::vec2;
using glm::vec3;
using math::Matrix;

// The body spans spine x from -100 (nose) to +100 (tail); Profile clamps to this range, and Body's
// rings cover it from end to end.
constexpr float kHalfLength = 100.0f;
// This puts b1..b5 at spine x = -60, -30, 0, 30 and 60, and Segments inverts this spacing to find
// the pair of bones on either side of a position.
constexpr float kSegment = 30.0f;  // b1 at -60, then every 30 toward the tail

// Spine space (x along the body toward the tail, y up, z toward the fish's left) to the model's
// space: the spine frame turns by RotX(90 degrees), so y becomes z and z becomes -y.
vec3 ToModel(vec3 s) { return {s.x, -s.z, s.y}; }

// A pitch of pi/2 about X. Both the "spine" frame and every skin bind pose include it, so vertices
// converted by ToModel line up with bones placed in spine space.
Matrix RotX90() { return math::RotationYawPitchRoll(0, std::numbers::pi_v<float> / 2, 0); }

// A frame and where its origin lies in spine space (all bone frames are pure translations).
struct Bone {
    std::string name;
    // An empty parent or "spine" means the bone's spine position is just its local translation
    // (see Add).
    std::string parent;
    vec3 local;   // translation from the parent
    vec3 spine;   // absolute, in spine space
};

// Builds one mesh at a time: vertices with normals, texture coordinates and at most two weights.
struct MeshBuilder {
    std::vector<vec3> positions, normals;
    std::vector<vec2> uvs;
    std::vector<std::vector<uint32_t>> faces;
    // Vertex indices and matching weights, keyed by bone name. std::map keeps the bones sorted by
    // name, which fixes the order of the mesh's skin entries.
    std::map<std::string, std::pair<std::vector<uint32_t>, std::vector<float>>> weights;

    // Converts the position and the normalized normal from spine space to model space. A bone gets
    // an entry only for a positive weight, so a call with wa = 1 and no b makes the vertex rigid
    // on one bone.
    uint32_t Vertex(vec3 spinePos, vec3 spineNormal, vec2 uv, const std::string& a, float wa,
                    const std::string& b = "", float wb = 0) {
        const uint32_t v = uint32_t(positions.size());
        positions.push_back(ToModel(spinePos));
        normals.push_back(ToModel(glm::normalize(spineNormal)));
        uvs.push_back(uv);
        if (wa > 0) { weights[a].first.push_back(v); weights[a].second.push_back(wa); }
        if (!b.empty() && wb > 0) { weights[b].first.push_back(v); weights[b].second.push_back(wb); }
        return v;
    }
    // A triangle, and with `twoSided` its back face too.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, bool twoSided = false) {
        faces.push_back({a, b, c});
        // The reversed winding makes flat fins visible from either side.
        if (twoSided) faces.push_back({a, c, b});
    }
    MeshSpec Spec(const std::string& name, const std::map<std::string, Bone>& bones, MaterialSpec material) const {
        MeshSpec spec;
        spec.name = name;
        spec.positions = positions;
        spec.normals = normals;
        // Normals are stored per vertex, so the normal faces reuse the position indices.
        spec.normalFaces = faces;
        spec.faces = faces;
        spec.texCoords = uvs;
        spec.materials = {std::move(material)};
        spec.faceMaterials.assign(faces.size(), 0);
        for (const auto& [bone, w] : weights) {
            // The bone's bind pose is its spine translation under the spine's RotX90. The skin
            // offset is its inverse, which takes model-space vertices into the bone's frame; for
            // b3 at spine (0,0,0), the offset is just inverse(RotX90).
            const Matrix combined = math::Translation(bones.at(bone).spine) * RotX90();
            spec.skin.push_back({bone, w.first, w.second, math::Inverse(combined)});
        }
        return spec;
    }
};

// White with a mild specular. The body, the fins and the eye white use it as is, and the pupil
// overrides only faceColor.
MaterialSpec FishMaterial(const std::string& name) {
    MaterialSpec m;
    m.name = name;
    m.faceColor = {1, 1, 1, 1};
    m.power = 12;
    m.specular = {0.3f, 0.3f, 0.3f};
    return m;
}

// Relative body thickness at spine x: an ellipse sqrt(1 - t^2), narrowed by up to 45% toward the
// tail. For example, x = 50 gives t = 0.5, s ≈ 0.866 and 0.866 * 0.775 ≈ 0.671, while x = -50
// gives 0.866.
float Profile(float x) {
    const float t = std::clamp(x / kHalfLength, -1.0f, 1.0f);
    // Blunter at the head than at the tail.
    const float s = std::sqrt(std::max(0.0f, 1.0f - t * t));
    // The 0.06 floor keeps the end rings from collapsing to a point, which also keeps Body's
    // normal from dividing by h * 0 or t * 0.
    return std::max(0.06f, t < 0 ? s : s * (1.0f - 0.45f * t));
}

class FishBuilder {
public:
    // The bones are laid out once here, so Build and every mesh method can look them up in bones_.
    explicit FishBuilder(const FishProfile& p) : p_(p) { Bones(); }

    // The bone tree hangs under "spine", starting at b1. The body and pectoral meshes sit in
    // identity frames directly under "fish", so their vertices are in model space and follow the
    // bones only through their skin offsets.
    xfile::Document Build() {
        xfile::Document doc = NewDocument();
        doc.objects.push_back(HeaderObject());
        xfile::DataObject fish = FrameObject("fish", Matrix::Identity());
        xfile::DataObject spine = FrameObject("spine", RotX90());
        spine.children.push_back(FrameTree("b1"));
        fish.children.push_back(std::move(spine));
        fish.children.push_back(MeshFrame("_body", Body()));
        fish.children.push_back(MeshFrame("_pr", Pectoral("pr", -1)));
        fish.children.push_back(MeshFrame("_pl", Pectoral("pl", +1)));
        doc.objects.push_back(std::move(fish));
        return doc;
    }

private:
    void Add(const std::string& name, const std::string& parent, vec3 local) {
        // Only b1 hangs under "spine". Any other parent must already have been added, or at()
        // throws.
        const vec3 base = parent.empty() || parent == "spine" ? vec3(0) : bones_.at(parent).spine;
        bones_[name] = {name, parent, local, base + local};
        // order_ keeps the insertion order for FrameTree, because bones_ is sorted by name.
        order_.push_back(name);
    }

    void Bones() {
        const float h = p_.height / 2, t = p_.thickness / 2;
        Add("b1", "spine", {-2 * kSegment, 0, 0});
        for (int i = 2; i <= 5; ++i) Add("b" + std::to_string(i), "b" + std::to_string(i - 1), {kSegment, 0, 0});
        if (p_.mouth) {
            Add("m_top", "b1", {-28, h * 0.12f, 0});
            Add("m_bot", "b1", {-28, -h * 0.12f, 0});
        }
        Add("l_eye", "b1", {-12, h * 0.35f, t * 0.75f});
        Add("r_eye", "b1", {-12, h * 0.35f, -t * 0.75f});
        const char* dorsal[] = {"p2", "p2_2", "p2_3"};
        for (int i = 0; i < 3; ++i) {
            const std::string body = "b" + std::to_string(i + 2);
            // Fin frames rise from the body's outline by the fin length. With the default height
            // 70 and b2 at x = -30, Profile ≈ 0.954 and hx ≈ 33.4, so p2 sits at y ≈ 58.4 with
            // dorsal 25.
            const float hx = h * Profile(bones_.at(body).spine.x);
            Add(dorsal[i], body, {0, hx + p_.dorsal, 0});
            Add("p3_" + std::to_string(i + 1), body, {0, -hx - p_.anal, 0});
            Add("p4_" + std::to_string(i + 1), body, {6, hx + p_.dorsal * 0.6f, 0});
        }
        // The tail frames fan out past b5: top and bottom at 0.7 of the tail length up and down,
        // and mid at 0.8 along x.
        Add("p1_top", "b5", {p_.tail, p_.tail * 0.7f, 0});
        Add("p1_mid", "b5", {p_.tail * 0.8f, 0, 0});
        Add("p1_bot", "b5", {p_.tail, -p_.tail * 0.7f, 0});
        for (int side : {-1, +1}) {
            const std::string n = side < 0 ? "pr" : "pl";
            // The pectoral frames sit 2 units outside the half thickness. pr goes on spine -z,
            // which ToModel turns into model +Y.
            const float z = float(side) * (t + 2);
            Add(n + "_top", "b2", {p_.pectoral, -h * 0.1f + p_.pectoral * 0.4f, z});
            Add(n + "_mid", "b2", {p_.pectoral * 1.1f, -h * 0.1f, z});
            Add(n + "_bot", "b2", {p_.pectoral, -h * 0.1f - p_.pectoral * 0.4f, z});
            if (p_.pelvic) {
                const std::string root = side < 0 ? "_pbr" : "_pbl", a = side < 0 ? "pbr1" : "pbl1", b = side < 0 ? "pbr2" : "pbl2";
                // _pbr/_pbl carry the pelvic mesh, pb?1 coincides with that root, and pb?2 reaches
                // 10 toward the tail, 12 down and 2 outward.
                Add(root, "b2", {4, -h * 0.6f, float(side) * t * 0.4f});
                Add(a, root, {0, 0, 0});
                Add(b, a, {10, -12, float(side) * 2});
            }
        }
        // The eye balls have zero offset, so each rigid eye mesh sits at its eye frame's origin.
        Add("l_eye_ball", "l_eye", {0, 0, 0});
        Add("r_eye_ball", "r_eye", {0, 0, 0});
    }

    // A frame with its children in the order they were added, and the meshes of the eyes and the
    // pelvic fins.
    xfile::DataObject FrameTree(const std::string& name) {
        const Bone& bone = bones_.at(name);
        xfile::DataObject frame = FrameObject(name, math::Translation(bone.local));
        // Only these named frames get rigid meshes, built in the frame's own space.
        if (name == "l_eye_ball" || name == "r_eye_ball") frame.children.push_back(MeshObject(Eye(name)));
        if (name == "_pbr" || name == "_pbl") frame.children.push_back(MeshObject(Pelvic(name)));
        // For each frame, the whole of order_ is scanned, which keeps the children in the order
        // Bones added them.
        for (const std::string& child : order_)
            if (bones_.at(child).parent == name) frame.children.push_back(FrameTree(child));
        return frame;
    }

    xfile::DataObject MeshFrame(const std::string& name, const MeshSpec& spec) {
        xfile::DataObject frame = FrameObject(name, Matrix::Identity());
        frame.children.push_back(MeshObject(spec));
        return frame;
    }

    // The two body segments around x and the weight of the first.
    std::pair<std::pair<std::string, std::string>, float> Segments(float x) const {
        // f is the position in segment units from b1, so x = -60 gives 0 and x = 60 gives 4. For x
        // = -15, f = 1.5, i = 1, the pair is b2/b3 and w = 0.5. At f = 4, i is capped at 3 and w =
        // 0, so all the weight goes to b5; before b1, f clamps to 0 and all the weight goes to b1.
        const float f = std::clamp((x + 2 * kSegment) / kSegment, 0.0f, 4.0f);
        const int i = std::min(int(f), 3);
        const float w = 1.0f - (f - float(i));
        return {{"b" + std::to_string(i + 1), "b" + std::to_string(i + 2)}, w};
    }

    MeshSpec Body() const {
        MeshBuilder m;
        // Rings run from nose to tail with 18 vertices each. The modulo in the triangle loop
        // closes each ring, so there is no duplicate seam vertex.
        constexpr int kRings = 19, kAround = 18;
        const float h = p_.height / 2, t = p_.thickness / 2;
        std::vector<std::vector<uint32_t>> rings;
        for (int r = 0; r < kRings; ++r) {
            // Rings are 200/18 ≈ 11.1 units apart: ring 0 is at -100 and ring 18 at +100.
            const float x = -kHalfLength + 2 * kHalfLength * float(r) / float(kRings - 1);
            const float k = Profile(x);
            std::vector<uint32_t> ring;
            for (int a = 0; a < kAround; ++a) {
                const float th = 2 * std::numbers::pi_v<float> * float(a) / float(kAround);
                const vec3 pos{x, h * k * std::cos(th), t * k * std::sin(th)};
                // The cross-section normal is the direction (cos/(hk), sin/(tk)) of the ellipse,
                // plus a small x term that tilts it toward nose and tail; Vertex normalizes it.
                const vec3 normal{-x / (kHalfLength * kHalfLength), std::cos(th) / (h * k), std::sin(th) / (t * k)};
                // u runs from 0 to 0.75 along the body, leaving 0.75..1 for the fins. v goes from
                // 0.5 - 0.5k at the top to 0.5 + 0.5k at the bottom.
                const vec2 uv{0.75f * (x + kHalfLength) / (2 * kHalfLength), 0.5f - 0.5f * std::cos(th) * k};
                auto [pair, w] = Segments(x);
                if (p_.mouth && x < -80) {
                    // The lips follow the jaw frames, the rest of the head its segment.
                    const float jaw = std::clamp((-80 - x) / 20, 0.0f, 1.0f);
                    ring.push_back(m.Vertex(pos, normal, uv, "b1", 1 - jaw, std::cos(th) >= 0 ? "m_top" : "m_bot", jaw));
                } else {
                    ring.push_back(m.Vertex(pos, normal, uv, pair.first, w, pair.second, 1 - w));
                }
            }
            rings.push_back(ring);
        }
        // Two triangles per quad between adjacent rings, with b wrapping the last column back to
        // column 0.
        for (int r = 0; r + 1 < kRings; ++r)
            for (int a = 0; a < kAround; ++a) {
                const int b = (a + 1) % kAround;
                m.Triangle(rings[r][a], rings[r + 1][a], rings[r + 1][b]);
                m.Triangle(rings[r][a], rings[r + 1][b], rings[r][b]);
            }
        // Dorsal, anal and ray fins: one two-sided quad per segment from the body to the fin frame.
        for (int i = 0; i < 3; ++i) {
            const std::string body = "b" + std::to_string(i + 2), n = std::to_string(i + 1);
            const std::string dorsal = i == 0 ? "p2" : "p2_" + n;
            Fin(m, body, dorsal, +1, p_.dorsal, 14);
            Fin(m, body, "p3_" + n, -1, p_.anal, 12);
            Fin(m, body, "p4_" + n, +1, p_.dorsal * 0.6f, 3);
        }
        // The tail: a fan from the tail end to the three tail frames.
        const float tx = kHalfLength - 8;
        // The fan root sits 8 units inside the tail end and is rigid on b5. The three tips form
        // two two-sided triangles.
        const uint32_t root = m.Vertex({tx, 0, 0}, {0, 0, 1}, {0.75f, 0.5f}, "b5", 1);
        const char* tips[] = {"p1_top", "p1_mid", "p1_bot"};
        // last is read only once i > 0, after the first tip has set it.
        uint32_t last = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t tip = m.Vertex(bones_.at(tips[i]).spine, {0, 0, 1}, {1.0f, 0.2f + 0.3f * float(i)}, tips[i], 1);
            if (i > 0) m.Triangle(root, last, tip, true);
            last = tip;
        }
        return m.Spec("_body", bones_, FishMaterial("fish_body"));
    }

    // A fin of the body from the segment's top (side +1) or bottom (-1) to its fin frame.
    void Fin(MeshBuilder& m, const std::string& body, const std::string& fin, int side, float height, float halfWidth) const {
        const vec3 centre = bones_.at(body).spine;
        // The fin root lies on the body outline at the segment's x, pulled 5% inward so its base
        // sits inside the body.
        const float base = float(side) * p_.height / 2 * Profile(centre.x) * 0.95f;
        const vec3 tip = bones_.at(fin).spine;
        const vec3 n{0, 0, 1};
        (void)height;
        // The root edge is 2*halfWidth wide and rigid on the body segment; the tip edge is 60% as
        // wide and rigid on the fin frame. Every vertex is at z = 0, the body's midplane.
        const uint32_t r0 = m.Vertex({centre.x - halfWidth, base, 0}, n, {0.75f, 0.3f}, body, 1);
        const uint32_t r1 = m.Vertex({centre.x + halfWidth, base, 0}, n, {0.75f, 0.7f}, body, 1);
        const uint32_t t0 = m.Vertex({tip.x - halfWidth * 0.6f, tip.y, 0}, n, {1.0f, 0.35f}, fin, 1);
        const uint32_t t1 = m.Vertex({tip.x + halfWidth * 0.6f, tip.y, 0}, n, {1.0f, 0.65f}, fin, 1);
        m.Triangle(r0, t0, t1, true);
        m.Triangle(r0, t1, r1, true);
    }

    MeshSpec Pectoral(const std::string& n, int side) const {
        MeshBuilder m;
        const vec3 mid = bones_.at(n + "_mid").spine;
        const vec3 normal{0, 0, float(side)};
        // The root lies one pectoral length toward the head from the mid frame, at the mid frame's
        // height and depth, and is rigid on _mid.
        const uint32_t root = m.Vertex({mid.x - p_.pectoral, mid.y, mid.z}, normal, {0.75f, 0.5f}, n + "_mid", 1);
        uint32_t last = 0;
        int i = 0;
        for (const char* part : {"_top", "_mid", "_bot"}) {
            const uint32_t tip = m.Vertex(bones_.at(n + part).spine, normal, {1.0f, 0.25f + 0.25f * float(i)}, n + part, 1);
            // The post-increment after the test means the first tip only sets last, and the next
            // two each close a triangle with the root.
            if (i++ > 0) m.Triangle(root, last, tip, true);
            last = tip;
        }
        return m.Spec(n == "pr" ? "_pr_mesh" : "_pl_mesh", bones_, FishMaterial("fish_fin"));
    }

    MeshSpec Pelvic(const std::string& root) const {
        MeshBuilder m;
        const std::string a = root == "_pbr" ? "pbr1" : "pbl1", b = root == "_pbr" ? "pbr2" : "pbl2";
        const vec3 pa = bones_.at(a).spine, pb = bones_.at(b).spine;
        const vec3 n{0, 0, root == "_pbr" ? -1.0f : 1.0f};
        const uint32_t r0 = m.Vertex(pa + vec3(-4, 0, 0), n, {0.75f, 0.4f}, a, 1);
        const uint32_t r1 = m.Vertex(pa + vec3(4, 0, 0), n, {0.75f, 0.6f}, a, 1);
        // The middle vertex is split evenly between the two pelvic bones, so the fin bends at its
        // midpoint.
        const uint32_t mid = m.Vertex((pa + pb) * 0.5f, n, {0.875f, 0.5f}, a, 0.5f, b, 0.5f);
        const uint32_t tip = m.Vertex(pb, n, {1.0f, 0.5f}, b, 1);
        m.Triangle(r0, mid, r1, true);
        m.Triangle(r0, tip, mid, true);
        return m.Spec(root + "_mesh", bones_, FishMaterial("fish_fin"));
    }

    // A rigid eye in its frame's own space: a white sphere with a black pupil facing outward.
    MeshSpec Eye(const std::string& name) const {
        MeshSpec spec;
        spec.name = name + "_mesh";
        // side is +1 for a name starting with 'l' and -1 otherwise.
        const float side = name[0] == 'l' ? 1.0f : -1.0f;
        constexpr int kSlices = 8, kStacks = 4;
        const float radius = 4.0f;
        for (int s = 0; s <= kStacks; ++s)
            for (int a = 0; a < kSlices; ++a) {
                const float phi = std::numbers::pi_v<float> * float(s) / kStacks;
                const float th = 2 * std::numbers::pi_v<float> * float(a) / kSlices;
                // The poles point sideways (model -Y for the left eye).
                const vec3 local{std::sin(phi) * std::cos(th), std::sin(phi) * std::sin(th), std::cos(phi) * side};
                const vec3 model = ToModel(local);
                // The unit sphere is scaled to radius 4, and the unscaled unit vector serves as
                // the normal.
                spec.positions.push_back(model * radius);
                spec.normals.push_back(model);
            }
        for (int s = 0; s < kStacks; ++s)
            for (int a = 0; a < kSlices; ++a) {
                // Vertices are laid out stack by stack, kSlices per stack, and (a + 1) % kSlices
                // closes each band.
                const uint32_t i0 = uint32_t(s * kSlices + a), i1 = uint32_t(s * kSlices + (a + 1) % kSlices);
                const uint32_t j0 = i0 + kSlices, j1 = i1 + kSlices;
                // The first band, around the outward pole, uses material 1 (the pupil): 16 of the
                // 64 triangles.
                const bool pupil = s == 0;
                const auto tri = [&](uint32_t x, uint32_t y, uint32_t z) {
                    // The winding flips for the right eye because its sphere is mirrored in z,
                    // which keeps the faces turned outward.
                    spec.faces.push_back(side > 0 ? std::vector<uint32_t>{x, y, z} : std::vector<uint32_t>{x, z, y});
                    spec.faceMaterials.push_back(pupil ? 1 : 0);
                };
                tri(i0, j0, j1);
                tri(i0, j1, i1);
            }
        spec.normalFaces = spec.faces;
        MaterialSpec white = FishMaterial("eye_white");
        MaterialSpec black = FishMaterial("eye_pupil");
        black.faceColor = {0.02f, 0.02f, 0.02f, 1};
        spec.materials = {white, black};
        return spec;
    }

    FishProfile p_;
    std::map<std::string, Bone> bones_;
    std::vector<std::string> order_;
};

// Copies the text's characters as bytes, so text files can go through the same WriteMediaFile as
// binary ones.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

xfile::Document FishModel(const FishProfile& profile) { return FishBuilder(profile).Build(); }

bool WriteFishModels(const std::filesystem::path& folder) {
    // Eleven body shapes for the table's mesh files; mandarin and dragonet have no pelvic fins.
    const FishProfile profiles[] = {
        {"wrasse.X", 46, 20, 12, 10, 30, 16},
        {"percula.X", 62, 26, 20, 14, 30, 18},
        {"mandarin.X", 50, 30, 24, 14, 34, 22, false},
        {"dragonet.X", 44, 28, 30, 12, 36, 22, false},
        {"lionfish.X", 60, 26, 55, 30, 34, 45},
        {"triggerfish.X", 90, 26, 30, 28, 30, 16},
        {"butterfly.X", 120, 18, 34, 30, 28, 16},
        {"tang.X", 110, 18, 26, 24, 32, 18, true, true, true},
        {"Copperband.X", 104, 18, 30, 26, 26, 16},
        {"butterfly3.X", 112, 18, 32, 28, 28, 16},
        {"butterfly2.X", 100, 18, 28, 26, 28, 16},
        {"nomouth.X", 46, 20, 12, 10, 30, 16, true, false},
    };
    for (const FishProfile& p : profiles) {
        const xfile::Document doc = FishModel(p);
        // Binary profiles go through WriteBinary, and the others are written as text.
        const auto bytes = p.binary ? WriteBinary(doc, 32) : Bytes(WriteText(doc));
        // Stops at the first failed write; files already written stay in the folder.
        if (!WriteMediaFile(folder / p.file, bytes)) return false;
    }
    return true;
}

}  // namespace orv::mkmedia
