// fuzz/aquarium_fuzz.cpp
// Starts an aquarium from arbitrary settings and runs 100 frames on the null device: the first
// 656 bytes (when there are that many) are the settings block, every further byte a saver key
// pressed on the frame it stands for. The light stays finite and the presets in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "aquarium/aquarium_control.h"
#include "aquarium/aquarium_object.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "saver/saver_input.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"
#include "scene/scene.h"

using namespace orv;

namespace {

// Each key byte picks an entry by its value modulo the 18 entries; for example, byte 20 gives 20 %
// 18 = 2, which is '9'.
constexpr int kKeys[] = {'1', '5', '9', 'A', 'Q', 'Z', 'D', 'E', 'O', 'P', 'S', 'W', saver::vk::kF1,
                         saver::vk::kNumpad0, saver::vk::kNumpad0 + 1, saver::vk::kAdd, saver::vk::kSubtract,
                         saver::vk::kLeftButton};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs once per process, so the aquarium object is registered only once
    // however many inputs follow.
    static const bool registered = (aquarium::AquariumObject::Register(), true);
    (void)registered;
    std::span<const uint8_t> bytes(data, size);
    // Static so that the address passed to the shared engine's Bind stays valid after this call;
    // resetting it keeps one input's settings from leaking into the next.
    static saver::AquariumSettings settings;
    settings = {};
    // The whole settings block is skipped whether or not Load accepts it, so key bytes always
    // start right after it; shorter inputs keep the defaults and are all keys.
    if (bytes.size() >= saver::kAquariumSettingsSize) {
        (void)settings.Load(bytes.first(saver::kAquariumSettingsSize));
        bytes = bytes.subspan(saver::kAquariumSettingsSize);
    }
    aquarium::PresetEngine& engine = aquarium::SharedPresetEngine();
    // The shared engine and options are reset for every input; seed 1 makes runs repeatable and
    // the empty message handler drops messages.
    engine = aquarium::PresetEngine{};
    engine.Bind(&settings);
    aquarium::AquariumOptions& options = aquarium::SharedAquariumOptions();
    options.seed = 1;
    options.message = [](const std::string&) {};

    gfx::NullDevice device(64, 48);
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    (void)resources.DeviceCreated(device);
    {
        project::Project project(resources, prompter);
        render::FrameRoutine routine(device, resources, prompter, render::RunMode::Saver);
        // Saver mode with the project clock never ticking, so each DrawFrame sees only the time
        // passed to it.
        routine.ticking = render::ProjectTicking::Never;
        scene::Scene& scene = project.current();
        if (scene.AddSpecialObject(int32_t(scene::ObjectKind::Aquarium), routine.renderer().drawer()) < 0) std::abort();
        aquarium::AquariumKeys keys(engine);
        saver::SaverInput input(&keys, settings);
        for (int frame = 0; frame < 100; ++frame) {
            // Frame i presses the key of byte i; frames past the input's end press nothing; times
            // run from 0 to 99/30 s.
            if (size_t(frame) < bytes.size()) (void)input.OnKey(kKeys[bytes[size_t(frame)] % std::size(kKeys)]);
            routine.DrawFrame(project, frame / 30.0);
            // After every frame the preset must lie in 0..kPresets-1, and slots 0 and 4 of the
            // active values must be finite.
            if (settings.preset < 0 || settings.preset >= saver::kPresets) std::abort();
            for (float v : {engine.active()[0], engine.active()[4]})
                if (!std::isfinite(v)) std::abort();
        }
        // Once all frames are drawn, no exclusive phase may still be open.
        if (scene::ExclusivePhaseActive()) std::abort();
    }
    return 0;
}
