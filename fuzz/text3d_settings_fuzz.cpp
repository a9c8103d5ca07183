// fuzz/text3d_settings_fuzz.cpp
// Loads arbitrary bytes as the settings record of a 3D text object, builds its mesh over a few
// frames on the null device, and checks that a record it takes saves a record that loads back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "render/device_painter.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "scene/text3d.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gfx::NullDevice device(64, 64);
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    (void)resources.DeviceCreated(device);
    {
        scene::Frame owner;
        owner.SetExtension(scene::MakeText3D());
        if (!owner.extension()->LoadSettings(std::span<const uint8_t>(data, size))) return 0;
        render::DevicePainter painter(device);
        painter.SetResources(&resources);
        scene::ObjectDrawer drawer(painter, prompter);
        scene::Frame* objects[] = {&owner};
        for (int frame = 1; frame <= 2; ++frame) {
            const scene::DrawTime time{frame / 60.0f, {frame / 60.0, 1 / 60.0}};
            drawer.DrawObjects(objects, owner.scene(), time, 0, true, scene::Matrix::Identity());
        }
        const std::vector<uint8_t> saved = owner.extension()->SaveSettings();
        scene::Text3D again;
        if (!again.LoadSettings(saved) || again.SaveSettings() != saved) std::abort();
        // A failed build says so once, whatever the frames.
        if (prompter.Log().size() > 1) std::abort();
        owner.Destroy();
    }
    resources.DeviceLost();
    return 0;
}
