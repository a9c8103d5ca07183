// tools/orvtool/render_mesh_command.cpp
// orvtool render-mesh: draws an .X model with its textures into a PNG, without a display.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "persist/media_lookup.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/image/png_writer.h"
#include "platform/prompter.h"
#include "render/device_painter.h"
#include "scene/device_resources.h"
#include "scene/model_mesh.h"
#include "scene/object_drawer.h"
#include "scene/skinned_model.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: orvtool render-mesh FILE.x --out PNG [--size WxH] [--time T]\n"
    "\n"
    "Loads a model (.x; glTF 2.0 .gltf/.glb; .obj) as the editor does, with its textures (looked up beside the model, in\n"
    "\"Textures/\" and \"Objects/\" beside orvtool), and draws it lit from the front, from a\n"
    "viewpoint in front of and slightly above it that shows the whole model. The image is\n"
    "written as PNG (default size 640x480). With --time the model is loaded as a skinned mesh\n"
    "is, centred on its bounding sphere, and drawn in its pose at T seconds (4800 ticks a second),\n"
    "skinned; the viewpoint is fitted to the bind pose, so it is the same for every T. Prints {\"out\": PNG, \"width\": W, \"height\": H,\n"
    "\"meshes\": N}; a model that cannot be loaded is reported with the reason and exit code 1.\n";

// Without time the model is drawn as a static frame tree. With time it is loaded and posed as a
// skinned mesh.
struct Options {
    std::string file, out;
    uint32_t width = 640, height = 480;
    std::optional<double> time;  // seconds: draw as a skinned mesh in that pose
};

int UsageError(const std::string& text) { return tool::UsageError("render-mesh", text, kUsage); }

// The same check as render's: trailing text after the height makes sscanf return 3 and fail.
bool ParseSize(std::string_view text, uint32_t* width, uint32_t* height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(std::string(text).c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    *width = w, *height = h;
    return true;
}

// The extent of every mesh of the tree in world space, from the frames' combined matrices.
scene::Bounds WorldBounds(scene::Frame& root, int* meshes) {
    // Starts empty and grows by each transformed corner. meshes counts every frame with a mesh,
    // even one without vertices.
    scene::Bounds world = scene::Bounds::Empty();
    root.ForEachWithMesh([&](scene::Frame& frame) {
        ++*meshes;
        const scene::Bounds& b = frame.mesh()->meshBounds;
        if (b.empty()) return;  // a mesh without vertices
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose max or min for each axis, giving all 8 corners. For
            // example, i = 5 (bits 1 and 4) is (max.x, min.y, max.z).
            const scene::Vec3 corner(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
            // Transforming the corners rather than the box keeps a rotated mesh inside the world
            // box.
            world.Add(scene::TransformCoord(corner, frame.combined()));
        }
    });
    return world;
}

// Looks at the sphere of `centre` and `radius` from in front and slightly above, lit from the
// front, and clears the back buffer.
void SetUpView(gfx::Device& d, const Options& options, const scene::Vec3& centre, float radius) {
    // A vertical field of view of 45 degrees.
    const float fov = 3.14159265f / 4.0f;
    const float aspect = float(options.width) / float(options.height);
    // Far enough that the bounding sphere fits the narrower field of view.
    const float halfFov = std::min(fov / 2.0f, std::atan(std::tan(fov / 2.0f) * aspect));
    // The sphere just touches the view's edge at radius / sin(halfFov), and the extra 5 % leaves a
    // margin. At 640x480, the horizontal half angle atan(0.414 * 1.333) ≈ 28.9° exceeds 22.5°, so
    // 22.5° is used. Since sin(22.5°) ≈ 0.383, a radius of 1 gives a distance of about 2.74.
    const float distance = radius / std::sin(halfFov) * 1.05f;
    // The eye sits along the normalised (0, 0.3, -1) from the centre, which is in front along -z
    // and a little above.
    const scene::Vec3 eye = centre + scene::Normalize(scene::Vec3(0.0f, 0.3f, -1.0f)) * distance;
    d.SetTransform(gfx::TransformType::View, scene::LookAtLH(eye, centre, {0, 1, 0}));
    d.SetTransform(gfx::TransformType::Projection,
                   scene::PerspectiveFovLH(fov, aspect, distance * 0.01f, distance + radius * 2));
    gfx::Light light;
    light.type = gfx::LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    // Points along +z, the way the eye looks, so surfaces facing the eye are lit. One white
    // directional light plus a grey ambient term light the model.
    light.direction = {0, 0, 1};
    d.SetLight(0, light);
    d.LightEnable(0, true);
    d.SetRenderState(gfx::RenderState::Lighting, 1);
    d.SetRenderState(gfx::RenderState::Ambient, 0xFF404040);
    d.SetRenderState(gfx::RenderState::ZEnable, 1);
    // Clears both colour and depth, so the model is drawn over a fixed background.
    d.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF202830, 1.0f);
}

