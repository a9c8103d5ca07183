// scene/skinned_model.cpp
#include "scene/skinned_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "scene/exclusive_phase.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/clock_block.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/model_mesh.h"
#include "scene/model_source.h"
#include "scene/object_drawer.h"
#include "scene/record_bytes.h"

namespace orv::scene {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// Converts a file colour to the device's colour value component by component, alpha included.
gfx::ColorValue Color(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }

template <class Key>
void SortByTick(std::vector<Key>& keys) {
    // Stable, so keys sharing a tick keep their file order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.tick < b.tick; });
}

template <class Key>
uint32_t LastTick(const std::vector<Key>& keys) {
    // An empty list counts as tick 0 in the lastTick maximum.
    return keys.empty() ? 0 : keys.back().tick;
}

// The keys around `ticks` and how far between them: t = fmod(ticks, last tick); k2 is the first
// key after t and k1 the one before it; both are the first key before it or past all keys. A
// single key, or a last key at tick 0, gives that key.
struct KeySpan {
    // Indices of the keys before and after the time; both stay 0 when there is nothing to
    // interpolate.
    size_t k1 = 0, k2 = 0;
    // Fraction from k1 towards k2, from 0 up to (but not reaching) 1.
    float s = 0;
};

template <class Key>
KeySpan FindKeys(const std::vector<Key>& keys, double ticks) {
    KeySpan span;
    // keys.back() needs a non-empty list; every caller checks that first.
    const uint32_t last = keys.back().tick;
    if (keys.size() == 1 || last == 0) return span;
    // The time wraps at the last tick, so the animation loops. Ticks 0, 10, 20 with ticks = 25
    // give t = 5, k1 = 0, k2 = 1, s = 0.5.
    const double t = std::fmod(ticks, double(last));
    // A negative time (or NaN) stops here and gives the first key.
    if (!(t >= 0)) return span;
    const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](double x, const Key& k) { return x < double(k.tick); });
    // A time before the first key's tick (keys starting at tick 5 with t = 3) gives the first key.
    // t is always below the last tick, so end is not reached by a finite time.
    if (after == keys.end() || after == keys.begin()) return span;
    span.k2 = size_t(after - keys.begin());
    span.k1 = span.k2 - 1;
    const double t1 = keys[span.k1].tick, t2 = keys[span.k2].tick;
    // Equal ticks would divide by zero, so they give s = 0. A time exactly on a key's tick also
    // gives s = 0 at that key.
    span.s = t2 == t1 ? 0.0f : float((t - t1) / (t2 - t1));
    return span;
}

glm::vec3 Lerp(const std::vector<xfile::VectorKey>& keys, const KeySpan& k) {
    // Component-wise linear interpolation, used for both scale and position keys.
    return keys[k.k1].value + (keys[k.k2].value - keys[k.k1].value) * k.s;
}

// Spherical interpolation on the shorter arc; linear when the two are nearly equal.
glm::vec4 Slerp(glm::vec4 a, glm::vec4 b, float s) {
    // Negating one quaternion when the dot product is negative takes the shorter of the two arcs
    // between the same rotations.
    float cosine = glm::dot(a, b);
    if (cosine < 0) {
        b = -b;
        cosine = -cosine;
    }
    float wa = 1 - s, wb = s;
    // Near-equal rotations would divide by a sine close to zero, so they keep the linear weights 1
    // − s and s.
    if (cosine < 0.9999f) {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        wa = std::sin((1 - s) * angle) / sine;
        wb = std::sin(s * angle) / sine;
    }
    return a * wa + b * wb;
}

// The rotation by unit quaternion (x, y, z, w) for row vectors.
Matrix RotationQuaternion(const glm::vec4& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix m;
    // Only the 3×3 rotation part is filled.
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y + z * w);
    m.m[0][2] = 2 * (x * z - y * w);
    m.m[1][0] = 2 * (x * y - z * w);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z + x * w);
    m.m[2][0] = 2 * (x * z + y * w);
    m.m[2][1] = 2 * (y * z - x * w);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
    return m;
}

// Files store the conjugate of the rotation a row vector is turned by.
glm::vec4 Conjugate(const glm::vec4& q) { return {-q.x, -q.y, -q.z, q.w}; }

class DataBuilder {
public:
    // Holds a reference to the data being filled; frames and containers are appended in
    // depth-first file order.
    explicit DataBuilder(SkinnedModelData& data) : data_(data) {}

    void AddFrame(const xfile::Frame& source, int32_t parent) {
        // The index is taken before push_back and used afterwards, so no reference into frames is
        // held across the growth.
        const int32_t index = int32_t(data_.frames.size());
        FrameShape shape;
        shape.name = source.name;
        shape.matrix = source.matrix;
        shape.parent = parent;
        data_.frames.push_back(std::move(shape));
        // A frame is linked into its parent's child list by index, so BindCombined and
        // UpdateMatrices walk the tree through these indices.
        data_.frames[parent].children.push_back(index);
        AddContents(source.meshes, source.children, index);
    }

