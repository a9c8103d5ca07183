// aquarium/aquarium_object.cpp
#include "aquarium/aquarium_object.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "aquarium/fish_species.h"
#include "persist/media_lookup.h"
#include "platform/random.h"
#include "scene/camera.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"
#include "scene/frame.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/material_binding.h"
#include "scene/object_drawer.h"
#include "scene/scene.h"
#include "scene/texture_shader.h"

namespace orv::aquarium {
namespace {

using scene::Matrix;
using scene::Vec3;

// Render states take 32-bit values, so float states such as the fog range are passed as their bit
// pattern.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// The cast to unsigned char keeps tolower defined for bytes above 127.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The material slot named `name` (case ignored); 0 when none.
int32_t MarkedMaterial(const scene::Scene& scene, std::string_view name) {
    // Slot 0 is skipped; the first matching slot from 1 upward wins.
    for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
        if (const scene::Material* m = scene.materials().at(slot); m && SameName(m->name(), name)) return slot;
    return 0;
}

// The first object slot bound to material slot `material`; -1 when none.
int32_t MarkedObject(const scene::Scene& scene, int32_t material) {
    // No material (0) can have no bound object, so the scan is skipped.
    if (material <= 0) return -1;
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot) {
        scene::Frame* root = scene.object(slot);
        if (!root) continue;
        bool bound = false;
        // Walks the whole frame tree under the root; one bound frame anywhere makes the object
        // match.
        root->ForEach([&](scene::Frame& f) {
            if (f.materialBinding() && f.materialBinding()->slot == material) bound = true;
        });
        if (bound) return slot;
    }
    return -1;
}

// Null when the material is missing or has no passes, so callers only need the null check.
scene::ShaderEffect* FirstPass(const scene::Scene& scene, std::string_view name) {
    const int32_t slot = MarkedMaterial(scene, name);
    scene::Material* m = slot ? scene.materials().at(slot) : nullptr;
    return m && m->passCount() > 0 ? m->pass(0) : nullptr;
}

// The object's own colours (made when missing): the colours of its root's binding.
scene::MaterialColors& OwnColours(scene::Frame& root) { return root.Binding().EditColors(); }

// Size of a fish of each body type: base and spread, in units of 1/0.03 of the mesh.
struct TypeSize {
    float base, spread;
};
// Indexed by the species' body type, clamped to 0..8 before use.
constexpr std::array<TypeSize, 9> kTypeSizes{{
    {1.0f, 0.5f}, {1.1f, 0.5f}, {1.1f, 0.6f}, {0.9f, 0.5f}, {1.2f, 0.6f},
    {0.7f, 0.3f}, {0.7f, 0.3f}, {1.0f, 0.5f}, {0.9f, 0.5f},
}};

}  // namespace

// A function-local static: one instance per process, made on first use and shared by every
// aquarium object.
AquariumOptions& SharedAquariumOptions() {
    static AquariumOptions options;
    return options;
}

saver::AquariumSettings& SharedAquariumSettings() {
    static saver::AquariumSettings settings;
    return settings;
}

// The clock takes the shared options' seed at construction, so a seed has to be set before the
// object is made to affect it.
AquariumObject::AquariumObject() : clock_(SharedAquariumOptions().seed) {
    // Create: the exclusive phase starts, and aquarium mode holds for the rest of the run.
    scene::SetExclusivePhase(scene::ExclusivePhase::Created);
    scene::SetAquariumMode(true);
    PresetEngine& engine = SharedPresetEngine();
    // The shared settings are bound only when the engine has none yet, so settings bound earlier
    // are kept.
    if (!engine.settings()) engine.Bind(&SharedAquariumSettings());
}

AquariumObject::~AquariumObject() { Destroy(); }

void AquariumObject::Register() {
    scene::RegisterKind(scene::ObjectKind::Aquarium,
                        [] { return std::unique_ptr<scene::ObjectExtension>(new AquariumObject); });
}

void AquariumObject::Attach(scene::Frame& owner) {
    owner_ = &owner;
    owner.SetName("Aquarium ");
}

