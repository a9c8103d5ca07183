// tools/mkmedia/demo_project.cpp
#include "tools/mkmedia/demo_project.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "anim/animation_clock.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/mesh/shapes.h"
#include "platform/prompter.h"
#include "project/project_file.h"
#include "scene/device_resources.h"
#include "scene/plane_mirror.h"
#include "scene/scene.h"
#include "scene/scene_link.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"
#include "tools/mkmedia/demo_music.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/textures.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"

namespace orv::mkmedia {
namespace {

namespace fs = std::filesystem;
using gfx::Image;
using scene::Frame;
using scene::Scene;
using scene::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

// --- media ---

Image Pixels(uint32_t size, const auto& colour) {
    // The callable receives u and v in 0..1, with 0 at the left and top, and returns an RGB
    // colour. The result is clamped and truncated to 0..255, and alpha is always 255.
    Image image{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const glm::vec3 c = glm::clamp(colour(float(x) / float(size), float(y) / float(size)), 0.0f, 1.0f);
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = 255;
        }
    return image;
}

// Rings of light and dark wood around a centre off the image, with a little grain.
Image Wood() {
    return Pixels(128, [](float u, float v) {
        // The ring centre (0.3, -0.4) lies above the image, so the rings curve across it. The
        // factor 24 sets the ring spacing, and the sine in v wobbles the radius to give grain.
        const float r = std::hypot(u - 0.3f, v + 0.4f) * 24.0f + 0.6f * std::sin(v * 40.0f);
        const float ring = 0.5f + 0.5f * std::sin(r);
        return glm::mix(glm::vec3(0.45f, 0.25f, 0.1f), glm::vec3(0.8f, 0.55f, 0.3f), ring);
    });
}

// Mottled greens.
Image Grass() {
    return Pixels(64, [](float u, float v) {
        // n stays within 0..1, so green ranges from 0.4 to 0.75, with red and blue following at
        // smaller scales.
        const float n = 0.5f + 0.25f * std::sin(u * 53.0f + std::sin(v * 31.0f) * 3.0f) +
                        0.25f * std::sin(v * 71.0f + std::sin(u * 17.0f) * 2.0f);
        return glm::vec3(0.15f + 0.15f * n, 0.4f + 0.35f * n, 0.1f + 0.1f * n);
    });
}

MaterialSpec Textured(const std::string& name, const std::string& texture) {
    // The diffuse colour is white so the texture shows unchanged; specular is grey with power 20,
    // and there is no emissive colour.
    return {name, {1, 1, 1, 1}, 20.0f, {0.3f, 0.3f, 0.3f}, {0, 0, 0}, texture};
}

// One mesh in a frame of its own, every face with `material`.
xfile::Document Model(MeshSpec spec, const MaterialSpec& material) {
    // Any materials the spec already carried are replaced, and every face gets material index 0.
    spec.materials = {material};
    spec.faceMaterials.assign(spec.faces.size(), 0);
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());
    xfile::DataObject frame = FrameObject(spec.name + "Frame", math::Matrix::Identity());
    frame.children.push_back(MeshObject(spec));
    doc.objects.push_back(frame);
    return doc;
}

MeshSpec Spec(const Result<mesh::Mesh>& mesh, const std::string& name) {
    // A failed mesh yields an empty MeshSpec, so the model written from it has no geometry instead
    // of an error being raised here.
    return mesh ? SpecFromMesh(*mesh, name) : MeshSpec{};
}

// A box of edge 2 whose every side shows the whole texture.
MeshSpec Crate() {
    MeshSpec spec = Spec(mesh::CreateBox(2, 2, 2), "Crate");
    // Texture coordinates are rebuilt by projecting each vertex onto its face's plane: the
    // dominant normal axis picks which two coordinates to use. The box's -1..1 range maps to 0..1,
    // with v flipped so +y lands at the top of the image.
    spec.texCoords.clear();
    for (size_t i = 0; i < spec.positions.size(); ++i) {
        const glm::vec3 p = spec.positions[i], n = glm::abs(spec.normals[i]);
        const glm::vec2 st = n.x > 0.5f ? glm::vec2(p.z, p.y) : n.y > 0.5f ? glm::vec2(p.x, p.z) : glm::vec2(p.x, p.y);
        spec.texCoords.push_back({0.5f + 0.5f * st.x, 0.5f - 0.5f * st.y});
    }
    return spec;
}

bool WriteModel(const fs::path& path, const xfile::Document& doc) {
    const std::string text = WriteText(doc);
    // The text is written as raw bytes, without a terminating zero.
    return WriteMediaFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool WriteMedia(const fs::path& demo) {
    const auto png = [&](const char* name, const Image& image) { return WriteMediaFile(demo / name, EncodeImage(image, "png")); };
    const std::vector<uint8_t> song = DemoSong();
    // The chain stops at the first failed write. The textures are written before the models that
    // name them.
    return png("wood.png", Wood()) && png("grass.png", Grass()) && png("checker.png", CheckerImage(64, 8)) &&
           png("ground.png", CheckerImage(32, 16)) && WriteModel(demo / "ground.x", GridModel(33)) &&
           WriteModel(demo / "torus.x", Model(Spec(mesh::CreateTorus(0.25f, 1.0f, 12, 24), "Torus"), Textured("Wood", "wood.png"))) &&
           WriteModel(demo / "sphere.x", Model(Spec(mesh::CreateSphere(1.0f, 24, 12), "Sphere"), Textured("Checker", "checker.png"))) &&
           WriteModel(demo / "crate.x", Model(Crate(), Textured("Crate", "checker.png"))) &&
           WriteModel(demo / "quad.x", Model(Spec(mesh::CreateQuad(2.0f), "Quad"), Textured("Screen", "checker.png"))) &&
           WriteMediaFile(demo / kDemoMusicFile, song);
}

// The demo folder's files by bare name (case ignored). While the scenes are built every model
// and texture is read from here, so the object records, texture table and media path list name
// each file without a folder, and the loader finds it beside the scene.
class FolderArchive final : public persist::MediaArchive {
public:
    // Only regular files directly inside the folder are read. A failed listing or an unreadable
    // file is skipped silently, so a later Find for that name returns nothing.
    explicit FolderArchive(const fs::path& folder) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file()) continue;
            if (auto bytes = platform::ReadWholeFile(entry.path()); bytes.ok())
                files_[Lowered(entry.path().filename().string())] = std::move(*bytes);
        }
    }
    std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
        // Only the file-name part of the requested name is looked up, lowered, so any folder the
        // caller includes is ignored.
        const auto it = files_.find(Lowered(persist::FileNamePart(name)));
        if (it == files_.end()) return std::nullopt;
        // The span points into files_, so it stays valid only while this archive lives.
        return std::span<const uint8_t>(it->second);
    }