    void AddContents(const std::vector<xfile::MeshObject>& meshes, const std::vector<xfile::Frame>& children,
                     int32_t frame) {
        // Meshes are added before child frames, so a frame's containers get lower indices than
        // those of its descendants.
        for (const auto& object : meshes) AddMesh(object, frame);
        for (const auto& child : children) AddFrame(child, frame);
    }

private:
    void AddMesh(const xfile::MeshObject& object, int32_t frame) {
        // Each file mesh becomes one container tied to the frame that holds it.
        SkinnedMeshContainer c;
        c.name = object.name;
        c.frame = frame;
        c.mesh = object.mesh;
        // An empty attribute table is built here so that Subset(i) gives face ranges per material
        // when drawing.
        if (c.mesh.AttributeTable().empty()) c.mesh.AttributeSort();
        for (const xfile::Material& m : object.materials) {
            // The diffuse colour is used for both diffuse and ambient.
            c.materials.push_back({Color(m.diffuse), Color(m.diffuse), Color(m.specular), Color(m.emissive), m.power});
            c.textureNames.push_back(m.textureFilename);
        }
        c.skinned = object.Skinned();
        if (c.skinned) AddSkin(object, c);
        // The container index is stored on the frame so Draw can reach its meshes while walking
        // the tree.
        data_.frames[frame].meshes.push_back(int32_t(data_.containers.size()));
        data_.containers.push_back(std::move(c));
    }

    static void AddSkin(const xfile::MeshObject& object, SkinnedMeshContainer& c) {
        // Influences are gathered per vertex as numbered in the file, then spread to the mesh's
        // vertices by sourceVertex.
        std::vector<std::vector<Influence>> perFileVertex(object.fileVertexCount);
        for (const xfile::SkinWeights& s : object.skinWeights) {
            // A repeated bone name is skipped entirely, so each bone gets one palette slot and the
            // first weights given for it win.
            if (std::find(c.boneNames.begin(), c.boneNames.end(), s.boneName) != c.boneNames.end()) continue;
            const uint32_t bone = uint32_t(c.boneNames.size());
            c.boneNames.push_back(s.boneName);
            c.boneOffsets.push_back(s.offset);
            const size_t n = std::min(s.vertices.size(), s.weights.size());
            for (size_t i = 0; i < n; ++i) {
                const uint32_t v = s.vertices[i];
                const float w = s.weights[i];
                // Out-of-range vertices and non-finite or non-positive weights are dropped.
                if (v >= perFileVertex.size() || !std::isfinite(w) || w <= 0) continue;
                auto& list = perFileVertex[v];
                // A vertex takes each bone at most once.
                if (std::none_of(list.begin(), list.end(), [&](const Influence& x) { return x.bone == bone; }))
                    list.push_back({bone, w});
            }
        }
        for (auto& list : perFileVertex) {
            double sum = 0;
            for (const Influence& x : list) sum += x.weight;
            // Weights are rescaled to sum to 1. For example, 0.2 and 0.6 become 0.25 and 0.75. An
            // empty list has nothing to divide, and every kept weight is positive, so the sum is
            // never zero.
            for (Influence& x : list) x.weight = float(x.weight / sum);
        }
        const uint32_t count = c.mesh.VertexCount();
        c.influenceStart.reserve(size_t(count) + 1);
        for (uint32_t v = 0; v < count; ++v) {
            // A CSR-style layout: vertex v's influences are influences[influenceStart[v] ..
            // influenceStart[v + 1]).
            c.influenceStart.push_back(uint32_t(c.influences.size()));
            // A mesh vertex with no sourceVertex entry maps to the file vertex of the same number.
            const uint32_t source = v < object.sourceVertex.size() ? object.sourceVertex[v] : v;
            if (source < perFileVertex.size())
                c.influences.insert(c.influences.end(), perFileVertex[source].begin(), perFileVertex[source].end());
        }
        // The closing entry lets SkinMesh read the end of the last vertex's range without a
        // special case.
        c.influenceStart.push_back(uint32_t(c.influences.size()));
    }

    SkinnedModelData& data_;
};

// Linear search that returns the first frame with that name, or -1. Frame 0, the added root, has
// an empty name.
int32_t FindFrameIn(const SkinnedModelData& data, std::string_view name) {
    for (size_t i = 0; i < data.frames.size(); ++i)
        if (data.frames[i].name == name) return int32_t(i);
    return -1;
}