void AquariumObject::Destroy() {
    // drawList_ points into fish_, so both are emptied together.
    drawList_.clear();
    fish_.clear();
}

void AquariumObject::InvalidateDeviceObjects() {
    for (auto& f : fish_)
        if (f->model) f->model->InvalidateDeviceObjects();
}

int32_t AquariumObject::modelsLoaded() const {
    // Fish sharing one model's data count once.
    std::set<const scene::SkinnedModelData*> models;
    for (const auto& f : fish_)
        if (f->model && f->model->data()) models.insert(f->model->data());
    return int32_t(models.size());
}

std::string AquariumObject::DataPath(std::string_view file) const {
    std::filesystem::path folder = SharedAquariumOptions().fishDataFolder;
    // Without a configured folder the data is looked for in ../media/aquarium next to the running
    // program.
    if (folder.empty()) folder = std::filesystem::path(persist::RunningProgramFolder()) / ".." / "media" / "aquarium";
    return (folder / std::string(file)).string();
}

Fish* AquariumObject::AddFish(int32_t index, scene::Scene* scene) {
    platform::Random& random = platform::ProcessRandom();
    // A species of 0 adds nothing quietly; a negative one counts as not found.
    const int32_t species = ResolveSpecies(index, random);
    if (species == 0) return nullptr;
    if (species < 0) {
        ++notFound_;
        // A message callback in the options takes the notice; otherwise a scene's prompter shows a
        // warning; with neither the miss is only counted.
        if (const auto& message = SharedAquariumOptions().message) message("Fish Not found");
        else if (scene) (void)scene->prompter().ShowMessage("Aquarium", "Fish Not found", platform::MessageIcon::Warning,
                                                            platform::MessageButtons::Ok);
        return nullptr;
    }
    const int32_t count = int32_t(fish_.size());
    // Reseeding with the same value before and after loading makes the generator's state after
    // this call depend only on the clock and the fish count, not on what loading draws.
    clock_.Reseed(uint32_t(count));
    const FishSpecies& s = *FindSpecies(species);
    auto fish = std::make_unique<Fish>();
    fish->slot = count;
    fish->species = species;
    scene::DeviceResources* resources = scene ? &scene->resources() : nullptr;
    fish->model = std::make_unique<scene::SkinnedModel>(resources);
    // A missing mesh or texture leaves the fish without it; the aquarium runs on.
    (void)fish->model->Load(DataPath(s.meshFile));
    // A failed texture acquire is clamped to 0, which DrawFish treats as no texture.
    if (resources) fish->textureId = std::max(0, resources->textures().Acquire(DataPath(s.textureFile)));
    clock_.Reseed(uint32_t(count));
    Fish* added = fish.get();
    fish_.push_back(std::move(fish));
    drawList_.push_back(added);
    return added;
}

void AquariumObject::SetUpFish(Fish& fish) {
    platform::Random& random = platform::ProcessRandom();
    const FishSpecies* s = FindSpecies(fish.species);
    // An unknown species uses size type 0.
    const TypeSize size = kTypeSizes[size_t(s ? std::clamp(s->bodyType, 0, 8) : 0)];
    // With base 1.1 and spread 0.5 the scale lies from 0.033 up to about 0.048.
    fish.scale = (size.base + RandomInSteps(random, 0.0f, size.spread, 255)) * 0.03f;
    // Quarter turns (1.57) of roll and pitch turn the mesh into the tank's axes before the uniform
    // scale.
    fish.base = scene::RotationYawPitchRoll(0, 0, 1.57f) * scene::RotationYawPitchRoll(0, -1.57f, 0) *
                math::Scaling(fish.scale, fish.scale, fish.scale);
    fish.heading = fish.previousHeading = RandomInSteps(random, 0.0f, 6.2831853f, 200);
    const TankSpace& tank = SharedAquariumOptions().tank;
    // Start positions keep off the walls: 15 to 85% of the tank on x and z, 20 to 80% on y.
    fish.position = {RandomInSteps(random, 0.15f * float(tank.x), 0.85f * float(tank.x), 200),
                     RandomInSteps(random, 0.2f * float(tank.y), 0.8f * float(tank.y), 200),
                     RandomInSteps(random, 0.15f * float(tank.z), 0.85f * float(tank.z), 200)};
    if (fish.model && fish.model->loaded()) {
        fish.frames = FindFishFrames(*fish.model);
        // Poses the model at time 0 and skins it so the fish has vertices before its first draw.
        fish.model->UpdateMatrices(0, Matrix::Identity());
        fish.model->Skin();
    }
    fish.setUp = true;
}

