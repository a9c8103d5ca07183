// project/project.cpp
#include "project/project.h"

#include <cmath>
#include <vector>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "scene/scene_file.h"

namespace orv::project {

bool SaverMode() { return persist::Media().saverMode; }
void SetSaverMode(bool on) { persist::Media().saverMode = on; }

// Slot 0 always gets a reset scene, so current() has a scene to refer to from the start. The clock
// starts from the default settings' end and mode.
Project::Project(scene::DeviceResources& resources, platform::Prompter& prompter)
    : resources_(resources), prompter_(prompter) {
    clock.end = settings.end;
    clock.time = 0;
    clock.mode = settings.mode;
    scenes_[0] = std::make_unique<scene::Scene>(resources_, prompter_);
    scenes_[0]->Reset();
    // Ids 2001..2049 show the render target of the scene in slot 1..49.
    resources_.textures().SetSecondTable([this](int32_t index) -> std::shared_ptr<gfx::BaseTexture> {
        const scene::Scene* s = scene(index + 1);
        return s && s->renderToTexture() ? s->targetTexture() : nullptr;
    });
}

// The texture lookup captures this, so it is cleared before the project goes away.
Project::~Project() { resources_.textures().SetSecondTable(nullptr); }

scene::Scene* Project::scene(int slot) const {
    return slot >= 0 && slot < kSceneSlots ? scenes_[slot].get() : nullptr;
}

int Project::FirstSceneSlot() const {
    for (int i = 0; i < kSceneSlots; ++i)
        if (scenes_[i]) return i;
    // Falls back to current_ only if no slot holds a scene.
    return current_;
}

int Project::SlotFromTrack(int32_t key) const {
    const auto record = sceneTrack.Get(key);
    if (!record) return -1;
    // The first byte of a track record is the slot, read as signed. A record naming an empty slot
    // counts as no record.
    const int slot = int8_t((*record)[0]);
    return scene(slot) ? slot : -1;
}

void Project::NewProject(audio::MusicPlayer* music) {
    // The current scene object is kept and reset, not replaced. Every other slot is emptied, so
    // afterwards exactly one scene exists.
    current().ReleaseDeviceObjects();
    for (int i = 0; i < kSceneSlots; ++i)
        if (i != current_) scenes_[i].reset();
    current().Reset();
    resources_.textures().ReleaseAll();
    sceneTrack.Clear();
    clockTarget = &clock;
    sceneCount_ = 1;
    settings.keysPerSecond = 10.0;
    clock.SetEnd(60.0);
    clock.time = 0;
    lastTickTime_ = 0;
    settings.end = 60.0;
    settings.title = std::string(kDefaultTitle);
    settings.musicPath.clear();
    settings.outputPath.clear();
    if (music) music->StopMusic();
}

namespace {

// The project's file form without its scene paths.
ProjectFile SettingsFile(const Project& project) {
    ProjectFile file;
    file.settings = project.settings;
    // End and mode come from the clock, which holds the live values, not from settings.
    file.settings.end = project.clock.end;
    file.settings.mode = project.clock.mode;
    file.sceneTrack = project.sceneTrack;
    return file;
}

}  // namespace

std::vector<uint8_t> Project::WriteSettingsStore() const { return WriteProjectStore(SettingsFile(*this)); }

Status Project::ReadSettingsStore(std::span<const uint8_t> plain) {
    ProjectFile file;
    if (Status read = ReadProjectStore(file, plain, "project settings"); !read.ok()) return read;
    settings = file.settings;
    // The play mode in use is kept over the stored one.
    settings.mode = clock.mode;
    clock.SetEnd(settings.end);
    sceneTrack = file.sceneTrack;
    return {};
}

ProjectFile Project::ToFile() const {
    ProjectFile file = SettingsFile(*this);
    for (int i = 0; i < kSceneSlots; ++i)
        if (scenes_[i] && !scenes_[i]->path().empty() && platform::FileExists(scenes_[i]->path()))
            file.scenePaths[i] = scenes_[i]->path();
    return file;
}

Status Project::LoadProject(std::optional<std::string> path) {
    if (!path) path = prompter_.OpenFileName("Load Project", kProjectFilter, "");
    if (!path || path->empty() || !platform::FileExists(*path)) return {};
    ProjectFile file;
    // The file is read over a copy of the current settings with these defaults, so whatever the
    // read does not set keeps these values.
    file.settings = settings;
    file.settings.title = std::string(kDefaultTitle);
    file.settings.keysPerSecond = 10.0;
    file.settings.end = 60.0;
    file.settings.musicPath.clear();
    file.settings.outputPath.clear();
    // A failed read returns before NewProject, so the open project is left untouched.
    if (Status read = ReadProjectFile(file, *path); !read.ok()) {
        platform::ShowEditorMessage(prompter_, read.error().message, platform::MessageIcon::Error);
        return read;
    }
    NewProject();
    projectPath = *path;
    persist::Media().projectPath = *path;
    settings = file.settings;
    clock.SetEnd(settings.end);
    clock.mode = settings.mode;
    sceneTrack = file.sceneTrack;

    std::string missing;
    int last = -1;
    std::array<std::unique_ptr<scene::Scene>, kSceneSlots> loaded;
    // Scenes load into a separate array. A slot whose file is missing or fails to load still keeps
    // its reset scene and still counts toward last; its path is only reported in the warning.
    for (int i = 0; i < kSceneSlots; ++i) {
        if (file.scenePaths[i].empty()) continue;
        loaded[i] = std::make_unique<scene::Scene>(resources_, prompter_);
        loaded[i]->Reset();
        const auto found = persist::FindMediaFile(file.scenePaths[i]);
        if (!found || !scene::LoadScene(*loaded[i], *found).ok())
            missing += (missing.empty() ? "" : ", ") + file.scenePaths[i];
        last = i;
    }
    // Scenes are swapped in only if the file listed at least one. The highest listed slot becomes
    // current, and sceneCount_ becomes one past it.
    if (last >= 0) {
        current().ReleaseDeviceObjects();
        scenes_ = std::move(loaded);
        current_ = last;
        sceneCount_ = last + 1;
        current().CreateDeviceObjects();
    }
    if (!missing.empty())
        platform::ShowEditorMessage(prompter_, "Scene files not found: " + missing, platform::MessageIcon::Warning);
    return {};
}

Status Project::SaveProject(std::optional<std::string> path) {
    if (!path) path = prompter_.SaveFileName("Save Project", kProjectFilter, "");
    if (!path || path->empty()) return {};
    if (Status written = platform::WriteWholeFile(*path, WriteProjectStore(ToFile())); !written.ok()) {
        platform::ShowEditorMessage(prompter_, written.error().message, platform::MessageIcon::Error);
        return written;
    }
    projectPath = *path;
    persist::Media().projectPath = *path;
    return {};
}

Status Project::SaveAllScenes(const std::function<void(const scene::Scene*)>& saved) {
    const int previous = current_;
    std::string unsaved;
    Status result;
    // current_ points at each scene while it is saved and is restored after the loop.
    for (int i = 0; i <= std::min(sceneCount_, kSceneSlots - 1); ++i) {
        if (!scenes_[i]) continue;
        current_ = i;
        scene::Scene& s = *scenes_[i];
        std::optional<std::string> target;
        if (!s.path().empty() && platform::FileExists(s.path())) {
            target = s.path();
        } else {
            target = prompter_.SaveFileName("Save > " + s.name() + " < As", scene::kSceneFilter, "");
        }
        if (!target || target->empty()) {
            unsaved += (unsaved.empty() ? "" : ", ") + s.name();
            continue;
        }
        // A failed save is reported and kept as the result, but the remaining scenes are still
        // saved.
        if (Status written = scene::SaveScene(s, *target); !written.ok()) {
            platform::ShowEditorMessage(prompter_, written.error().message, platform::MessageIcon::Error);
            result = written;
        } else if (saved) {
            saved(&s);
        }
    }
    current_ = previous;
    if (!unsaved.empty())
        platform::ShowEditorMessage(prompter_, "Not saved: " + unsaved, platform::MessageIcon::Warning);
    persist::Media().sceneFolder = std::string(persist::FolderPart(current().path()));
    // The existing project file is reused if it is on disk; otherwise the user is asked for a
    // path.
    const std::optional<std::string> target = platform::FileExists(projectPath)
                                                  ? std::optional(projectPath)
                                                  : prompter_.SaveFileName("Save Project", kProjectFilter, "");
    if (!target || target->empty()) return result;
    Status project = SaveProject(target);
    if (project.ok() && saved) saved(nullptr);
    // A scene error takes precedence over the project save's status.
    return result.ok() ? project : result;
}

int Project::OpenNewScene(std::optional<std::string> path) {
    if (!path) path = prompter_.OpenFileName("Load Scene", scene::kSceneFilter, "");
    if (!path || path->empty() || !platform::FileExists(*path)) return -1;
    // Picks the lowest empty slot. sceneCount_ stays one past the highest slot ever filled.
    int slot = 0;
    while (slot < kSceneSlots && scenes_[slot]) ++slot;
    if (slot == kSceneSlots) {
        platform::ShowEditorMessage(prompter_, "All 50 scene slots are in use.", platform::MessageIcon::Warning);
        return -1;
    }
    current().ReleaseDeviceObjects();
    scenes_[slot] = std::make_unique<scene::Scene>(resources_, prompter_);
    scenes_[slot]->Reset();
    current_ = slot;
    sceneCount_ = std::max(sceneCount_, slot + 1);
    // Even if the load fails, the new reset scene stays in its slot and the slot is returned.
    if (Status loaded = scene::LoadScene(current(), *path); !loaded.ok())
        platform::ShowEditorMessage(prompter_, loaded.error().message, platform::MessageIcon::Error);
    return slot;
}

int Project::OpenOtherScene(std::optional<std::string> path) {
    if (!path) path = prompter_.OpenFileName("Load Scene", scene::kSceneFilter, "");
    if (!path || path->empty() || !platform::FileExists(*path)) return -1;
    current().ReleaseDeviceObjects();
    // Replaces the current scene's contents in place; the slot and the track keys naming it are
    // unchanged.
    current().Reset();
    if (Status loaded = scene::LoadScene(current(), *path); !loaded.ok())
        platform::ShowEditorMessage(prompter_, loaded.error().message, platform::MessageIcon::Error);
    return current_;
}

void Project::SetActiveScene(int slot) {
    scene::Scene* target = scene(slot);
    // Asking for an empty slot or the slot already active changes nothing. Device objects move
    // from the old scene to the target.
    if (!target || slot == current_) return;
    target->clock().lastAppTime = -1;
    current().ReleaseDeviceObjects();
    current_ = slot;
    target->CreateDeviceObjects();
    target->clock().stopAt = -1;
    persist::Media().sceneFolder = std::string(persist::FolderPart(target->path()));
}

void Project::DeleteScene(int slot) {
    if (!scene(slot)) return;
    // The last remaining scene is reset instead of removed, so current() always has a scene.
    // Otherwise the lowest other filled slot becomes current first. Track keys naming the slot are
    // then dropped, and device objects are recreated for whichever scene is current.
    if (slot == current_) {
        current().ReleaseDeviceObjects();
        int other = -1;
        for (int i = 0; i < kSceneSlots && other < 0; ++i)
            if (i != slot && scenes_[i]) other = i;
        if (other < 0) {
            current().Reset();
        } else {
            current_ = other;
            scenes_[slot].reset();
        }
    } else {
        scenes_[slot].reset();
    }
    for (int32_t key : sceneTrack.Keys())
        if (const auto record = sceneTrack.Get(key); record && int8_t((*record)[0]) == slot) sceneTrack.Remove(key);
    current().CreateDeviceObjects();
}

void Project::ProjectTick(double now, bool showsProject, audio::MusicPlayer* music) {
    clock.Advance(now);
    // The project clock drives playback in saver mode or when the project is shown; otherwise the
    // scene's own clock does.
    clockTarget = SaverMode() || showsProject ? &clock : &current().clock();
    if (clock.direction != 0 && current().clock().direction == 0)
        current().clock().Play(anim::PlayMode(current().clock().mode));
    // The active scene is chosen again only when project time has moved. At 2.35 s and 10 keys per
    // second, k = floor(23.5) = 23; key 23 in the track picks its slot, and with no such key the
    // first filled slot is used. Negative times count as 0.
    if (clock.time != lastTickTime_) {
        const int32_t k = int32_t(std::floor(std::max(0.0, clock.time) * settings.keysPerSecond));
        const int slot = SlotFromTrack(k);
        SetActiveScene(slot >= 0 ? slot : FirstSceneSlot());
        lastTickTime_ = clock.time;
    }
    if (music)
        musicLoop_.Update(*music, clock.time,
                          persist::Media().tempFolder + std::string(persist::FileNamePart(settings.musicPath)));
}

void Project::SetProjectTime(double t) {
    if (std::isnan(t)) return;
    const int32_t b = int32_t(std::floor(std::max(0.0, t) * settings.keysPerSecond));
    const int c = FirstSceneSlot();
    // share counts, in key steps, how long each scene has been active before step b. All steps
    // start with the first filled slot c, and each earlier key naming another slot moves one step
    // from c to that slot. A key naming an empty slot just drops its step. With 10 keys per
    // second, t = 1.0 gives b = 10. Keys 3 and 7 naming slot 2, with c = 0, give slot 0 8 steps
    // and slot 2 2 steps, so their clocks fold to 0.8 s and 0.2 s.
    std::array<int64_t, kSceneSlots> share{};
    share[c] = b;
    for (int32_t key : sceneTrack.SortedKeys()) {
        if (key >= b) break;
        // Get is dereferenced unchecked because the key came from the track's own key list.
        const int slot = int8_t((*sceneTrack.Get(key))[0]);
        if (slot == c) continue;
        if (scene(slot)) ++share[slot];
        --share[c];
    }
    for (int i = 0; i < kSceneSlots; ++i) {
        if (!scenes_[i]) continue;
        // Every scene clock is moved to its share in seconds and stopped.
        scenes_[i]->clock().Fold(double(share[i]) / settings.keysPerSecond);
        scenes_[i]->clock().direction = 0;
    }
    const int named = SlotFromTrack(b);
    SetActiveScene(named >= 0 ? named : c);
    clock.SetTime(t);
    // Matching lastTickTime_ keeps the next ProjectTick from choosing the scene again for this
    // same time.
    lastTickTime_ = clock.time;
}

}  // namespace orv::project
