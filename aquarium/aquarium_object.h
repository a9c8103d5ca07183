// aquarium/aquarium_object.h
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aquarium/aquarium_clock.h"
#include "aquarium/fish_frames.h"
#include "aquarium/preset_engine.h"
#include "aquarium/tank_space.h"
#include "scene/math.h"
#include "scene/object_extension.h"
#include "scene/skinned_model.h"

namespace orv::scene {
class Scene;
}

namespace orv::aquarium {

// One fish of the aquarium: its species, its own pose of the shared mesh, where it swims and
// how it is turned and sized.
struct Fish {
    int32_t slot = 0;
    int32_t species = 0;
    int32_t textureId = 0;  // the species texture in the scene's texture list; 0 none
    std::unique_ptr<scene::SkinnedModel> model;
    FishFrames frames{};
    bool setUp = false;
    scene::Vec3 position{0};
    float heading = 0, previousHeading = 0;
    float scale = 1;
    scene::Matrix base;
};

// What the aquarium found of its marked items this frame (-1 where a name is missing).
struct MarkedItems {
    static constexpr size_t kObjects = 8;
    // help1, help2, FOG, Boubles1, Reef!, Aquarium, tcaust1, tcaust2
    std::array<int32_t, kObjects> objects{-1, -1, -1, -1, -1, -1, -1, -1};
    static constexpr std::array<const char*, kObjects> kNames{"help1", "help2", "FOG", "Boubles1",
                                                            "Reef!", "Aquarium", "tcaust1", "tcaust2"};
};

// How the aquarium runs outside the saver's own settings: the tank, a seed, every species, and
// where fish data comes from. One per process (the command line or the saver sets it).
struct AquariumOptions {
    TankSpace tank;
    std::optional<uint32_t> seed;
    bool allSpecies = false;
    // Overrides the settings' fish selection when not empty; with `count` > 0, that many random
    // fish (past the capacity too).
    std::vector<int32_t> selection;
    int32_t count = 0;
    std::string fishDataFolder;  // empty: "aquarium/" of the generated media beside the program
    bool saverMode = false;
    // Messages ("Fish Not found"): shown by the prompter, or only logged in a saver.
    std::function<void(const std::string&)> message;
};
AquariumOptions& SharedAquariumOptions();
// The settings every aquarium of the run reads (the saver binds its own).
saver::AquariumSettings& SharedAquariumSettings();

// The aquarium (kind 110): owns the fish, drives the scene's marked items every frame from the
// active preset, and draws the fish.
class AquariumObject final : public scene::ObjectExtension {
public:
    AquariumObject();
    ~AquariumObject() override;

    scene::ObjectKind kind() const override { return scene::ObjectKind::Aquarium; }
    scene::Frame* Owner() const override { return owner_; }
    void Attach(scene::Frame& owner) override;
    void Update(scene::ObjectDrawer& drawer, const scene::DrawTime& time, int32_t row, int32_t visible,
                int32_t flag) override;
    bool LoadSettings(std::span<const uint8_t> record) override { return record.empty(); }
    void Destroy() override;
    void InvalidateDeviceObjects() override;

    // Adds a fish of table entry `index` (1: a random species); null when none was added.
    Fish* AddFish(int32_t index, scene::Scene* scene);

    bool started() const { return started_; }
    float swimClock() const { return swimClock_; }
    const std::vector<std::unique_ptr<Fish>>& fish() const { return fish_; }
    const std::vector<Fish*>& drawList() const { return drawList_; }
    const MarkedItems& items() const { return items_; }
    const std::vector<std::string>& switchedOff() const { return switchedOff_; }
    Colour light() const { return light_; }
    int32_t modelsLoaded() const;
    const AquariumClock& clock() const { return clock_; }
    float fogStart() const { return fogStart_; }
    float fogEnd() const { return fogEnd_; }
    int32_t notFound() const { return notFound_; }

    // Registers the kind's factory.
    static void Register();

private:
    void Start(scene::Scene* scene);
    void SetUpFish(Fish& fish);
    void ResolveItems(scene::Scene& scene);
    void DriveItems(scene::Scene& scene);
    void DrawFish(scene::ObjectDrawer& drawer, scene::Scene* scene, const scene::DrawTime& time);
    std::string DataPath(std::string_view file) const;

    scene::Frame* owner_ = nullptr;
    bool started_ = false;
    bool firstUpdate_ = true;
    std::vector<std::unique_ptr<Fish>> fish_;
    std::vector<Fish*> drawList_;
    float swimClock_ = 0;
    float drawUpperBound_ = 100.0f;
    MarkedItems items_;
    std::vector<std::string> switchedOff_;
    Colour light_{};
    float fogStart_ = 0, fogEnd_ = 0;
    AquariumClock clock_;
    uint64_t lastFrame_ = UINT64_MAX;
    int32_t notFound_ = 0;
};

}  // namespace orv::aquarium