void AquariumObject::Start(scene::Scene* scene) {
    PresetEngine& engine = SharedPresetEngine();
    engine.Start();
    const AquariumOptions& options = SharedAquariumOptions();
    // Needs settings bound to the engine, which the constructor makes sure of.
    const saver::AquariumSettings& settings = *SharedPresetEngine().settings();
    // A fixed seed restarts the generator so the run can be replayed.
    if (options.seed) platform::ProcessRandom().Seed(*options.seed);
    // An explicit count also sets the capacity; otherwise the tank's capacity limits the requests.
    const int32_t capacity = options.count > 0 ? options.count : options.tank.capacity;
    std::vector<int32_t> requests;
    // Precedence: a count gives that many random fish, then an explicit selection, then the
    // settings' fish list.
    if (options.count > 0) requests.assign(size_t(options.count), kRandomSpecies);
    else if (!options.selection.empty()) requests = options.selection;
    else requests = SelectionRequests(settings.fish, options.allSpecies);
    for (int32_t index : requests)
        if (int32_t(fish_.size()) < capacity) AddFish(index, scene);
    // When nothing was added, four random fish are tried; these can fail too and leave the tank
    // empty.
    if (fish_.empty())
        for (int i = 0; i < 4; ++i) AddFish(kRandomSpecies, scene);
    // Setup runs after all adds, so its random draws follow every reseed done while adding.
    for (auto& f : fish_) SetUpFish(*f);
    started_ = true;
}

void AquariumObject::ResolveItems(scene::Scene& scene) {
    // Each marked item is found by material name, then by the first object bound to that material;
    // -1 when either is missing.
    for (size_t i = 0; i < MarkedItems::kObjects; ++i)
        items_.objects[i] = MarkedObject(scene, MarkedMaterial(scene, MarkedItems::kNames[i]));
}