private:
    static std::string Lowered(std::string_view s) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return out;
    }
    std::map<std::string, std::vector<uint8_t>> files_;
};

// Serves the media from the archive alone for as long as it lives; the folders come back after.
class ArchiveOnlyMedia {
public:
    // The global media settings are copied first and then replaced: no folders, saver mode on, and
    // the archive as the only source.
    explicit ArchiveOnlyMedia(std::shared_ptr<const persist::MediaArchive> archive) : saved_(persist::Media()) {
        persist::MediaFolders& media = persist::Media();
        media = {};
        media.mediaDirectories = {};
        media.saverMode = true;
        media.archive = archive;
        archive_ = std::move(archive);
    }
    // This restores the copy taken on construction. Copying is forbidden so the restore happens
    // exactly once.
    ~ArchiveOnlyMedia() { persist::Media() = saved_; }
    ArchiveOnlyMedia(const ArchiveOnlyMedia&) = delete;
    ArchiveOnlyMedia& operator=(const ArchiveOnlyMedia&) = delete;

private:
    persist::MediaFolders saved_;
    // Holding a share of the archive keeps it alive for as long as the global settings point to
    // it.
    std::shared_ptr<const persist::MediaArchive> archive_;
};

// --- scene building ---

glm::vec4 Point(const Vec3& v) { return {v.x, v.y, v.z, 0}; }

// Adds what a scene is made of through its operations.
class SceneBuilder {
public:
    explicit SceneBuilder(Scene& scene) : scene_(scene) {}

