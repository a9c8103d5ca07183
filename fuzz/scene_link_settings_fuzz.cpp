// fuzz/scene_link_settings_fuzz.cpp
// Loads arbitrary bytes as the settings record of a scene shown as an object, puts the object in
// a project's scene and draws frames on the null device, then checks that a record it takes
// saves a record that loads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/scene_link.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gfx::NullDevice device(64, 64);
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    (void)resources.DeviceCreated(device);
    {
        auto owner = std::make_unique<scene::Frame>();
        owner->SetExtension(scene::MakeSceneObjectLink());
        if (!owner->extension()->LoadSettings(std::span<const uint8_t>(data, size))) return 0;
        const std::vector<uint8_t> saved = owner->extension()->SaveSettings();
        scene::SceneObjectLink again;
        if (!again.LoadSettings(saved) || again.SaveSettings() != saved) std::abort();

        project::Project project(resources, prompter);
        project.current().PutObject(0, std::move(owner));
        project.clock.Play(anim::PlayMode::Loop);
        render::FrameRoutine routine(device, resources, prompter, render::RunMode::Saver);
        for (int frame = 0; frame < 3; ++frame) routine.DrawFrame(project, frame / 30.0);
        // The scene never shows itself.
        const auto& link = static_cast<const scene::SceneObjectLink&>(*project.current().object(0)->extension());
        if (link.linked()) std::abort();
    }
    resources.DeviceLost();
    return 0;
}
