// tools/mkmedia/aquarium_tank.cpp
#include "tools/mkmedia/aquarium_tank.h"

#include <cstdio>
#include <map>
#include <string>

#include "persist/media_lookup.h"
#include "platform/mesh/shapes.h"
#include "platform/prompter.h"
#include "project/project_file.h"
#include "scene/device_resources.h"
#include "scene/material_binding.h"
#include "scene/object_extension.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"
#include "scene/texture_wrap.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"

namespace orv::mkmedia {
namespace {

namespace fs = std::filesystem;
using scene::Frame;
using scene::Scene;
using scene::Vec3;

// The tank's extents in scene units: the aquarium object's origin is its front-bottom-left corner.
constexpr float kX = 90, kY = 35, kZ = 45;

// Writes `shape` as a text X file with one frame, NAME + "Frame", under an identity matrix holding
// the mesh; a failed shape gives an empty spec, so the file holds a mesh with no faces.
bool WriteShape(const fs::path& path, const Result<mesh::Mesh>& shape, const std::string& name) {
    MeshSpec spec = shape ? SpecFromMesh(*shape, name) : MeshSpec{};
    // One white material replaces any the shape had, and every face uses it (index 0).
    spec.materials = {{name + "_default", {1, 1, 1, 1}, 10.0f, {0, 0, 0}, {0, 0, 0}, ""}};
    spec.faceMaterials.assign(spec.faces.size(), 0);
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());
    xfile::DataObject frame = FrameObject(name + "Frame", math::Matrix::Identity());
    frame.children.push_back(MeshObject(spec));
    doc.objects.push_back(std::move(frame));
    const std::string text = WriteText(doc);
    return WriteMediaFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

class TankBuilder {
public:
    explicit TankBuilder(Scene& scene) : scene_(scene) {}

    // A material whose first pass shows `texture` with `colour` as its emissive colour (drawn as
    // ambient in aquarium mode) and a faint diffuse, since light 1 shines 100 times brighter.
    scene::TextureShader& Material(const std::string& name, const char* texture, const scene::Vec4& colour,
                                   bool blend = false) {
        scene::Material* material = scene_.materials().CreateMaterial();
        material->SetName(name);
        auto* pass = static_cast<scene::TextureShader*>(material->AddPass(int32_t(scene::PassKind::Texture)));
        pass->stages[0].enabled = 1;
        pass->stages[0].texture = scene_.resources().textures().Acquire(texture);
        pass->colors.use = 1;
        // The colour × 0.005: white gives a diffuse of 0.005 per channel, with alpha unchanged.
        pass->colors.diffuse = {colour.r * 0.005f, colour.g * 0.005f, colour.b * 0.005f, colour.a};
        pass->colors.emissive = colour;
        pass->cullMode = int32_t(gfx::Cull::None);
        // Blended passes add source × alpha onto what is already drawn (SrcAlpha, One) and write
        // no depth.
        if (blend) {
            pass->alphaBlend = 1;
            pass->srcBlend = int32_t(gfx::Blend::SrcAlpha);
            pass->destBlend = int32_t(gfx::Blend::One);
            pass->zWrite = 0;
        }
        // The new material's slot is found by pointer from slot 1 up; a material not found there
        // gets no entry.
        for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
            if (scene_.materials().at(slot) == material) slots_[name] = slot;
        return *pass;
    }

    Frame* Object(const char* file, const std::string& material, const Vec3& position, const Vec3& scale,
                  const Vec3& direction = {0, 0, 1}, const Vec3& up = {0, 1, 0}) {
        Status loaded;
        const int32_t slot = scene_.AddMeshObject(file, -1, &loaded);
        if (!loaded.ok() && error_.empty()) error_ = loaded.error().message;
        // With no object added there is nothing to place, and the caller gets nullptr.
        if (slot < 0) return nullptr;
        Frame& root = *scene_.object(slot);
        root.SetName(material);
        root.SetPosition(position.x, position.y, position.z);
        root.SetScale(scale.x, scale.y, scale.z);
        root.SetDirectionAndUp(direction, up);
        // Every frame with a mesh, not only the root, uses the material's slot.
        root.ForEachWithMesh([&](Frame& frame) {
            frame.Binding().slot = slots_.at(material);
            frame.Binding().use = 1;
        });
        return &root;
    }

