// fuzz/scene_file_fuzz.cpp
// Reads arbitrary bytes as a whole scene file into a fresh scene. Whatever loads must save to a
// file that loads and saves to the same bytes, and must evaluate its tracks and switch cameras
// without harm; a refused file must leave the scene it was read into as it was.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "persist/media_lookup.h"
#include "scene/scene_file.h"

using namespace orv;
using namespace orv::scene;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Models and textures are looked up nowhere but under names the input gives.
    persist::Media() = {};
    platform::ScriptedPrompter prompter;
    DeviceResources resources(prompter);
    Scene scene(resources, prompter);
    scene.Reset();
    const std::vector<uint8_t> before = WriteSceneStore(scene);

    if (!ReadSceneStore(scene, std::span<const uint8_t>(data, size), "fuzz.x2").ok()) {
        Scene fresh(resources, prompter);
        fresh.Reset();
        Check(WriteSceneStore(fresh) == before);
        return 0;
    }
    const std::vector<uint8_t> saved = WriteSceneStore(scene);
    Scene again(resources, prompter);
    again.Reset();
    Check(ReadSceneStore(again, saved, "saved.x2").ok());
    Check(WriteSceneStore(again) == saved);

    for (double t : {0.0, 0.5, 7.25, 1e6}) scene.EvaluateFrame(t);
    scene.Select(int32_t(SelectionKind::Camera), 1);
    scene.DeleteSelected();
    return 0;
}