void AquariumObject::DriveItems(scene::Scene& scene) {
    PresetEngine& engine = SharedPresetEngine();
    const Values& v = engine.active();
    light_ = LightColour(v);
    const saver::AquariumSettings& settings = *engine.settings();
    // Null for an item with no object, so every use below is guarded.
    const auto object = [&](size_t i) { return items_.objects[i] >= 0 ? scene.object(items_.objects[i]) : nullptr; };
    if (firstUpdate_) {
        firstUpdate_ = false;
        // Items 0 and 1 are the help panels, parked at z = -50 on the first update.
        for (size_t i : {0u, 1u})
            if (scene::Frame* help = object(i)) help->SetPosition(0, 0, -50);
        // Disables the material's first pass and records its name; materials without a pass are
        // left alone.
        const auto switchOff = [&](const char* name) {
            if (scene::ShaderEffect* pass = FirstPass(scene, name)) {
                pass->enabled = 0;
                switchedOff_.emplace_back(name);
            }
        };
        if (!settings.water) {
            switchOff("water");
            switchOff("water2");
            // With water off, items 6 and 7 are moved and rescaled.
            if (scene::Frame* t = object(6)) t->SetPosition(26.3795f, 25.0f, 67.6827f), t->SetScale(0.15f, 1.9f, 0.25f);
            if (scene::Frame* t = object(7)) t->SetPosition(-17.3398f, 22.019f, 80.7558f), t->SetScale(0.3f, 0.24f, 0.08f);
        }
        if (!settings.bubbles)
            for (const char* name : {"Boubles1", "more boubles", "more boubles2"}) switchOff(name);
        // The ripple goes when either water or bubbles is off.
        if (!settings.water || !settings.bubbles) switchOff("Ripple");
    }
    const scene::Vec4 l{light_.r, light_.g, light_.b, light_.a};
    if (scene::Frame* bubbles = object(3)) OwnColours(*bubbles).diffuse = l;
    if (scene::Frame* fog = object(2)) {
        scene::MaterialColors& c = OwnColours(*fog);
        // Fog opacity falls as v[4] rises: v[4] = 0.3 gives alpha 0.7.
        c.diffuse.a = 1.0f - v[4];
        // Emissive scales the light per channel: a red of 1.0 gives 98/255, about 0.38.
        c.emissive = {light_.r * 98 / 255.0f, light_.g * 170 / 255.0f, light_.b * 188 / 255.0f, light_.a};
    }
    const float k = v[1];
    for (const char* name : {"caust3", "caust2", "tcaust2", "tcaust1", "caust"}) {
        scene::ShaderEffect* pass = FirstPass(scene, name);
        scene::TextureShader* fixed = pass ? pass->fixedFunction() : nullptr;
        if (!fixed) continue;
        // Every caustic pass glows with v[1], except "caust" at 80% of it.
        const float e = std::string_view(name) == "caust" ? 0.8f * k : k;
        fixed->colors.emissive = {e, e, e, e};
    }
    scene.SetAmbientLight({light_.r, light_.g, light_.b, light_.a});
    // Light 1 shines a hundred times the light colour.
    if (scene::Light* light1 = scene.light(1))
        light1->SetDiffuse({100 * light_.r, 100 * light_.g, 100 * light_.b, 100 * light_.a});
    // Help panels follow the animation while it runs.
    scene::Frame* help1 = object(0);
    scene::Frame* help2 = object(1);
    // Panels follow the animation while it runs or until they are back at z = -50; after that they
    // are no longer touched.
    if (help1 && help2 && (!engine.helpDone() || engine.helpZ() != -50.0f)) {
        const float z = engine.helpZ();
        help1->SetPosition(0, 0, z);
        help2->SetPosition(0, 0, z);
        // Panel 2 is rescaled only in the second half of the animation.
        if (engine.helpProgress() > 0.5f) help2->SetScale(0.099f, engine.help2ScaleY(), 1.0f);
        const float b = engine.help1Brightness();
        scene::MaterialColors& c = OwnColours(*help1);
        c.emissive = {b, b, b, c.emissive.a};
    }
}

void AquariumObject::DrawFish(scene::ObjectDrawer& drawer, scene::Scene* scene, const scene::DrawTime& time) {
    const float lower = SharedAquariumOptions().tank.drawLower();
    // Resources come from the scene, or from the drawer's painter when there is no scene.
    scene::DeviceResources* resources = scene ? &scene->resources() : drawer.painter().resources();
    gfx::Device* device = resources ? resources->device() : nullptr;
    // Fish fog is set whenever the fog item exists and a device is there, even on frames where no
    // fish are drawn.
    if (device && items_.objects[2] >= 0) {
        const float visibility = SharedPresetEngine().active()[4];
        fogStart_ = kFishFogStart;
        fogEnd_ = FishFogEnd(visibility);
        device->SetRenderState(gfx::RenderState::FogStart, FloatBits(fogStart_));
        device->SetRenderState(gfx::RenderState::FogEnd, FloatBits(fogEnd_));
    }
    // Fish draw only after Start, outside the exclusive phase, with a device.
    if (!started_ || scene::ExclusivePhaseActive() || !device) return;
    const Matrix world = owner_ ? owner_->combined() : Matrix::Identity();
    // Alpha test with reference 5 and GreaterEqual drops pixels whose alpha is below 5.
    device->SetRenderState(gfx::RenderState::AlphaRef, 5);
    device->SetRenderState(gfx::RenderState::AlphaTestEnable, 1);
    device->SetRenderState(gfx::RenderState::AlphaFunc, uint32_t(gfx::Cmp::GreaterEqual));
    // The fish take the ambient light at a third and a faint share of light 1 (which shines a
    // hundred times brighter than the ambient), so their textures show mid-bright.
    gfx::Material material = device->GetMaterial();
    material.ambient = {1.0f / 3, 1.0f / 3, 1.0f / 3, 1};
    material.diffuse = {0.004f, 0.004f, 0.004f, 1};
    material.emissive = {0, 0, 0, 0};
    device->SetMaterial(material);
    for (Fish* f : drawList_) {
        // Only fish with depth in [lower, drawUpperBound_) are drawn.
        if (f->position.z < lower || f->position.z >= drawUpperBound_) continue;
        const FishSpecies* s = FindSpecies(f->species);
        // Body type 0 or below, unknown species and unloaded models are not drawn.
        if (!s || s->bodyType <= 0 || !f->model || !f->model->loaded()) continue;
        // Mesh base, then heading as yaw, then the fish's position, then the owner's world.
        const Matrix fishWorld = f->base * scene::RotationYawPitchRoll(f->heading, 0, 0) *
                                 math::Translation(f->position) * world;
        device->SetTexture(0, f->textureId > 0 ? resources->textures().Resolve(f->textureId, time.frame.animationTime,
                                                                                time.frame.delta)
                                               : nullptr);
        f->model->Draw(*device, time.frame, 0, fishWorld, false, false);
    }
    device->SetRenderState(gfx::RenderState::AlphaTestEnable, 0);
    // The upper bound drops to the lower one after the draw.
    drawUpperBound_ = lower;
    if (scene) {
        // Restores the scene's fog, clamped: begin 50 and end 20 give 20 and 20; begin -5 and end
        // 100 give 0 and 100.
        const float begin = std::max(0.0f, std::min(scene->fogBegin(), scene->fogEnd()));
        device->SetRenderState(gfx::RenderState::FogStart, FloatBits(begin));
        device->SetRenderState(gfx::RenderState::FogEnd, FloatBits(std::max(begin, scene->fogEnd())));
        device->SetRenderState(gfx::RenderState::FogColor, math::PackColor(scene->fogColor()));
    }
}