    int32_t slot(const std::string& material) const { return slots_.at(material); }
    const std::string& error() const { return error_; }

private:
    Scene& scene_;
    std::map<std::string, int32_t> slots_;
    std::string error_;
};

// Lays out a 90 × 35 × 45 tank: scene and fog colours, textured quads and boxes, two cameras, two
// lights and the aquarium object, added in the order written.
void BuildTank(Scene& scene, TankBuilder& b) {
    scene.SetSceneColor({0.02f, 0.08f, 0.16f, 1});
    scene.SetFogColor({0.05f, 0.2f, 0.3f, 1});
    scene.SetApplyFog(true);
    scene.SetFog(60, 400);
    const scene::Vec4 water{0.3f, 0.6f, 0.8f, 1}, white{1, 1, 1, 1};
    const Vec3 up{0, 1, 0}, down{0, -1, 0}, back{0, 0, 1}, front{0, 0, -1}, north{0, 0, 1};
    // Farthest first: the back water, its texture scrolling with the water flow speed.
    b.Material("water2", "water.png", water);
    if (Frame* f = b.Object("quad.x", "water2", {kX / 2, kY / 2, kZ + 3}, {kX * 0.7f, kY * 0.7f, 1}, back)) {
        scene::TextureWrap* wrap = f->Binding().EditWrap(0, 0, Vec3(2));
        // The scroll moves 0.002 along X per step, about 0.06 per second at aquarium speed 1.
        wrap->SetOrigin({scene::TextureWrap::kAquariumOrigin, 0});
        wrap->SetScroll({0.002f, 0});
    }
    b.Material("Sand", "sand.png", {0.9f, 0.8f, 0.6f, 1});
    b.Object("quad.x", "Sand", {kX / 2, 0, kZ / 2}, {kX / 2, kZ / 2, 1}, down, north);
    b.Material("Reef!", "sand.png", {0.8f, 0.5f, 0.4f, 1});
    b.Object("box.x", "Reef!", {70, 4, 38}, {10, 4, 5});
    // Three caustic layers share one texture, stacked at y 0.3, 0.6 and 0.9 above the sand, each
    // with its own material and slot.
    for (const char* name : {"caust", "caust2", "caust3"}) b.Material(name, "caust00.png", white, true);
    b.Object("quad.x", "caust", {kX / 2, 0.3f, kZ / 2}, {kX / 2, kZ / 2, 1}, down, north);
    b.Object("quad.x", "caust2", {kX / 4, 0.6f, kZ / 3}, {kX / 4, kZ / 4, 1}, down, north);
    b.Object("quad.x", "caust3", {kX * 0.75f, 0.9f, kZ * 0.6f}, {kX / 4, kZ / 4, 1}, down, north);
    for (const char* name : {"tcaust1", "tcaust2"}) b.Material(name, "caust00.png", white, true);
    // These stand against the back wall, in front of the back water at kZ + 3.
    b.Object("quad.x", "tcaust1", {kX / 3, kY / 2, kZ + 1}, {kX / 3, kY / 3, 1}, back);
    b.Object("quad.x", "tcaust2", {kX * 0.7f, kY / 2, kZ + 0.5f}, {kX / 4, kY / 3, 1}, back);
    b.Material("water", "water.png", water, true);
    b.Object("quad.x", "water", {kX / 2, kY, kZ / 2}, {kX / 2, kZ / 2, 1}, up, north);
    b.Material("Ripple", "water.png", white, true);
    b.Object("quad.x", "Ripple", {kX / 2, kY - 0.5f, kZ / 2}, {kX / 2, kZ / 2, 1}, up, north);
    // Each bubble column stands at half the tank's height, at x 12, 78 and 50.
    const std::pair<const char*, float> bubbles[] = {{"Boubles1", 12}, {"more boubles", 78}, {"more boubles2", 50}};
    for (const auto& [name, x] : bubbles) {
        b.Material(name, "bubble.tga", white, true);
        b.Object("quad.x", name, {x, kY / 2, kZ * 0.6f}, {1.2f, kY / 2, 1}, front);
    }
    b.Material("FOG", "water.png", water);
    b.Object("box.x", "FOG", {kX / 2, -30, kZ / 2}, {0.5f, 0.5f, 0.5f});
    // The glass: a faint pane in front of the tank.
    b.Material("Aquarium", "water.png", {0.6f, 0.8f, 0.9f, 0.12f}, true);
    b.Object("quad.x", "Aquarium", {kX / 2, kY / 2, -0.5f}, {kX / 2, kY / 2, 1}, front);
    // The help panels stand before the camera once shown; hidden below the tank until then.
    b.Material("help1", "help1.png", white, true);
    b.Material("help2", "help2.png", white, true);
    b.Object("quad.x", "help1", {0, 0, -50}, {0.099f, 0.14f, 1});
    b.Object("quad.x", "help2", {0, 0, -50}, {0.099f, 0.14f, 1});

    // Equal cameras in slots 0 and 1 seeing the whole tank.
    const Vec3 eye{kX / 2, kY / 2 + 2, -70}, at{kX / 2, kY / 2, kZ / 2};
    for (int32_t slot : {0, 1}) {
        // A camera is added only where the slot has none; both slots get the same pose.
        if (!scene.camera(slot)) scene.AddCamera(slot);
        scene::Camera& camera = *scene.camera(slot);
        camera.SetName(slot == 0 ? "Tank Cam" : "Fix 2 Cam");
        camera.SetPosition(eye.x, eye.y, eye.z);
        camera.SetDirectionAndUp(glm::normalize(at - eye), {0, 1, 0});
    }
    // Light 1 (its diffuse the aquarium sets every frame); slot 0 a dim fill.
    scene.AddLight(gfx::LightType::Directional, 0);
    scene.AddLight(gfx::LightType::Directional, 1);
    scene.light(1)->SetDirectionAndUp(glm::normalize(Vec3(0.3f, -1, 0.4f)), {0, 0, 1});

    // The aquarium object at the origin: the tank's corner. Its kind is stored by code; its
    // material is the glass's, which the fish drawing tunes.
    auto root = std::make_unique<Frame>();
    root->SetExtension(std::make_unique<scene::OpaqueExtension>(int32_t(scene::ObjectKind::Aquarium)));
    root->SetName("Aquarium ");
    // Uses the glass material's slot, so "Aquarium" must be made above.
    root->Binding().slot = b.slot("Aquarium");
    root->NumberFrames();
    // The object takes the first empty object slot; with none free, `root` is destroyed and the
    // scene has no aquarium object.
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot)
        if (!scene.object(slot)) {
            scene.PutObject(slot, std::move(root));
            break;
        }
}

}  // namespace

