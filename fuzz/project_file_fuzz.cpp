// fuzz/project_file_fuzz.cpp
// Reads arbitrary bytes as a project file. Whatever loads must save to a file that loads and
// saves to the same bytes; its track then drives a project's time and scene switching, whatever
// slots and keys it names, without harm. A refused file must leave the values it was read over.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "persist/media_lookup.h"
#include "project/project.h"

using namespace orv;
using namespace orv::project;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Scene files are looked up nowhere but under names the input gives; none is loaded.
    persist::Media() = {};
    ProjectFile file;
    const std::vector<uint8_t> before = WriteProjectStore(file);
    if (!ReadProjectStore(file, std::span<const uint8_t>(data, size), "fuzz.p3").ok()) {
        Check(WriteProjectStore(file) == before);
        return 0;
    }
    const std::vector<uint8_t> saved = WriteProjectStore(file);
    ProjectFile again;
    Check(ReadProjectStore(again, saved, "saved.p3").ok());
    Check(WriteProjectStore(again) == saved);

    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    Project project(resources, prompter);
    project.settings = file.settings;
    project.sceneTrack = file.sceneTrack;
    project.clock.SetEnd(file.settings.end);
    project.clock.Play(anim::PlayMode::Loop);
    for (double t : {0.0, 0.05, 1.0, 59.9, 1e6}) {
        project.SetProjectTime(t);
        project.ProjectTick(t);
    }
    const std::vector<int32_t> keys = file.sceneTrack.SortedKeys();
    if (!keys.empty()) {
        project.DeleteScene(int8_t((*file.sceneTrack.Get(keys.front()))[0]));
        project.DeleteScene(0);
    }
    Check(project.scene(project.currentSlot()) != nullptr);
    return 0;
}