// The file's matrices from `frame` up to the root of the file, composed.
Matrix BindCombined(const SkinnedModelData& data, int32_t frame) {
    Matrix m;
    // Stops before frame 0, so the root's recentring matrix is not included. With row vectors, the
    // child's matrix comes first and its ancestors' follow.
    for (int32_t f = frame; f > 0; f = data.frames[f].parent) m = m * data.frames[f].matrix;
    return m;
}

void ComputeSphere(SkinnedModelData& data) {
    // Bind-pose points are gathered in the model's space.
    std::vector<Vec3> points;
    for (const SkinnedMeshContainer& c : data.containers) {
        const Matrix m = BindCombined(data, c.frame);
        for (uint32_t v = 0; v < c.mesh.VertexCount(); ++v) {
            const Vec3 p = c.mesh.Position(v);
            // Points exactly at the origin are left out of the centre and radius.
            if (p != Vec3(0.0f)) points.push_back(TransformCoord(p, m));
        }
    }
    if (points.empty()) return;
    glm::dvec3 sum(0.0);
    for (const Vec3& p : points) sum += glm::dvec3(p);
    // The centre is the mean of the points, summed in double. The radius is the largest distance
    // from it.
    data.centre = Vec3(sum / double(points.size()));
    float radius = 0;
    for (const Vec3& p : points) radius = std::max(radius, glm::length(p - data.centre));
    data.radius = radius;
    // A non-finite result falls back to a unit sphere at the origin.
    if (!IsFinite(data.centre) || !std::isfinite(radius)) {
        data.centre = Vec3(0.0f);
        data.radius = 1;
    }
}

// Files loaded by an instance that is still alive, by the path they were found at.
std::map<std::string, std::weak_ptr<const SkinnedModelData>>& SharedModels() {
    // Weak pointers, so a file's data is freed once its last instance lets go, and loaded again
    // the next time it is asked for.
    static std::map<std::string, std::weak_ptr<const SkinnedModelData>> models;
    return models;
}

}  // namespace

std::shared_ptr<const SkinnedModelData> BuildSkinnedModelData(const xfile::Model& model, std::string fileName) {
    auto data = std::make_shared<SkinnedModelData>();
    data->fileName = std::move(fileName);
    // Frame 0 is an added root; the file's top-level meshes and frames hang below it.
    data->frames.push_back(FrameShape{});
    DataBuilder builder(*data);
    builder.AddContents(model.meshes, model.frames, 0);

    for (const xfile::AnimationSet& set : model.animationSets) {
        for (const xfile::Animation& animation : set.animations) {
            const int32_t target = animation.frameName.empty() ? -1 : FindFrameIn(*data, animation.frameName);
            // An unnamed target (-1), an unknown name (-1) or the added root (0) is skipped, so
            // the root's matrix stays the recentring one.
            if (target <= 0) continue;
            FrameKeys keys{animation.positionKeys, animation.rotationKeys, animation.scaleKeys, animation.matrixKeys};
            // An animation with no keys at all leaves the frame unanimated.
            if (keys.empty()) continue;
            SortByTick(keys.positionKeys);
            SortByTick(keys.rotationKeys);
            SortByTick(keys.scaleKeys);
            SortByTick(keys.matrixKeys);
            // lastTick is the largest tick of any key list in any animation.
            data->lastTick = std::max({data->lastTick, LastTick(keys.positionKeys), LastTick(keys.rotationKeys),
                                       LastTick(keys.scaleKeys), LastTick(keys.matrixKeys)});
            auto& frameKeys = data->frames[target].keys;
            // A frame animated twice is listed once; the later animation's keys replace the
            // earlier ones.
            if (!frameKeys) data->animatedFrames.push_back(target);
            frameKeys = std::move(keys);
        }
    }
    for (SkinnedMeshContainer& c : data->containers)
        for (const std::string& bone : c.boneNames) c.boneFrames.push_back(FindFrameIn(*data, bone));
    ComputeSphere(*data);
    // Translating the root by -centre places the bind-pose centre at the origin.
    data->frames[0].matrix = Translation(-data->centre);
    return data;
}

// --- SkinnedModel ---

