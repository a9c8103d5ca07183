// aquarium/test/aquarium_object_test.cpp
// The aquarium object inside the frame routine on the null device: its exclusive phase blanks
// only the frames it sets up, and never a scene it does not update.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "aquarium/aquarium_object.h"
#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "project/project_file.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"

namespace orv::aquarium {
namespace {

namespace fs = std::filesystem;
const fs::path kMedia = ORV_MEDIA_DIR;

// Draw calls of each of `frames` frames of the project at `path`.
std::vector<size_t> DrawsPerFrame(const fs::path& path, int frames) {
    AquariumObject::Register();
    SharedAquariumOptions().fishDataFolder = (kMedia / "aquarium").string();
    SharedAquariumOptions().seed = 1;
    gfx::NullDevice device(64, 48);
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    EXPECT_TRUE(resources.DeviceCreated(device).ok());
    std::vector<size_t> draws;
    {
        project::Project project(resources, prompter);
        EXPECT_TRUE(project.LoadProject(path.string()).ok());
        render::FrameRoutine routine(device, resources, prompter, render::RunMode::Saver);
        routine.ticking = render::ProjectTicking::EveryFrame;
        for (int i = 0; i < frames; ++i) {
            device.ClearCalls();
            routine.DrawFrame(project, i / 60.0);
            size_t n = 0;
            for (const auto& call : device.Calls()) n += call.kind != gfx::NullDevice::Call::Kind::Clear;
            draws.push_back(n);
        }
    }
    return draws;
}

TEST(AquariumObject, SetUpFramesDrawNothingThenTheTankShows) {
    const auto draws = DrawsPerFrame(kMedia / "aquarium" / "aquarium.p3", 4);
    EXPECT_EQ(draws[0], 0u);
    EXPECT_EQ(draws[1], 0u);
    EXPECT_GT(draws[2], 0u);
    EXPECT_EQ(draws[2], draws[3]);
    EXPECT_EQ(scene::CurrentExclusivePhase(), scene::ExclusivePhase::Off);
}

TEST(AquariumObject, APhaseNoAquariumUpdatesEndsAfterTheNextClear) {
    // An aquarium created in a scene that is not drawn (or deleted at once) must not blank the
    // scenes that are: the clear after a frame without an aquarium update ends the phase.
    scene::ExclusivePhaseAfterClear();
    scene::SetExclusivePhase(scene::ExclusivePhase::Created);
    scene::MarkAquariumUpdated();
    scene::ExclusivePhaseAfterClear();
    EXPECT_EQ(scene::CurrentExclusivePhase(), scene::ExclusivePhase::Created);  // it updated
    scene::ExclusivePhaseAfterClear();
    EXPECT_EQ(scene::CurrentExclusivePhase(), scene::ExclusivePhase::Off);
    scene::SetExclusivePhase(scene::ExclusivePhase::Started);
    scene::MarkAquariumUpdated();
    scene::ExclusivePhaseAfterClear();
    EXPECT_EQ(scene::CurrentExclusivePhase(), scene::ExclusivePhase::Off);  // Started ends at the clear
}

}  // namespace
}  // namespace orv::aquarium
