// project/project.h
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/animation_clock.h"
#include "anim/key_track.h"
#include "audio/music_player.h"
#include "audio/project_music_loop.h"
#include "platform/prompter.h"
#include "platform/result.h"
#include "project/project_file.h"
#include "scene/device_resources.h"
#include "scene/scene.h"

namespace orv::project {

// The saver-runtime flag of the whole program; the media lookup reads the same one.
bool SaverMode();
void SetSaverMode(bool on);

// What the user builds a screen saver from: up to 50 scenes, the project timeline that says which
// plays when, and the saver's settings. Owns the scene table and the current scene, which always
// exists (a reset scene in slot 0 at the start).
class Project {
public:
    Project(scene::DeviceResources& resources, platform::Prompter& prompter);
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    anim::AnimationClock clock;               // end 60, time 0, ping-pong
    anim::AnimationClock* clockTarget = &clock;
    anim::KeyTrack sceneTrack{1};             // key -> slot (signed byte)
    ProjectSettings settings;
    double stepLength = 1.0;
    std::string projectPath;

    scene::Scene* scene(int slot) const;
    scene::Scene& current() const { return *scenes_[current_]; }
    int currentSlot() const { return current_; }
    int sceneCount() const { return sceneCount_; }

    // Resets the current scene (kept in its slot), destroys the others, empties the textures and
    // the track and resets the settings; author, URL, Flash paths, step length and mode stay.
    void NewProject(audio::MusicPlayer* music = nullptr);
    // Without a path asks "Load Project". A missing file does nothing; a file that is not a
    // project is reported and changes nothing. Scenes not found are reported by name and keep
    // an empty scene in their slot; a file naming no scene keeps one reset scene in slot 0.
    Status LoadProject(std::optional<std::string> path = std::nullopt);
    // Without a path asks "Save Project" (cancel does nothing). Writes atomically; a failed write
    // is reported and leaves projectPath alone.
    Status SaveProject(std::optional<std::string> path = std::nullopt);
    // Saves every scene (asking for never-saved ones; cancelled ones are named in a message),
    // then the project. `saved` is called with each scene written and with null once the project
    // is written, so a caller can tell what was saved when something was cancelled.
    Status SaveAllScenes(const std::function<void(const scene::Scene*)>& saved = {});
    // Adds a scene from a file in the first empty slot; the slot, or -1 (cancelled, missing file,
    // or all 50 slots taken, which is reported and changes nothing).
    int OpenNewScene(std::optional<std::string> path = std::nullopt);
    // Loads a file into the current scene; its slot, or -1.
    int OpenOtherScene(std::optional<std::string> path = std::nullopt);
    // Makes slot `slot` current; out of range, empty or already current does nothing.
    void SetActiveScene(int slot);
    // Removes a scene and the track keys naming it; the only scene is reset instead.
    void DeleteScene(int slot);
    // Once per frame at running time `now`. `showsProject` says the timeline shows the project;
    // `music` is given in the saver runtime with music enabled.
    void ProjectTick(double now, bool showsProject = false, audio::MusicPlayer* music = nullptr);
    // Sets every scene's time from the track's shares up to `t` and the project time to `t`.
    void SetProjectTime(double t);

    // The file form of the project as it stands.
    ProjectFile ToFile() const;
    // The project's stored blocks but the scene paths (what an edit of the project changes), as a
    // plain store.
    std::vector<uint8_t> WriteSettingsStore() const;
    // Reads such a store back over the project: the settings, the clock's end and the scene track;
    // a block that is absent gives its default. The clock's time and mode, the step length and
    // the scene table stay. Bytes that are not a block store are refused and change nothing.
    Status ReadSettingsStore(std::span<const uint8_t> plain);

private:
    int FirstSceneSlot() const;
    int SlotFromTrack(int32_t key) const;

    scene::DeviceResources& resources_;
    platform::Prompter& prompter_;
    std::array<std::unique_ptr<scene::Scene>, kSceneSlots> scenes_;
    int current_ = 0;
    int sceneCount_ = 1;
    double lastTickTime_ = 0.0;
    audio::ProjectMusicLoop musicLoop_;
};

}  // namespace orv::project