Status SkinnedModel::Load(const std::string& path) {
    Release();
    filePath_ = path;
    // An empty or one-character path is rejected before any lookup.
    if (path.size() <= 1) return Error{"\"" + path + "\": no model file named"};
    std::string key;
    std::optional<Result<ModelSource>> source;
    const std::string name(persist::FileNamePart(path));
    if (auto bytes = persist::FindInArchive(path)) {
        // Archive entries are shared by file name alone.
        key = "archive:" + name;
        // Another live instance's data is adopted without reading the file again.
        if (auto shared = SharedModels()[key].lock()) return Adopt(shared), Status{};
        source.emplace(ReadModelSource(*bytes, name, {}));
    } else {
        auto found = persist::FindMediaFile(path);
        if (!found) return Error{path + ": file not found"};
        std::error_code ec;
        // The last-write time is part of the key, so a file changed on disk is read again instead
        // of shared. If the time cannot be read, ec is set and no exception is thrown.
        const auto stamp = std::filesystem::last_write_time(*found, ec).time_since_epoch().count();
        key = *found + "@" + std::to_string(stamp);
        if (auto shared = SharedModels()[key].lock()) return Adopt(shared), Status{};
        auto file = platform::ReadWholeFile(*found);
        if (!file) return file.error();
        source.emplace(ReadModelSource(*file, *found, *found));
    }
    if (!source->ok()) return source->error();
    model_import::ImportedModel& imported = (*source)->imported;
    // Import warnings are shown only when resources are set, since they reach the prompter through
    // the texture list.
    if (resources_)
        for (const std::string& warning : imported.warnings)
            resources_->textures().prompter().ShowMessage(TextureList::kMessageCaption, warning, platform::MessageIcon::Warning,
                                                          platform::MessageButtons::Ok);
    // A glTF file's clips are alternatives: the first one plays.
    if (imported.format != model_import::ModelFormat::X && imported.model.animationSets.size() > 1)
        imported.model.animationSets.resize(1);
    // Made here, so still the loader's to complete.
    auto data = std::const_pointer_cast<SkinnedModelData>(BuildSkinnedModelData(imported.model, name));
    // Side files are kept so MediaPaths can list them with the model file.
    data->sideFiles = std::move(imported.sideFiles);
    // Registered under the key before adoption, so later loads of the same file share it.
    SharedModels()[key] = data;
    Adopt(data);
    return {};
}

Status SkinnedModel::Load(const xfile::Model& model, const std::string& fileName) {
    // Data built from an in-memory model is not registered in the shared map, so each call builds
    // its own.
    Release();
    filePath_ = fileName;
    Adopt(BuildSkinnedModelData(model, fileName));
    return {};
}

void SkinnedModel::Adopt(std::shared_ptr<const SkinnedModelData> data) {
    ModelElement element;
    element.frames.resize(data->frames.size());
    for (size_t i = 0; i < data->frames.size(); ++i) {
        ModelFrame& f = element.frames[i];
        f.shape = &data->frames[i];
        // matRotOrig keeps the bind matrix; AnimateFrame takes the translation from it when a
        // frame has rotation or scale keys but no position keys.
        f.matRot = f.matRotOrig = f.shape->matrix;
    }
    element.meshes.resize(data->containers.size());
    for (size_t i = 0; i < data->containers.size(); ++i) {
        const SkinnedMeshContainer& c = data->containers[i];
        ModelElement::MeshState& state = element.meshes[i];
        for (const std::string& texture : c.textureNames)
            state.textureIds.push_back(resources_ && !texture.empty() ? resources_->textures().Acquire(texture) : 0);
        // Only skinned meshes get a private vertex copy. SkinMesh writes the posed vertices into
        // it and DrawMesh uploads it; rigid meshes draw the shared bytes.
        if (c.skinned) state.vertices.assign(c.mesh.VertexBytes().begin(), c.mesh.VertexBytes().end());
    }
    element.data = std::move(data);
    element_ = std::move(element);
}

void SkinnedModel::SetTime(double seconds) {
    if (!element_) return;
    // Seconds are converted to file ticks at kSkinTicksPerSecond.
    double ticks = seconds * kSkinTicksPerSecond;
    // NaN, infinite or huge tick counts fall back to 0 so fmod in FindKeys stays meaningful.
    if (!(ticks <= 1e15) || !std::isfinite(ticks)) ticks = 0;
    element_->time = float(ticks);
    // Only frames with keys are touched; the others keep the matrix they already had.
    for (int32_t index : element_->data->animatedFrames) AnimateFrame(element_->frames[index], ticks);
}

void SkinnedModel::AnimateFrame(ModelFrame& frame, double ticks) {
    if (!frame.shape || !frame.shape->keys) return;
    const FrameKeys& keys = *frame.shape->keys;
    if (!keys.matrixKeys.empty()) {
        const KeySpan k = FindKeys(keys.matrixKeys, ticks);
        // Matrix keys are not interpolated: s above 0.5 takes the later key, otherwise the earlier
        // one.
        frame.matRot = keys.matrixKeys[k.s > 0.5f ? k.k2 : k.k1].value;
        return;
    }
    Matrix m;
    // With row vectors, the order scale, then rotation, then translation applies them to a point
    // in that order.
    if (!keys.scaleKeys.empty()) m = m * Scaling(Lerp(keys.scaleKeys, FindKeys(keys.scaleKeys, ticks)));
    if (!keys.rotationKeys.empty()) {
        const KeySpan k = FindKeys(keys.rotationKeys, ticks);
        // Both keys are conjugated before the slerp, so the result turns row vectors as the file
        // means.
        const glm::vec4 q = Slerp(Conjugate(keys.rotationKeys[k.k1].rotation), Conjugate(keys.rotationKeys[k.k2].rotation), k.s);
        m = m * RotationQuaternion(q);
    }
    if (!keys.positionKeys.empty())
        m = m * Translation(Lerp(keys.positionKeys, FindKeys(keys.positionKeys, ticks)));
    else
        m = m * Translation(frame.matRotOrig.Translation());
    frame.matRot = m;
}