bool WriteAquariumTank(const fs::path& folder) {
    // quad.x and box.x are written first, because the scene built below loads them from this
    // folder.
    if (!WriteShape(folder / "quad.x", mesh::CreateQuad(2.0f), "Quad") ||
        !WriteShape(folder / "box.x", mesh::CreateBox(2, 2, 2), "Box"))
        return false;
    // The global media folders are saved and pointed at `folder` alone so that lookups find the
    // files written here; they are restored once the scene is gone.
    persist::MediaFolders saved = persist::Media();
    persist::Media().sceneFolder = folder.string() + "/";
    persist::Media().mediaDirectories = {};
    platform::ScriptedPrompter prompter;
    bool ok = true;
    {
        scene::DeviceResources resources(prompter);
        Scene scene(resources, prompter);
        scene.Reset();
        TankBuilder builder(scene);
        BuildTank(scene, builder);
        // A load error during the build fails the whole step, and the scene is not saved.
        if (!builder.error().empty()) {
            std::fprintf(stderr, "mkmedia: tank.x2: %s\n", builder.error().c_str());
            ok = false;
        } else if (Status saved = scene::SaveScene(scene, (folder / "tank.x2").string()); !saved.ok()) {
            std::fprintf(stderr, "mkmedia: %s\n", saved.error().message.c_str());
            ok = false;
        } else {
            std::printf("%s\n", (folder / "tank.x2").c_str());
        }
    }
    persist::Media() = saved;
    // The project file is written only after the scene saved, and it names tank.x2, relative to
    // the folder, as scene 0.
    if (!ok) return false;
    project::ProjectFile project;
    project.settings.title = "Aquarium";
    project.settings.scrId = "1763";
    project.scenePaths[0] = "tank.x2";
    return WriteMediaFile(folder / "aquarium.p3", project::WriteProjectStore(project));
}

}  // namespace orv::mkmedia
