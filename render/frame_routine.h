// render/frame_routine.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/text_font.h"
#include "render/picking.h"
#include "render/scene_renderer.h"

namespace orv::audio {
class MusicPlayer;
}
namespace orv::project {
class Project;
}

namespace orv::render {

// When the project tick runs: every frame (the editor, headless renders), from half a second
// after the first frame on (the saver runtime, whose first frame starts the project at 0.001 s),
// or never (the caller sets the times itself).
enum class ProjectTicking : uint8_t { EveryFrame, AfterStartDelay, Never };

// The statistics a frame shows.
struct FrameStatistics {
    double framesPerSecond = 0;
    bool showFrameRate = false;  // the saver's frame-rate line
    bool aquariumMode = false;   // hides the saver's frame-rate line
    // A line drawn over the picture in a saver (the aquarium's hint, key messages and frame
    // rate); none when empty.
    std::string overlay;
};

// One frame of a project on one device, as the editor, the saver runtime and headless renders
// draw it: the animation time, the project tick, the clear or the motion-blur quad, the render
// targets, the current scene's state and objects, and the statistics text.
class FrameRoutine {
public:
    FrameRoutine(gfx::Device& device, scene::DeviceResources& resources, platform::Prompter& prompter, RunMode mode);

    // Draws one frame of `project` at running time `now` (seconds). `font` draws the statistics
    // text when it is given and ready. A frame whose scene cannot begin ends quietly.
    void DrawFrame(project::Project& project, double now, const FrameStatistics& statistics = {},
                   gfx::TextFont* font = nullptr);

    ProjectTicking ticking = ProjectTicking::EveryFrame;
    // Whether the timeline shows the project (the tick then drives the project's clock).
    bool showsProject = false;
    // The music the tick keeps in step with the project (the saver runtime's); none without.
    audio::MusicPlayer* music = nullptr;
    // The editor's picker, which refuses picks while a frame is drawn; none without.
    Picker* picker = nullptr;

    SceneRenderer& renderer() { return renderer_; }
    uint64_t frameNumber() const { return frameNumber_; }

private:
    void RunProjectTick(project::Project& project, double now);
    void DrawText(gfx::TextFont& font, const FrameStatistics& statistics);

    gfx::Device& device_;
    SceneRenderer renderer_;
    uint64_t frameNumber_ = 0;
    std::optional<double> tickStart_;  // the saver's: the first frame's time + 0.5 s
};

}  // namespace orv::render