void SkinnedModel::UpdateMatrices(int32_t index, const Matrix& parent) {
    if (!element_ || index < 0 || size_t(index) >= element_->frames.size()) return;
    ModelFrame& f = element_->frames[index];
    // combined = local animated matrix × optional extra × parent's combined, so extra acts in the
    // parent's space.
    const Matrix combined = f.matRot * (f.extra ? *f.extra * parent : parent);
    if (!(combined == f.matCombined)) {
        f.matCombined = combined;
        // pose counts changes to any frame's combined matrix; skinned meshes are skinned again
        // only when it moves.
        ++element_->pose;
    }
    // Children are visited after the parent's combined matrix is stored, so each child sees the
    // new parent.
    for (int32_t child : f.shape->children) UpdateMatrices(child, f.matCombined);
}

void SkinnedModel::Skin() {
    if (!element_) return;
    // Rigid meshes are skipped; DrawMesh places them with their frame's matrix instead.
    for (size_t i = 0; i < element_->meshes.size(); ++i)
        if (element_->data->containers[i].skinned) SkinMesh(int32_t(i));
}

void SkinnedModel::SkinMesh(int32_t index) {
    ModelElement& e = *element_;
    ModelElement::MeshState& state = e.meshes[index];
    // A mesh already skinned for the current pose is left as it is.
    if (state.skinnedPose == e.pose) return;
    const SkinnedMeshContainer& c = e.data->containers[index];
    // The palette as rows; a vertex blends its bones' rows, then is transformed once.
    struct Rows {
        glm::vec4 r[4];
    };
    const auto rowsOf = [](const Matrix& m) {
        Rows rows;
        for (int k = 0; k < 4; ++k) rows.r[k] = {m.m[k][0], m.m[k][1], m.m[k][2], m.m[k][3]};
        return rows;
    };
    std::vector<Rows> palette(c.boneNames.size());
    for (size_t b = 0; b < palette.size(); ++b)
        palette[b] = rowsOf(c.boneFrames[b] >= 0 ? c.boneOffsets[b] * e.frames[c.boneFrames[b]].matCombined
                                                 : e.frames[0].matCombined);
    // Vertices with no influences follow the matrix of the frame holding the mesh.
    const Rows own = rowsOf(e.frames[c.frame].matCombined);
    const mesh::VertexLayout& layout = c.mesh.Layout();
    const uint8_t* from = c.mesh.VertexBytes().data();
    uint8_t* to = state.vertices.data();
    const size_t stride = layout.stride;
    const bool normals = layout.normal >= 0;
    const uint32_t* starts = c.influenceStart.data();
    const Influence* influences = c.influences.data();
    const Rows* bones = palette.data();
    for (uint32_t v = 0; v < c.mesh.VertexCount(); ++v, from += stride, to += stride) {
        float p[3], n[3] = {0, 0, 0};
        std::memcpy(p, from + layout.position, sizeof p);
        if (normals) std::memcpy(n, from + layout.normal, sizeof n);
        const uint32_t first = starts[v], last = starts[v + 1];
        Rows blend = own;
        // The rows are blended with the normalised weights, so one matrix transforms the vertex.
        // Weights 0.25 and 0.75 give a quarter of one bone's rows plus three quarters of the
        // other's.
        if (first != last) {
            blend = Rows{};
            for (uint32_t i = first; i < last; ++i) {
                const Rows& b = bones[influences[i].bone];
                const float w = influences[i].weight;
                for (int k = 0; k < 4; ++k) blend.r[k] += w * b.r[k];
            }
        }
        // A position takes the translation row (w = 1); a normal below does not.
        const glm::vec4 sp = p[0] * blend.r[0] + p[1] * blend.r[1] + p[2] * blend.r[2] + blend.r[3];
        std::memcpy(to + layout.position, &sp, 3 * sizeof(float));
        if (normals) {
            glm::vec4 sn = n[0] * blend.r[0] + n[1] * blend.r[1] + n[2] * blend.r[2];
            const float length = std::sqrt(sn.x * sn.x + sn.y * sn.y + sn.z * sn.z);
            // The blended normal is renormalised. A zero or non-finite length leaves a zero normal
            // instead of dividing by it.
            sn *= length > 0 && std::isfinite(length) ? 1 / length : 0.0f;
            std::memcpy(to + layout.normal, &sn, 3 * sizeof(float));
        }
    }
    // Stamped with the pose so DrawMesh knows whether the vertex buffer still needs this data.
    state.skinnedPose = e.pose;
}

