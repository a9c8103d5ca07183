// scene/skinned_model.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "anim/animated_value.h"
#include "anim/animation_clock.h"
#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "platform/result.h"
#include "platform/xfile/model.h"
#include "scene/math.h"
#include "scene/object_extension.h"

namespace orv::scene {

class DeviceResources;
class TextureList;

// Animation ticks per second of a skinned model, whatever the file says.
inline constexpr double kSkinTicksPerSecond = 4800.0;

// The keys of one animated frame, each array sorted by tick.
struct FrameKeys {
    std::vector<xfile::VectorKey> positionKeys;
    std::vector<xfile::RotationKey> rotationKeys;
    std::vector<xfile::VectorKey> scaleKeys;
    std::vector<xfile::MatrixKey> matrixKeys;
    bool empty() const {
        return positionKeys.empty() && rotationKeys.empty() && scaleKeys.empty() && matrixKeys.empty();
    }
};

// One bone's pull on a vertex.
struct Influence {
    uint32_t bone = 0;
    float weight = 0;
};

// One mesh data object of a model, as loaded: the bind-pose mesh, its materials and texture
// names, and for a skinned mesh its bones (offset matrices and the frames they follow) and the
// influences on each vertex, with the weights of a vertex summing to 1. Immutable once loaded.
struct SkinnedMeshContainer {
    std::string name;
    int32_t frame = 0;  // the frame that holds it
    mesh::Mesh mesh;
    std::vector<gfx::Material> materials;      // per subset
    std::vector<std::string> textureNames;     // per subset; empty for none
    bool skinned = false;
    std::vector<std::string> boneNames;
    std::vector<Matrix> boneOffsets;
    std::vector<int32_t> boneFrames;           // per bone: its frame, -1 when none has its name
    std::vector<uint32_t> influenceStart;      // per vertex, and one past the last: into influences
    std::vector<Influence> influences;
};

// The shape of one frame: its name, its matrix from the file, its place in the tree, its meshes
// and, for a frame an animation targets, its keys.
struct FrameShape {
    std::string name;
    Matrix matrix;
    int32_t parent = -1;
    std::vector<int32_t> children;
    std::vector<int32_t> meshes;  // into SkinnedModelData::containers
    std::optional<FrameKeys> keys;
};

// What a model file loads into; shared by every instance of the same file. Frame 0 is a root of
// the model's own, whose matrix moves the bounding sphere's centre to the origin.
struct SkinnedModelData {
    std::string fileName;
    std::vector<std::string> sideFiles;  // read beside the model (glTF buffers, OBJ materials)
    std::vector<FrameShape> frames;  // pre-order: a parent before its children
    std::vector<SkinnedMeshContainer> containers;
    std::vector<int32_t> animatedFrames;  // frames with keys, in the order their keys were read
    Vec3 centre{0.0f};
    float radius = 1.0f;
    uint32_t lastTick = 0;  // the latest key tick of any frame
};

// Builds the shared data of a converted model. Several animation sets are merged: an animation
// that targets a frame an earlier one targeted replaces its keys; an animation naming no frame
// is dropped. From the skins: non-finite weights count as 0, a bone repeated in a mesh keeps its
// first entry, a bone naming no frame holds its vertices in the bind pose, and the weights of
// each vertex are scaled to sum to 1 (a vertex without weight follows its mesh's frame).
std::shared_ptr<const SkinnedModelData> BuildSkinnedModelData(const xfile::Model& model, std::string fileName);

// One frame of an instance: its current transform, the file's, the combined one, an extra
// matrix placed between it and its parent, and the shared shape.
struct ModelFrame {
    Matrix matRot;
    Matrix matRotOrig;
    Matrix matCombined;
    std::optional<Matrix> extra;
    const FrameShape* shape = nullptr;
};

// A model as one instance holds it: the shared data, its own frame matrices and, per mesh, its
// skinned vertices and device buffers.
struct ModelElement {
    struct MeshState {
        std::vector<uint8_t> vertices;  // skinned copy of the mesh's vertices
        uint64_t skinnedPose = 0;       // the pose `vertices` hold; 0 none
        uint64_t uploadedPose = 0;      // the pose the vertex buffer holds
        std::vector<int32_t> textureIds;
        gfx::Device* device = nullptr;  // where the buffers were made
        std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
        std::shared_ptr<gfx::IndexBuffer> indexBuffer;
    };
    std::shared_ptr<const SkinnedModelData> data;
    std::vector<ModelFrame> frames;
    std::vector<MeshState> meshes;
    float time = 0;       // ticks
    float maxTime = 200;
    uint64_t pose = 1;    // grows whenever a combined matrix changes
};

// A frame hierarchy with skinned meshes and key-framed animation, loaded from an .X file.
// Skinning is done in software, once per pose: the bones are composed against the matrix given
// to UpdateMatrices (the identity for an object) and the world matrix goes to the device, so
// every pass of a frame draws the same vertices.
class SkinnedModel {
public:
    // Textures come from `resources` (none without).
    explicit SkinnedModel(DeviceResources* resources = nullptr) : resources_(resources) {}
    // Where textures come from for the next Load.
    void SetResources(DeviceResources* resources) { resources_ = resources; }
    ~SkinnedModel() { Release(); }
    SkinnedModel(const SkinnedModel&) = delete;
    SkinnedModel& operator=(const SkinnedModel&) = delete;