    Scene& scene() const { return scene_; }
    // The first model that failed to load; empty while all loaded.
    const std::string& error() const { return error_; }

    // A fixed-function material whose stage 0 shows texture `textureId` modulated by `diffuse`.
    scene::TextureShader& AddMaterial(const std::string& name, int32_t textureId, const glm::vec4& diffuse = glm::vec4(1)) {
        // Materials must be added before any AddModel that binds them, because Bind looks them up
        // by name.
        scene::Material* material = scene_.materials().CreateMaterial();
        material->SetName(name);
        auto* pass = static_cast<scene::TextureShader*>(material->AddPass(int32_t(scene::PassKind::Texture)));
        pass->stages[0].enabled = 1;
        pass->stages[0].texture = textureId;
        pass->colors.use = 1;  // the pass's own colours replace the model's
        pass->colors.diffuse = diffuse;
        pass->colors.specular = {0.3f, 0.3f, 0.3f, 1};
        pass->colors.power = 20;
        // The slot is remembered under the name; adding a second material with the same name
        // replaces the entry.
        slots_[name] = SlotOf(material);
        return *pass;
    }
    void AddTexturedMaterial(const std::string& name, const char* file, const glm::vec4& diffuse = glm::vec4(1)) {
        AddMaterial(name, scene_.resources().textures().Acquire(file), diffuse);
    }
    // Half transparent: source-alpha blending, drawn after the opaque objects, farthest first.
    void AddGlass(const std::string& name, const char* file) {
        // The diffuse alpha of 0.5 is the glass's opacity under source-alpha blending. With no
        // depth writes and no culling, the back faces show through the front.
        scene::TextureShader& glass = AddMaterial(name, scene_.resources().textures().Acquire(file), {0.7f, 0.85f, 1.0f, 0.5f});
        glass.alphaBlend = 1;
        glass.srcBlend = int32_t(gfx::Blend::SrcAlpha);
        glass.destBlend = int32_t(gfx::Blend::InvSrcAlpha);
        glass.zWrite = 0;
        glass.cullMode = int32_t(gfx::Cull::None);
    }
    // A screen showing texture `id` (a camera's output or a scene's target) unlit, from both sides.
    void AddScreen(const std::string& name, int32_t id) {
        scene::TextureShader& screen = AddMaterial(name, id);
        // SelectArg1 shows the texture alone, ignoring the material colour.
        screen.stages[0].colorOp = int32_t(gfx::TextureOp::SelectArg1);
        screen.lighting = 0;
        screen.cullMode = int32_t(gfx::Cull::None);
    }

    // A model from the demo folder, bound to material `material`, at `position` facing
    // `direction`, scaled by `scale` in model units.
    Frame& AddModel(const char* file, const std::string& name, const std::string& material, const Vec3& position,
                    const Vec3& scale, const Vec3& direction = {0, 0, 1}) {
        Status loaded;
        // Only the first failure is recorded. The object is still placed and bound, so building
        // continues and the caller reports the error afterwards.
        const int32_t slot = scene_.AddMeshObject(file, -1, &loaded);
        if (!loaded.ok() && error_.empty()) error_ = loaded.error().message;
        Frame& root = *scene_.object(slot);
        root.SetName(name);
        root.SetPosition(position.x, position.y, position.z);
        root.SetScale(scale.x, scale.y, scale.z);
        // The model's +z axis is turned to face `direction`, keeping +y as up.
        root.SetDirectionAndUp(glm::normalize(direction), {0, 1, 0});
        Bind(root, material);
        return root;
    }
    void Bind(Frame& root, const std::string& material) {
        root.ForEachWithMesh([&](Frame& frame) {
            // at throws std::out_of_range for a material name that has not been added.
            frame.Binding().slot = slots_.at(material);
            frame.Binding().use = 1;
        });
    }