bool SkinnedModel::MakeBuffers(gfx::Device& device, int32_t index) {
    ModelElement::MeshState& state = element_->meshes[index];
    // Buffers are reused only on the device that made them; after a device change they are built
    // again.
    if (state.vertexBuffer && state.device == &device) return true;
    const SkinnedMeshContainer& c = element_->data->containers[index];
    const auto vertices = c.mesh.VertexBytes();
    const auto indices = c.mesh.Indices();
    // A mesh with no vertices or no indices gets no buffers, and DrawMesh draws nothing for it.
    if (vertices.empty() || indices.empty()) return false;
    // Skinned meshes get a dynamic, write-only buffer because their vertices are rewritten
    // whenever the pose changes.
    auto vb = device.CreateVertexBuffer(uint32_t(vertices.size()), c.skinned ? gfx::Usage::Dynamic | gfx::Usage::WriteOnly : 0,
                                        c.mesh.Format());
    auto ib = device.CreateIndexBuffer(uint32_t(indices.size_bytes()), 0, gfx::Format::Index32);
    if (!vb.ok() || !ib.ok()) return false;
    auto vbytes = (*vb)->Lock();
    auto ibytes = (*ib)->Lock();
    // A lock that returns a size other than the data's makes the call fail without copying.
    if (vbytes.size() != vertices.size() || ibytes.size() != indices.size_bytes()) return false;
    std::memcpy(vbytes.data(), vertices.data(), vertices.size());
    std::memcpy(ibytes.data(), indices.data(), indices.size_bytes());
    (*vb)->Unlock();
    (*ib)->Unlock();
    state.vertexBuffer = *vb;
    state.indexBuffer = *ib;
    state.device = &device;
    // Resetting the uploaded pose makes the next draw compare again against the skinned pose
    // before drawing.
    state.uploadedPose = 0;
    return true;
}

uint32_t SkinnedModel::DrawMesh(gfx::Device& device, const anim::FrameTime& time, int32_t index, const Matrix& world,
                                bool useMaterials, bool useTextures) {
    if (!element_ || index < 0 || size_t(index) >= element_->meshes.size()) return 0;
    if (!MakeBuffers(device, index)) return 0;
    ModelElement& e = *element_;
    ModelElement::MeshState& state = e.meshes[index];
    const SkinnedMeshContainer& c = e.data->containers[index];
    if (c.skinned) {
        SkinMesh(index);
        // The posed vertices are uploaded only when they differ from what the buffer holds.
        if (state.uploadedPose != state.skinnedPose) {
            auto bytes = state.vertexBuffer->Lock();
            if (bytes.size() == state.vertices.size()) std::memcpy(bytes.data(), state.vertices.data(), bytes.size());
            state.vertexBuffer->Unlock();
            state.uploadedPose = state.skinnedPose;
        }
        // Skinned vertices already include their frames' matrices, so only the caller's world
        // matrix is set.
        device.SetTransform(gfx::TransformType::World, world);
    } else {
        // A rigid mesh is placed by its frame's combined matrix, then the caller's world matrix.
        device.SetTransform(gfx::TransformType::World, e.frames[c.frame].matCombined * world);
    }
    device.SetStreamSource(0, state.vertexBuffer, c.mesh.Stride());
    device.SetIndices(state.indexBuffer, 0);
    device.SetVertexShader(c.mesh.Format());
    // The device's material is restored after the subsets, so a caller's material survives the
    // draw.
    const gfx::Material saved = device.GetMaterial();
    const bool dim = !c.skinned && dimRigidMeshes;
    uint32_t faces = 0;
    for (uint32_t i = 0; i < c.materials.size(); ++i) {
        if (useMaterials) {
            gfx::Material m = c.materials[i];
            if (dim) {
                // The diffuse colour is cut to 0.25% and the other colours to black, keeping every
                // alpha.
                m.diffuse = {m.diffuse.r * 0.0025f, m.diffuse.g * 0.0025f, m.diffuse.b * 0.0025f, m.diffuse.a};
                m.ambient = {0, 0, 0, m.diffuse.a};
                m.specular = {0, 0, 0, m.specular.a};
                m.emissive = {0, 0, 0, m.emissive.a};
            }
            device.SetMaterial(m);
        }
        if (useTextures) {
            const int32_t id = state.textureIds[i];
            if (resources_ && id > 0) {
                // The texture is resolved at the frame's animation time and delta, and marked as
                // used this frame.
                device.SetTexture(0, resources_->textures().Resolve(id, time.animationTime, time.delta));
                resources_->textures().MarkUsed(id);
            } else {
                device.SetTexture(0, nullptr);
            }
        }
        const mesh::AttributeRange range = c.mesh.Subset(i);
        // Subsets with no faces issue no draw call and add nothing to the count.
        if (range.faceCount == 0) continue;
        // The index start is faceStart × 3 because each triangle uses three indices.
        device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, range.vertexStart, range.vertexCount,
                                    range.faceStart * 3, range.faceCount);
        faces += range.faceCount;
    }
    if (useMaterials) device.SetMaterial(saved);
    return faces;
}