// The model as a skinned mesh in its pose at `seconds`.
Status DrawSkinned(gfx::Device& d, scene::DeviceResources& resources, const std::string& path, const Options& options,
                   int* meshes) {
    scene::SkinnedModel model(&resources);
    if (Status status = model.Load(path); !status.ok()) return status;
    const scene::SkinnedModelData& data = *model.data();
    *meshes = int(data.containers.size());
    // Centred on the origin with the model's radius, floored at 1e-3 so a zero radius cannot give
    // a zero distance. The view is set before the pose, so it does not change with T.
    SetUpView(d, options, scene::Vec3(0.0f), std::max(data.radius, 1e-3f));
    // The pose at T is set and the matrices updated from identity before the model is drawn.
    model.SetTime(*options.time);
    model.UpdateMatrices(0, scene::Matrix::Identity());
    d.BeginScene();
    model.Draw(d, {*options.time, 0.0}, 0, scene::Matrix::Identity(), true, true);
    d.EndScene();
    return {};
}

Status Render(const Options& options, int* meshes) {
    const fs::path model = fs::absolute(options.file);
    auto& media = persist::Media();
    media.programFolder = persist::RunningProgramFolder();
    media.sceneFolder = model.parent_path().string() + "/";

    auto context = gfx::EglContext::Create();
    if (!context.ok()) return Error{"cannot create a GL context: " + context.error().message};
    auto device = gfx::GlDevice::Create(**context, options.width, options.height);
    if (!device.ok()) return Error{"cannot create the device: " + device.error().message};
    gfx::Device& d = **device;
    // Texture load errors are written to stderr as plain lines. The resources go before the
    // device and its context do.
    platform::ScriptedPrompter messages(&std::cerr);
    scene::DeviceResources resources(messages);
    (void)resources.DeviceCreated(d);

    Status status;
    if (options.time) {
        status = DrawSkinned(d, resources, model.string(), options, meshes);
    } else {
        scene::Frame root;
        status = scene::LoadXFile(root, model.string(), resources);
        if (status.ok()) {
            // The order matters. Frames are numbered and their device objects restored, and only
            // then are the combined matrices computed, which WorldBounds reads.
            root.NumberFrames();
            root.RestoreDeviceObjects();
            root.UpdateCombinedMatrices({}, scene::Matrix::Identity(), true);
            const scene::Bounds bounds = WorldBounds(root, meshes);
            // A model with no vertices at all is framed as a unit sphere at the origin.
            const scene::Vec3 centre = bounds.empty() ? scene::Vec3(0.0f) : bounds.centre;
            // The radius is half the box diagonal. For example, a 2 x 2 x 1 box has a diagonal of
            // 3 and a radius of 1.5.
            const float radius = bounds.empty() ? 1.0f : std::max(0.5f * glm::length(bounds.size), 1e-3f);
            SetUpView(d, options, centre, radius);
            d.BeginScene();
            render::DevicePainter painter(d);
            platform::LogPrompter messages(std::cerr);
            scene::ObjectDrawer drawer(painter, messages);
            // The root is drawn as the only object, with identity placement.
            scene::Frame* objects[] = {&root};
            drawer.DrawObjects(objects, root.scene(), {}, 0, false, scene::Matrix::Identity());
            d.EndScene();
        }
        // The tree is destroyed whether or not loading succeeded.
        root.Destroy();
    }
    // A failed load writes no PNG.
    if (!status.ok()) return status;

    // The back buffer is read after EndScene, so it holds the finished image.
    return image::WritePng(options.out, d.ReadBackBuffer());
}

}  // namespace

int RunRenderMesh(std::span<const std::string_view> args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--out" || arg == "--size" || arg == "--time") {
            if (i + 1 >= args.size()) return UsageError(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--out") options.out = value;
            else if (arg == "--time") {
                char* end = nullptr;
                const std::string text(value);
                const double t = std::strtod(text.c_str(), &end);
                // Rejects empty text, trailing characters, inf, nan and negative times.
                if (text.empty() || *end != 0 || !std::isfinite(t) || t < 0)
                    return UsageError("bad time '" + text + "' (expected seconds, 0 or more)");
                options.time = t;
            }
            else if (!ParseSize(value, &options.width, &options.height))
                return UsageError("bad size '" + std::string(value) + "' (expected WxH, 1..8192)");
            continue;
        }
        // Takes one positional file only. An unknown flag or a second file is an error.
        if (arg.starts_with("-") || !options.file.empty()) return UsageError("unexpected argument '" + std::string(arg) + "'");
        options.file = arg;
    }
    if (options.file.empty()) return UsageError("no file given");
    if (options.out.empty()) return UsageError("no --out file given");
    int meshes = 0;
    if (Status status = Render(options, &meshes); !status.ok()) {
        std::fprintf(stderr, "orvtool: %s\n", status.error().message.c_str());
        return 1;
    }
    // On success, prints one summary line with the output path, the size and the mesh count.
    std::printf("{\"out\": \"%s\", \"width\": %u, \"height\": %u, \"meshes\": %d}\n", options.out.c_str(), options.width,
                options.height, meshes);
    return 0;
}

}  // namespace orv::tool
