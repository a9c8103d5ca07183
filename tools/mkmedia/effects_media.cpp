// tools/mkmedia/effects_media.cpp
#include "tools/mkmedia/effects_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/lens_flare.h"
#include "scene/particle_system.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/textures.h"

namespace orv::mkmedia {
namespace {

namespace fs = std::filesystem;

// A white square image whose alpha (and, for rays, brightness) is `alpha` of the distance from
// the centre (0 at the centre, 1 at the middle of an edge) and the offsets dx, dy.
template <typename Alpha>
gfx::Image Glow(uint32_t size, Alpha alpha) {
    // The zero-filled pixels are all overwritten below.
    gfx::Image image{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Maps texel centres onto -1..1. For size 32, x = 0 gives 0.5 / 32 * 2 - 1 = -0.96875.
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            // The clamp is needed because corners reach r = sqrt(2), where the spark's 1 - r² is
            // -1, and because the flare's glow plus rays reaches 2 at the centre.
            const float a = std::clamp(alpha(std::hypot(dx, dy), dx, dy), 0.0f, 1.0f);
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(a * 255.0f));
        }
    return image;
}

// An additive, unlit-looking material on texture `file` tinted `diffuse`; returns its slot.
int32_t GlowMaterial(scene::Scene& scene, const char* name, const char* file, const glm::vec4& diffuse) {
    scene::Material* material = scene.materials().CreateMaterial();
    material->SetName(name);
    // The pass is added as the Texture kind and then used through TextureShader's fields.
    auto* pass = static_cast<scene::TextureShader*>(material->AddPass(int32_t(scene::PassKind::Texture)));
    pass->stages[0].enabled = 1;
    pass->stages[0].texture = scene.resources().textures().Acquire(file);
    pass->colors.use = 1;
    pass->colors.diffuse = diffuse;
    pass->alphaBlend = 1;
    // SrcAlpha with One adds the texture, weighted by its alpha, onto what is already drawn. With
    // z writes off, a glow never hides what lies behind it.
    pass->srcBlend = int32_t(gfx::Blend::SrcAlpha);
    pass->destBlend = int32_t(gfx::Blend::One);
    pass->zWrite = 0;
    pass->cullMode = int32_t(gfx::Cull::None);
    // Finds the slot the new material took by comparing pointers from slot 1 up. It returns 0 if
    // no slot matches.
    for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
        if (scene.materials().at(slot) == material) return slot;
    return 0;
}

// A special object of `extension` named `name` at `position`, drawn with material `material`.
scene::Frame& AddSpecial(scene::Scene& scene, std::unique_ptr<scene::ObjectExtension> extension, const char* name,
                         const scene::Vec3& position, int32_t material) {
    auto root = std::make_unique<scene::Frame>();
    root->SetExtension(std::move(extension));
    root->SetName(name);
    root->SetPosition(position.x, position.y, position.z);
    root->Binding().slot = material;
    root->Binding().use = 1;
    // Takes the first empty object slot, so each call fills the lowest free one.
    int32_t slot = 0;
    while (scene.object(slot)) ++slot;
    scene.PutObject(slot, std::move(root));
    return *scene.object(slot);
}

// The path is printed only after the write succeeds.
bool WriteImage(const fs::path& path, const gfx::Image& image, const char* extension) {
    if (!WriteMediaFile(path, EncodeImage(image, extension))) return false;
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

bool WriteEffectsMedia(const fs::path& folder) {
    // Alpha is 1 at the centre, 0 at r = 1 (the middle of an edge), and clamped to 0 in the
    // corners.
    const gfx::Image spark = Glow(32, [](float r, float, float) { return 1.0f - r * r; });
    // The glow falls as exp(-6r²), about 0.22 at r = 0.5. The rays are bright only where dx or dy
    // is near 0, giving a cross along the axes that fades by 1 - r towards the edge.
    const gfx::Image flare = Glow(128, [](float r, float dx, float dy) {
        const float glow = std::exp(-r * r * 6.0f);
        const float rays = std::exp(-std::min(std::abs(dx), std::abs(dy)) * 60.0f) * (1.0f - r);
        return glow + rays;
    });
    // The check short-circuits, so the flare is not written if the spark fails.
    if (!WriteImage(folder / "spark.tga", spark, "tga") || !WriteImage(folder / "flare.png", flare, "png")) return false;

    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    scene::Scene scene(resources, prompter);
    scene.Reset();
    scene.SetName("Effects");
    scene.SetSceneColor({0.02f, 0.02f, 0.06f, 1});
    scene::Camera& camera = *scene.camera(scene.activeCamera());
    camera.SetPosition(0, 5, -20);
    camera.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});

    // Start, middle and end sizes are all 0.5, so particles keep one size. The end colour's alpha
    // of 0 fades them out as they shift towards red.
    auto particles = std::make_unique<scene::ParticleSystem>();
    particles->SetSizeStart(0.5f);
    particles->SetSizeMiddle(0.5f);
    particles->SetSizeEnd(0.5f);
    particles->SetColorEnd({1, 0.2f, 0, 0});
    // The textures are acquired by the bare names of the two images written above, which sit in
    // the same folder as effects.x2.
    AddSpecial(scene, std::move(particles), "Sparks", {0, 0, 0},
               GlowMaterial(scene, "Spark", "spark.tga", {1, 1, 1, 1}));
    AddSpecial(scene, std::make_unique<scene::LensFlare>(), "Flare", {6, 9, 10},
               GlowMaterial(scene, "Flare", "flare.png", {1, 0.9f, 0.7f, 1}));

    const fs::path path = folder / "effects.x2";
    // On a failed save, the Status's error message goes to stderr and nothing is printed to
    // stdout.
    if (Status saved = scene::SaveScene(scene, path.string()); !saved.ok()) {
        std::fprintf(stderr, "mkmedia: %s\n", saved.error().message.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace orv::mkmedia