uint32_t SkinnedModel::Draw(gfx::Device& device, const anim::FrameTime& time, int32_t index, const Matrix& world,
                            bool useMaterials, bool useTextures) {
    if (!element_ || index < 0 || size_t(index) >= element_->frames.size()) return 0;
    // While the exclusive phase runs, nothing is drawn and 0 faces are reported.
    if (ExclusivePhaseActive()) return 0;  // an aquarium is setting up its fish
    const FrameShape& shape = *element_->frames[index].shape;
    uint32_t faces = 0;
    for (int32_t mesh : shape.meshes) faces += DrawMesh(device, time, mesh, world, useMaterials, useTextures);
    // The same world matrix is passed down; each mesh's place in the tree comes from its frame's
    // combined matrix.
    for (int32_t child : shape.children) faces += Draw(device, time, child, world, useMaterials, useTextures);
    return faces;
}

void SkinnedModel::InvalidateDeviceObjects() {
    if (!element_) return;
    for (auto& state : element_->meshes) {
        // Only the device buffers are dropped. CPU vertex copies and texture ids stay, so
        // MakeBuffers can rebuild on the next draw.
        state.vertexBuffer.reset();
        state.indexBuffer.reset();
        state.device = nullptr;
        state.uploadedPose = 0;
    }
}

void SkinnedModel::Release() {
    if (!element_) return;
    InvalidateDeviceObjects();
    // Each texture acquired in Adopt is released once here.
    if (resources_)
        for (auto& state : element_->meshes)
            for (int32_t id : state.textureIds)
                if (id > 0) resources_->textures().Release(id);
    element_.reset();
}

std::vector<std::string> SkinnedModel::MediaPaths() const {
    std::vector<std::string> paths;
    if (filePath_.empty()) return paths;
    // The model file's path as found among the media files, or as given when not found.
    paths.push_back(persist::FindMediaFile(filePath_).value_or(filePath_));
    if (element_) paths.insert(paths.end(), element_->data->sideFiles.begin(), element_->data->sideFiles.end());
    if (!element_ || !resources_) return paths;
    for (const auto& state : element_->meshes)
        for (int32_t id : state.textureIds)
            if (const TextureEntry* entry = resources_->textures().Entry(id); entry && !model_import::SplitEmbeddedImageName(entry->filePath))
                paths.push_back(entry->filePath);
    return paths;
}

int32_t SkinnedModel::FindFrame(std::string_view name) const {
    // -1 without a loaded model.
    return element_ ? FindFrameIn(*element_->data, name) : -1;
}

ModelFrame* SkinnedModel::frame(int32_t index) {
    if (!element_ || index < 0 || size_t(index) >= element_->frames.size()) return nullptr;
    return &element_->frames[index];
}

// --- SkinnedMeshObject ---

std::unique_ptr<ObjectExtension> MakeSkinnedMeshObject() { return std::make_unique<SkinnedMeshObject>(); }

SkinnedMeshObject::SkinnedMeshObject() {
    // A new object loops forward from time 0 at speed factor 1.
    clock_.mode = int32_t(anim::PlayMode::Loop);
    clock_.direction = 1;
    clock_.time = 0;
    clock_.stopAt = anim::AnimationClock::kScaledSpeed;
    clock_.speedFactor = 1.0;
}

int32_t SkinnedMeshObject::ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) {
    names = {"Anima", "Key", "Speed Index"};
    values = {&positionTrack_, &speedTrack_};
    return 2;
}

void SkinnedMeshObject::Attach(Frame& owner) {
    owner_ = &owner;
    owner.SetFrameName("Skinned Mesh");
}

void SkinnedMeshObject::SetFile(std::string_view path) {
    // The path is truncated below kSettingsSize. Clearing built_ makes the next Update run Build,
    // which loads the new file.
    settings_.filePath = std::string(path.substr(0, kSettingsSize - 5));
    built_ = 0;
}

void SkinnedMeshObject::SetPosition(double seconds) {
    clock_.time = seconds;
    // Like SceneObject::Record, a key is written at the scene's key index only while RecordMode is
    // on and an owner gives the scene.
    if (anim::RecordMode && owner_) {
        const SceneContext& scene = owner_->scene();
        positionTrack_.SetKey(anim::KeyIndexAt(scene.keysPerSecond, scene.time), glm::vec4(float(seconds), 0, 0, 0));
    }
}