void AquariumObject::Update(scene::ObjectDrawer& drawer, const scene::DrawTime& time, int32_t row, int32_t visible,
                            int32_t flag) {
    (void)visible, (void)flag;
    // Once a frame, in the normal view's first effect row.
    if (row != 0 || drawer.drawPass() != 0) return;
    const uint64_t frame = scene::ExclusiveFrameNumber();
    // Several calls in the same exclusive frame update once.
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    scene::MarkAquariumUpdated();
    scene::Scene* scene = owner_ ? owner_->scene().owner : nullptr;
    // Non-finite or non-positive deltas count as 0 for both the clock and the engine.
    const float delta = std::isfinite(time.frame.delta) && time.frame.delta > 0 ? float(time.frame.delta) : 0.0f;
    clock_.Advance(delta);
    // Drawing changes the painter's world, so it is saved here and restored at the end.
    const Matrix savedWorld = drawer.painter().World();
    // The first update starts the aquarium; a later one moves the Created phase on to Started.
    if (!started_) Start(scene);
    else if (scene::CurrentExclusivePhase() == scene::ExclusivePhase::Created)
        scene::SetExclusivePhase(scene::ExclusivePhase::Started);
    // The preset engine is told whether both help panels exist.
    const bool helpObjects = items_.objects[0] >= 0 && items_.objects[1] >= 0;
    SharedPresetEngine().Advance(frame, delta, helpObjects);
    if (scene) {
        ResolveItems(*scene);  // every frame: deleted items never dangle
        DriveItems(*scene);
    }
    if (!scene::ExclusivePhaseActive()) {
        // The swim clock runs at a fifth of real time and stands still during the exclusive phase.
        swimClock_ += 0.2f * delta;
        // Farthest first, so nearer fish draw over them; equal depths keep their order.
        std::stable_sort(drawList_.begin(), drawList_.end(),
                         [](const Fish* a, const Fish* b) { return a->position.z > b->position.z; });
        drawUpperBound_ = SharedAquariumOptions().tank.drawUpper();
        DrawFish(drawer, scene, time);
        // Reset again after the draw, which lowered it.
        drawUpperBound_ = SharedAquariumOptions().tank.drawUpper();
    }
    // Restored even when nothing was drawn.
    drawer.painter().SetWorld(savedWorld);
}

}  // namespace orv::aquarium