    void AddMirror(const Vec3& position, const Vec3& direction, float width, float height) {
        auto root = std::make_unique<Frame>();
        root->SetExtension(scene::MakePlaneMirror());
        root->SetName("Mirror");
        root->SetPosition(position.x, position.y, position.z);
        root->SetScale(width, height, 1);
        root->SetDirectionAndUp(glm::normalize(direction), {0, 1, 0});
        root->NumberFrames();
        // The mirror has no model of its own; its size comes from the scale, width by height.
        scene_.PutObject(FirstFreeObject(), std::move(root));
    }

    void AddLight(gfx::LightType type, const std::string& name, const Vec3& position, const Vec3& direction,
                  const Vec3& colour) {
        const int32_t slot = scene_.AddLight(type);
        scene::Light& light = *scene_.light(slot);
        light.SetName(name);
        light.SetPosition(position.x, position.y, position.z);
        // Up becomes +z instead of +y when the direction is within about 26 degrees of vertical,
        // where +y would be nearly parallel to it. So {0, -1, 0} uses +z, while the garden
        // spotlight's (10, -14, 10), whose |y| of 14 is under 0.9 * 19.9, keeps +y.
        light.SetDirectionAndUp(glm::normalize(direction), std::abs(direction.y) > 0.9f * glm::length(direction) ? Vec3(0, 0, 1) : Vec3(0, 1, 0));
        light.SetDiffuse({colour, 1});
        // Specular is set to half the diffuse colour.
        light.SetSpecular({colour * 0.5f, 1});
    }

    // The active camera follows `path` (one position every `step` seconds, looking at `target`),
    // keyed at the scene's key rate.
    void FlyCamera(const std::string& name, const std::vector<Vec3>& path, double step, const Vec3& target) {
        scene::Camera& camera = *scene_.camera(scene_.activeCamera());
        camera.SetName(name);
        for (size_t i = 0; i < path.size(); ++i) {
            // Keys are rounded from seconds: with step 2, point 3 lands at second 6, which is key
            // 6 * keysPerSecond.
            const int32_t key = int32_t(std::lround(double(i) * step * scene_.keysPerSecond()));
            camera.positionTrack().SetKey(key, Point(path[i]));
            camera.directionTrack().SetKey(key, Point(glm::normalize(target - path[i])));
            camera.upTrack().SetKey(key, Point({0, 1, 0}));
        }
        // The camera's static pose is set to the first point to match the first key. This means
        // `path` must not be empty.
        camera.SetPosition(path[0].x, path[0].y, path[0].z);
        camera.SetDirectionAndUp(glm::normalize(target - path[0]), {0, 1, 0});
    }

    // A fixed camera in `slot` rendering into its texture (id 2100 + slot) every second frame,
    // leaving out the objects that show it.
    void AddMonitorCamera(int32_t slot, const std::string& name, const Vec3& position, const Vec3& target) {
        scene_.AddCamera(slot);
        scene::Camera& camera = *scene_.camera(slot);
        camera.SetName(name);
        camera.SetPosition(position.x, position.y, position.z);
        camera.SetDirectionAndUp(glm::normalize(target - position), {0, 1, 0});
        camera.SetRenderToTexture(true);
        camera.SetOutputSize(256);
        camera.SetInterval(2);
        camera.SetDrawTexturedObjects(false);
    }

private:
    int32_t SlotOf(const scene::Material* material) const {
        // Slot 0 is never searched, and 0 is returned when the material is not found.
        for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
            if (scene_.materials().at(slot) == material) return slot;
        return 0;
    }
    int32_t FirstFreeObject() const {
        for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot)
            if (!scene_.object(slot)) return slot;
        return -1;
    }

    Scene& scene_;
    std::map<std::string, int32_t> slots_;
    std::string error_;
};

// A closed loop of `count` points on an ellipse of radii `rx`, `rz` around the origin, rising and
// falling between heights `low` and `high`; the last point repeats the first.
std::vector<Vec3> Orbit(int count, float rx, float rz, float low, float high, float phase) {
    // There are count + 1 points, and i % count makes the last exactly equal to the first, so the
    // loop closes. Height follows sin(2a), rising and falling twice per lap. For Orbit(8, 22, 18,
    // 4, 10, 0), point 0 is (22, 7, 0) and point 1, at 45 degrees, is about (15.6, 10, 12.7).
    std::vector<Vec3> path;
    for (int i = 0; i <= count; ++i) {
        const float a = phase + 2 * kPi * float(i % count) / float(count);
        path.push_back({rx * std::cos(a), low + (high - low) * (0.5f + 0.5f * std::sin(2 * a)), rz * std::sin(a)});
    }
    return path;
}