    // Loads the .X file at `path` (the archive first, then FindMediaFile), replacing what was
    // loaded before. An error for a path of one character or less, a file that cannot be found
    // or read; the model is then empty. A file loaded by another instance is shared.
    Status Load(const std::string& path);
    // Loads a converted model named `fileName`.
    Status Load(const xfile::Model& model, const std::string& fileName);
    bool loaded() const { return element_.has_value(); }
    const std::string& filePath() const { return filePath_; }

    // Poses the model at `seconds`: ticks = seconds x 4800 (0 above 1e15 or when not finite),
    // and every animated frame takes its keys at those ticks.
    void SetTime(double seconds);
    // The transform of `frame` from its keys at `ticks`.
    void AnimateFrame(ModelFrame& frame, double ticks);
    // matCombined := matRot x (extra x parent, or parent) for `frame` and its descendants.
    void UpdateMatrices(int32_t frame, const Matrix& parent);
    // Poses the skinned vertices of every mesh for the current matrices (when they changed).
    void Skin();

    // Draws `frame` and its descendants on `device`: rigid meshes at their combined matrix x
    // `world`, skinned meshes at `world`; materials and textures of the subsets as asked. Returns
    // the faces drawn. The device's world transform is left changed.
    uint32_t Draw(gfx::Device& device, const anim::FrameTime& time, int32_t frame, const Matrix& world,
                  bool useMaterials, bool useTextures);
    uint32_t DrawMesh(gfx::Device& device, const anim::FrameTime& time, int32_t container, const Matrix& world,
                      bool useMaterials, bool useTextures);

    // Releases the device buffers; they are made again at the next draw.
    void InvalidateDeviceObjects();
    // Frees the whole model and its textures.
    void Release();

    // The model file (where it was found, else as named) and the files of its textures.
    std::vector<std::string> MediaPaths() const;

    // The frame named `name`, -1 when there is none.
    int32_t FindFrame(std::string_view name) const;
    ModelFrame* frame(int32_t index);
    // Null before a load.
    const SkinnedModelData* data() const { return element_ ? element_->data.get() : nullptr; }
    ModelElement* element() { return element_ ? &*element_ : nullptr; }
    // The skinned vertices of mesh `container` (after Skin or a draw).
    const std::vector<uint8_t>& SkinnedVertices(int32_t container) const { return element_->meshes[container].vertices; }

    int32_t skinningMethod = 2;  // only software skinning is done
    // Rigid meshes draw with their colours x 0.0025 (a scene with an aquarium lights 100 times).
    bool dimRigidMeshes = false;

private:
    void Adopt(std::shared_ptr<const SkinnedModelData> data);
    void SkinMesh(int32_t container);
    bool MakeBuffers(gfx::Device& device, int32_t container);

    DeviceResources* resources_;
    std::string filePath_;
    std::optional<ModelElement> element_;
};

// Settings of a skinned mesh object, in the order of its record.
struct SkinnedMeshSettings {
    int32_t continuous = 1;  // 1 "Continuous Play", 0 "Sequential Play"
    std::string filePath;
};

// Kind 105: an .X model played continuously at a keyed speed or keyed to a position, on a
// clock of its own whose advance leaves the scene's frame delta alone.
class SkinnedMeshObject final : public ObjectExtension {
public:
    static constexpr size_t kSettingsSize = 260;
    static constexpr size_t kClockSize = 40;

    SkinnedMeshObject();

    ObjectKind kind() const override { return ObjectKind::SkinnedMesh; }
    // Names the group first, then one row per value: "Anima", "Key", "Speed Index"; returns 2.
    int32_t ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) override;
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override;
    // Builds on the first call (the invisible box, the model); then sets the clock from the
    // tracks, advances it in continuous play, poses the model and draws it at the world matrix.
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;
    // Blocks 0 (play mode, file), 1 (clock), 10 (speed track), 11 (position track).
    std::vector<uint8_t> SaveSettings() const override;
    // Takes a block store; the model loads at the next Update. False when the bytes are not one.
    bool LoadSettings(std::span<const uint8_t> record) override;
    void RestoreDeviceObjects() override {}
    void InvalidateDeviceObjects() override { model_.InvalidateDeviceObjects(); }
    // The model file and, once it has loaded, its textures.
    std::vector<std::string> MediaPaths() const override;

    // The animation position in seconds; with RecordMode a key in the position track.
    void SetPosition(double seconds);
    // The speed index; with RecordMode a key in the speed track.
    void SetSpeed(double index);
    // The model file and play mode (the create command's choice).
    void SetFile(std::string_view path);
    void SetContinuous(bool on) { settings_.continuous = on ? 1 : 0; }

    const SkinnedMeshSettings& settings() const { return settings_; }
    const anim::AnimationClock& clock() const { return clock_; }
    SkinnedModel& model() { return model_; }
    bool built() const { return built_ != 0; }
    double keyTime() const { return keyTime_; }
    uint32_t facesDrawn() const { return facesDrawn_; }

private:
    void Build(ObjectDrawer& drawer);

    Frame* owner_ = nullptr;
    SkinnedMeshSettings settings_;
    SkinnedModel model_;
    anim::AnimatedValue positionTrack_{anim::ValueKind::Vector2};
    anim::AnimatedValue speedTrack_{anim::ValueKind::Vector2};
    anim::AnimationClock clock_;
    std::array<uint8_t, 8> clockHead_{};  // the clock block's first bytes, kept as read
    double keyTime_ = 0;
    int32_t built_ = 0;
    uint32_t facesDrawn_ = 0;
};

std::unique_ptr<ObjectExtension> MakeSkinnedMeshObject();

}  // namespace orv::scene