void SkinnedMeshObject::SetSpeed(double index) {
    clock_.speedFactor = index;
    if (anim::RecordMode && owner_) {
        const SceneContext& scene = owner_->scene();
        speedTrack_.SetKey(anim::KeyIndexAt(scene.keysPerSecond, scene.time), glm::vec4(float(index), 0, 0, 0));
    }
}

std::vector<std::string> SkinnedMeshObject::MediaPaths() const {
    // A loaded model lists its file, side files and textures; otherwise only the configured file.
    if (model_.loaded()) return model_.MediaPaths();
    if (settings_.filePath.empty()) return {};
    return {persist::FindMediaFile(settings_.filePath).value_or(settings_.filePath)};
}

void SkinnedMeshObject::Build(ObjectDrawer& drawer) {
    // Set first, so a failed build or load is not retried every frame.
    built_ = 1;
    Painter& painter = drawer.painter();
    if (owner_) {
        std::unique_ptr<Mesh> box = painter.CreateBoxMesh("Settings", {80, 80, 80});
        if (!box) {
            platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
        } else {
            // An invisible box, not an occluder, gives the owner frame a mesh and bounds; the
            // model draws separately in Update.
            box->visible = 0;
            owner_->SetMesh(std::move(box));
            owner_->ComputeBounds();
            owner_->SetOccluder(false);
            owner_->mesh()->RestoreDeviceObjects();
        }
    }
    model_.SetResources(painter.resources());
    (void)model_.Load(settings_.filePath);
}

void SkinnedMeshObject::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)row, (void)visible, (void)flag;
    if (!built_) Build(drawer);
    const double keysPerSecond = owner_ ? owner_->scene().keysPerSecond : anim::kDefaultKeysPerSecond;
    // Key time is the scene time in seconds times the key rate.
    const double kt = keysPerSecond * time.scene;
    if (settings_.continuous) {
        // In continuous mode the speed track sets the speed and the clock advances with the
        // frame's animation time. Otherwise the position track sets the clock's time directly.
        if (speedTrack_.Evaluate(kt) && std::isfinite(speedTrack_.value().x)) clock_.speedFactor = speedTrack_.value().x;
    } else {
        if (positionTrack_.Evaluate(kt) && std::isfinite(positionTrack_.value().x)) clock_.time = positionTrack_.value().x;
    }
    keyTime_ = kt;
    if (settings_.continuous) clock_.Advance(time.frame.animationTime);
    facesDrawn_ = 0;
    if (!model_.loaded()) return;
    // A negative clock time is clamped to 0 before animating.
    model_.SetTime(std::max(clock_.time, 0.0));
    // Frame matrices are recomputed from the root down after the animated frames are updated.
    model_.UpdateMatrices(0, Matrix::Identity());
    Painter& painter = drawer.painter();
    DeviceResources* resources = painter.resources();
    gfx::Device* device = resources ? resources->device() : nullptr;
    if (!device) return;
    const Matrix world = painter.World();
    facesDrawn_ = model_.Draw(*device, time.frame, 0, world, true, true);
    // Draw set the device's world matrix for each mesh, so the painter's world is set again
    // afterwards.
    painter.SetWorld(world);
}

std::vector<uint8_t> SkinnedMeshObject::SaveSettings() const {
    persist::BlockStore store;
    std::vector<uint8_t> head(kSettingsSize, 0);
    // Block 0 holds the continuous flag at 0 and the path at 4 in a 256-byte field. Block 1 holds
    // the clock, block 10 the speed track and block 11 the position track.
    StoreI32(&head[0], settings_.continuous);
    StoreFixedString(&head[4], 256, settings_.filePath);
    store.Put(0, head);
    store.Put(1, SaveClockBlock(clock_, clockHead_));
    store.Put(10, speedTrack_.Save());
    store.Put(11, positionTrack_.Save());
    return store.Serialize();
}

bool SkinnedMeshObject::LoadSettings(std::span<const uint8_t> record) {
    persist::BlockStore store;
    if (store.Deserialize(record) != persist::LoadError::None) return false;
    // A head block shorter than kSettingsSize keeps the current flag and path.
    if (auto head = store.Get(0); head && head->size() >= kSettingsSize) {
        settings_.continuous = LoadI32(head->data());
        settings_.filePath = LoadFixedString(head->subspan(4, 256));
    }
    if (auto clock = store.Get(1)) LoadClockBlock(*clock, clock_, clockHead_);
    if (auto track = store.Get(10)) speedTrack_.Load(*track);
    if (auto track = store.Get(11)) positionTrack_.Load(*track);
    // The model is released and built_ cleared, so the next Update builds again and loads the
    // stored file.
    model_.Release();
    built_ = 0;
    return true;
}

}  // namespace orv::scene