void CommonSettings(Scene& scene, const glm::vec3& sky, float fogBegin, float fogEnd, double seconds) {
    // Fog takes the sky colour, so distant objects fade into the background.
    scene.SetSceneColor({sky.r, sky.g, sky.b, 1});
    scene.SetFogColor({sky.r, sky.g, sky.b, 1});
    scene.SetAmbientLight({0.25f, 0.25f, 0.28f, 1});
    scene.SetApplyFog(true);
    scene.SetFog(fogBegin, fogEnd);
    // Both demo scenes run for 16 s and loop. This matches their camera paths: nine orbit points
    // two seconds apart span 0 to 16 s.
    scene.clock().SetEnd(seconds);
    scene.clock().SetMode(anim::PlayMode::Loop);
}

void BuildIntro(SceneBuilder& b) {
    Scene& scene = b.scene();
    CommonSettings(scene, {0.04f, 0.05f, 0.12f}, 30, 95, 16);
    b.AddTexturedMaterial("Grass", "grass.png");
    b.AddTexturedMaterial("Wood", "wood.png");
    b.AddTexturedMaterial("Crate", "checker.png", {1.0f, 0.9f, 0.8f, 1});
    b.AddGlass("Glass", "checker.png");
    // Camera output id + 1 is the output of the monitor camera added in slot 1 below.
    b.AddScreen("Monitor", scene::kFirstCameraOutputId + 1);
    b.AddScreen("Garden View", scene::kFirstSceneTargetId);  // the garden, in project slot 1

    b.AddModel("ground.x", "Ground", "Grass", {0, -1, 0}, {1, 1, 1});
    b.AddModel("torus.x", "Wooden Torus", "Wood", {0, 5, 0}, {3, 3, 3}).SetObjectSpin(0.7f, 1.1f, 0);
    b.AddModel("sphere.x", "Glass Sphere", "Glass", {7, 4, 5}, {2.5f, 2.5f, 2.5f}).SetWorldSpin(0, 0.4f, 0);
    b.AddModel("crate.x", "Crate 1", "Crate", {-7, 1, 6}, {1.2f, 1.2f, 1.2f});
    b.AddModel("crate.x", "Crate 2", "Crate", {-7, 3.4f, 6}, {1.2f, 1.2f, 1.2f}, {1, 0, 1});
    b.AddModel("crate.x", "Crate 3", "Crate", {-9, 1, -5}, {1.5f, 1.5f, 1.5f}, {1, 0, 2});
    // Screens outside the camera's orbit, so they never stand in its way, their fronts (the
    // quad's -z side) to the centre.
    b.AddModel("quad.x", "Monitor", "Monitor", {0, 8, -28}, {4, 3, 1}, {0, 0, -1});
    b.AddModel("quad.x", "Window to the Garden", "Garden View", {-30, 8, 0}, {4, 3, 1}, {-1, 0, 0});

    b.AddLight(gfx::LightType::Directional, "Moon", {0, 20, 0}, {-0.4f, -1, 0.3f}, {0.05f, 0.05f, 0.07f});
    b.AddLight(gfx::LightType::Point, "Lantern", {-4, 6, 4}, {0, -1, 0}, {0.12f, 0.07f, 0.03f});
    b.AddLight(gfx::LightType::Spot, "Spotlight", {0, 16, 0}, {0, -1, 0}, {0.2f, 0.2f, 0.18f});

    b.FlyCamera("Fly Cam", Orbit(8, 22, 18, 4, 10, 0), 2.0, {0, 4, 0});
    b.AddMonitorCamera(1, "Monitor Cam", {9, 11, 9}, {0, 5, 0});
}

void BuildGarden(SceneBuilder& b) {
    Scene& scene = b.scene();
    CommonSettings(scene, {0.55f, 0.7f, 0.9f}, 35, 110, 16);
    // This 256-size target, redrawn every second frame, is what the intro's Garden View screen
    // shows through the first scene-target id.
    scene.SetRenderToTexture(true);
    scene.SetRenderSize(256);
    scene.SetRenderInterval(2);
    b.AddTexturedMaterial("Grass", "grass.png");
    b.AddTexturedMaterial("Wood", "wood.png");
    b.AddTexturedMaterial("Stone", "checker.png", {0.8f, 0.8f, 0.85f, 1});
    b.AddGlass("Glass", "checker.png");

    b.AddModel("ground.x", "Ground", "Grass", {0, -1, 0}, {1, 1, 1});
    for (int i = 0; i < 5; ++i) {
        // Five stations sit 72 degrees apart on a circle of radius 12. Each ring faces outward
        // from the centre, and its third spin component grows with i, from 0.8 to 1.6.
        const float a = 2 * kPi * float(i) / 5;
        const Vec3 at{12 * std::cos(a), 0, 12 * std::sin(a)};
        // The crate of edge 2, scaled by 1.5 in y, stands 3 high, so centred at 0.5 it spans -1 to
        // 2 and rests on the ground's level.
        b.AddModel("crate.x", "Pedestal " + std::to_string(i + 1), "Stone", at + Vec3(0, 0.5f, 0), {1.2f, 1.5f, 1.2f});
        b.AddModel("torus.x", "Ring " + std::to_string(i + 1), "Wood", at + Vec3(0, 4.5f, 0), {2, 2, 2}, {std::cos(a), 0, std::sin(a)})
            .SetObjectSpin(0, 0, 0.8f + 0.2f * float(i));
    }
    b.AddModel("torus.x", "Glass Ring", "Glass", {0, 5, 0}, {4, 4, 4}).SetWorldSpin(0.3f, 0.5f, 0);
    b.AddModel("sphere.x", "Ball 1", "Stone", {-5, 1.5f, 4}, {1.5f, 1.5f, 1.5f});
    b.AddModel("sphere.x", "Ball 2", "Wood", {5, 1.5f, -4}, {1.5f, 1.5f, 1.5f});
    b.AddModel("sphere.x", "Ball 3", "Stone", {0, 1.2f, -6}, {1.2f, 1.2f, 1.2f});
    // A 9 by 6 mirror stands at z 32, facing +z.
    b.AddMirror({0, 7, 32}, {0, 0, 1}, 9, 6);

    b.AddLight(gfx::LightType::Directional, "Sun", {0, 30, 0}, {0.5f, -1, 0.4f}, {0.08f, 0.08f, 0.07f});
    b.AddLight(gfx::LightType::Point, "Glow", {0, 9, 0}, {0, -1, 0}, {0.08f, 0.06f, 0.02f});
    b.AddLight(gfx::LightType::Spot, "Spotlight", {-10, 14, -10}, {10, -14, 10}, {0.2f, 0.18f, 0.15f});

    b.FlyCamera("Garden Cam", Orbit(8, 26, 22, 4, 11, kPi / 4), 2.0, {0, 3, 0});
}

bool SaveBuiltScene(Scene& scene, const fs::path& path) {
    if (Status saved = scene::SaveScene(scene, path.string()); !saved.ok()) {
        std::fprintf(stderr, "mkmedia: %s\n", saved.error().message.c_str());
        return false;
    }
    // The saved path is printed only after a successful save.
    std::printf("%s\n", path.c_str());
    return true;
}

project::ProjectFile DemoProjectFile() {
    project::ProjectFile file;
    file.settings.title = "Orvane Dorur Demo";
    file.settings.author = "Orvane Dorur";
    file.settings.musicPath = kDemoMusicFile;
    file.settings.keysPerSecond = kDemoKeysPerSecond;
    file.settings.end = kDemoSeconds;
    file.settings.mode = int32_t(anim::PlayMode::Loop);
    file.scenePaths[0] = kIntroSceneFile;
    file.scenePaths[1] = kGardenSceneFile;
    // One key for every column of the timeline: the slot that plays in it.
    const auto key = [](double seconds) { return int32_t(std::lround(seconds * kDemoKeysPerSecond)); };
    // Key k plays the garden when its time lies in the half-open range from kGardenFrom to
    // kGardenUntil, both rounded to keys. Otherwise it plays the intro.
    for (int32_t k = 0; k < key(kDemoSeconds); ++k) {
        const uint8_t slot = k >= key(kGardenFrom) && k < key(kGardenUntil) ? 1 : 0;
        file.sceneTrack.Set(k, std::span<const uint8_t>(&slot, 1));
    }
    return file;
}

}  // namespace

bool WriteDemoProject(const fs::path& folder) {
    const fs::path demo = folder / kDemoFolder;
    std::error_code ec;
    // create_directories also succeeds when the folder already exists, so a rerun overwrites the
    // files in it.
    fs::create_directories(demo, ec);
    if (ec) {
        std::fprintf(stderr, "mkmedia: %s: cannot create folder: %s\n", demo.c_str(), ec.message().c_str());
        return false;
    }
    // The media must be written first, because the archive below reads the folder only once, when
    // it is constructed.
    if (!WriteMedia(demo)) return false;

    platform::ScriptedPrompter prompter;
    {
        const auto archive = std::make_shared<FolderArchive>(demo);
        // One set of device resources serves both scenes. The prompter collects any messages,
        // which are checked after the block ends.
        scene::DeviceResources resources(prompter);
        const std::pair<const char*, void (*)(SceneBuilder&)> scenes[] = {{kIntroSceneFile, BuildIntro},
                                                                          {kGardenSceneFile, BuildGarden}};
        for (const auto& [file, build] : scenes) {
            // Afresh for each scene: saving one makes its folder the scene folder.
            ArchiveOnlyMedia media(archive);
            Scene scene(resources, prompter);
            // Reset gives each builder a fresh scene to fill.
            scene.Reset();
            SceneBuilder builder(scene);
            build(builder);
            // A model that failed to load aborts the run before the scene is saved.
            if (!builder.error().empty()) {
                std::fprintf(stderr, "mkmedia: %s: %s\n", file, builder.error().c_str());
                return false;
            }
            if (!SaveBuiltScene(scene, demo / file)) return false;
        }
    }
    // Any message reported through the prompter counts as a failure; only the first one is
    // printed.
    if (!prompter.Log().empty()) {
        std::fprintf(stderr, "mkmedia: building the demo scenes: %s\n", prompter.Log().front().c_str());
        return false;
    }
    // The project file is written last, and only when both scenes were saved.
    return WriteMediaFile(demo / kDemoProjectFile, project::WriteProjectStore(DemoProjectFile()));
}

// --- the scenes-as-objects project ---

namespace {

// A cube of edge 2 in one colour, bright without lights.
xfile::Document ColourCube(const std::string& name, const glm::vec3& colour) {
    MaterialSpec material;
    material.name = name;
    material.faceColor = {colour, 1};
    material.emissive = colour;
    return Model(Spec(mesh::CreateBox(2, 2, 2), name), material);
}

Frame& AddCube(Scene& scene, const char* file, const Vec3& position) {
    const int32_t slot = scene.AddMeshObject(file);
    Frame& cube = *scene.object(slot);
    cube.SetPosition(position.x, position.y, position.z);
    cube.SetScale(1, 1, 1);
    return cube;
}

scene::SceneObjectLink& AddLink(Scene& scene, const char* name, const Vec3& position) {
    auto root = std::make_unique<Frame>();
    root->SetExtension(scene::MakeSceneObjectLink());
    auto& link = static_cast<scene::SceneObjectLink&>(*root->extension());
    link.SetSceneName(name);
    link.SetContinuous(true);
    root->SetPosition(position.x, position.y, position.z);
    root->NumberFrames();
    int32_t slot = 0;
    while (scene.object(slot)) ++slot;
    scene.PutObject(slot, std::move(root));
    return link;
}

void EmbedScene(Scene& scene, const char* name) {
    scene.SetName(name);
    scene.SetSceneColor({0, 0, 0, 1});
    scene.SetAmbientLight({1, 1, 1, 1});
    scene.clock().SetEnd(20);
    scene.clock().SetMode(anim::PlayMode::Loop);
    // The default camera at (-10, 3, 0) looks along +x at the origin.
}

void BuildEmbedScene(Scene& scene, char which) {
    switch (which) {
    case 'a': {
        EmbedScene(scene, "A");
        scene::SceneObjectLink& link = AddLink(scene, "b.x2", {0, 0, 0});
        // Scene A's link to B has speed keyed at 1 at key 0 and 2 at key 60. The all-zero online
        // value keyed at 30 takes the link offline from there on.
        link.speedTrack().SetKey(0, glm::vec4(1, 0, 0, 0));
        link.speedTrack().SetKey(60, glm::vec4(2, 0, 0, 0));
        const uint8_t offline[4] = {0, 0, 0, 0};
        link.onlineTrack().SetKey(30, offline);
        break;
    }
    case 'b':
        EmbedScene(scene, "B");
        AddCube(scene, "red_cube.x", {0, 0, 0});
        break;
    case 'c':
        EmbedScene(scene, "C");
        // C and D each hold a cube and a link to the other. The green cube sits at z 2 and the
        // blue at z -2, on either side of the shared origin.
        AddCube(scene, "green_cube.x", {0, 0, 2});
        AddLink(scene, "d.x2", {0, 0, 0});
        break;
    // Any letter other than a, b or c builds D.
    default:
        EmbedScene(scene, "D");
        AddCube(scene, "blue_cube.x", {0, 0, -2});
        AddLink(scene, "c.x2", {0, 0, 0});
        break;
    }
}

project::ProjectFile EmbedProjectFile() {
    project::ProjectFile file;
    file.settings.title = "Scenes as objects";
    // At six keys per second, the track plays slot 0 (a.x2) for kEmbedSwitchSeconds, then slot 2
    // (c.x2) for the same length, and loops.
    file.settings.keysPerSecond = 6;
    file.settings.end = 2 * kEmbedSwitchSeconds;
    file.settings.mode = int32_t(anim::PlayMode::Loop);
    const char* scenes[] = {"a.x2", "b.x2", "c.x2", "d.x2"};
    for (size_t i = 0; i < std::size(scenes); ++i) file.scenePaths[i] = scenes[i];
    const int32_t keys = int32_t(std::lround(kEmbedSwitchSeconds * 6));
    for (int32_t k = 0; k < 2 * keys; ++k) {
        const uint8_t slot = k < keys ? 0 : 2;
        file.sceneTrack.Set(k, std::span<const uint8_t>(&slot, 1));
    }
    return file;
}

}  // namespace

bool WriteEmbedProject(const fs::path& folder) {
    const fs::path embed = folder / kEmbedFolder;
    std::error_code ec;
    fs::create_directories(embed, ec);
    if (ec) {
        std::fprintf(stderr, "mkmedia: %s: cannot create folder: %s\n", embed.c_str(), ec.message().c_str());
        return false;
    }
    // The cubes must be on disk before the archive reads the folder.
    if (!WriteModel(embed / "red_cube.x", ColourCube("Red", {1, 0, 0})) ||
        !WriteModel(embed / "green_cube.x", ColourCube("Green", {0, 1, 0})) ||
        !WriteModel(embed / "blue_cube.x", ColourCube("Blue", {0, 0, 1})))
        return false;
    platform::ScriptedPrompter prompter;
    {
        const auto archive = std::make_shared<FolderArchive>(embed);
        scene::DeviceResources resources(prompter);
        for (const char which : {'a', 'b', 'c', 'd'}) {
            ArchiveOnlyMedia media(archive);
            Scene scene(resources, prompter);
            scene.Reset();
            BuildEmbedScene(scene, which);
            // Each scene is saved as its letter plus .x2, which are the names the links and the
            // project file refer to.
            if (!SaveBuiltScene(scene, embed / (std::string(1, which) + ".x2"))) return false;
        }
    }
    if (!prompter.Log().empty()) {
        std::fprintf(stderr, "mkmedia: building the embed scenes: %s\n", prompter.Log().front().c_str());
        return false;
    }
    return WriteMediaFile(embed / kEmbedProjectFile, project::WriteProjectStore(EmbedProjectFile()));
}

}  // namespace orv::mkmedia
