// scene/scene_link.cpp
#include "scene/scene_link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "scene/record_bytes.h"
#include "scene/scene.h"
#include "scene/scene_host.h"

namespace orv::scene {
namespace {

using platform::LoadI32;
using platform::StoreI32;

// The continuous flag sits right after the 52-byte name field, at bytes 52..55 of the 56-byte head
// block.
constexpr size_t kContinuousOffset = 52;

}  // namespace

std::unique_ptr<ObjectExtension> MakeSceneObjectLink() { return std::make_unique<SceneObjectLink>(); }

SceneObjectLink::SceneObjectLink() {
    // The online payload starts at 1, so a new link draws as soon as Update finds its scene; the
    // stop mode and speed factor are the ones Update puts back whenever the found scene changes.
    StoreI32(&onlineRecord_[anim::kKeyHeaderSize], 1);
    clock_.stopAt = anim::AnimationClock::kScaledSpeed;
    clock_.speedFactor = 1.0;
}

// "Anima" has no track, so the names run one ahead of the values: name i + 1 belongs to value i,
// and the count returned is that of the values.
int32_t SceneObjectLink::ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) {
    names = {"Anima", "Key", "Data", "Speed Index"};
    values = {&positionTrack_, &onlineTrack_, &speedTrack_};
    return 3;
}

void SceneObjectLink::Attach(Frame& owner) {
    owner_ = &owner;
    owner.SetFrameName(kUnlinkedName);
}

int32_t SceneObjectLink::online() const { return LoadI32(&onlineRecord_[anim::kKeyHeaderSize]); }

int32_t SceneObjectLink::CurrentKey() const {
    const SceneContext& scene = owner_ ? owner_->scene() : *DefaultSceneContext();
    return anim::KeyIndexAt(scene.keysPerSecond, scene.time);
}

void SceneObjectLink::SetSpeed(double value) {
    clock_.speedFactor = value;
    if (anim::RecordMode) speedTrack_.SetKey(CurrentKey(), glm::vec4(float(value), 0, 0, 0));
}

void SceneObjectLink::SetPositionKey(double value) {
    if (anim::RecordMode) positionTrack_.SetKey(CurrentKey(), glm::vec4(float(value), 0, 0, 0));
}

void SceneObjectLink::SetOnline(int32_t value) { StoreI32(&onlineRecord_[anim::kKeyHeaderSize], value); }

void SceneObjectLink::SetOnlineKey() {
    if (anim::RecordMode)
        onlineTrack_.SetKey(CurrentKey(), std::span<const uint8_t>(onlineRecord_).subspan(anim::kKeyHeaderSize));
    const SceneContext& scene = owner_ ? owner_->scene() : *DefaultSceneContext();
    onlineTrack_.ForgetEvaluation();
    // The cached evaluation is dropped so the track is read again at this time; without RecordMode
    // this can overwrite what SetOnline stored with the record the track holds here. The copy
    // includes the key header.
    if (onlineTrack_.Evaluate(scene.keysPerSecond * scene.time) && onlineTrack_.record().size() == kOnlineRecordSize)
        std::copy(onlineTrack_.record().begin(), onlineTrack_.record().end(), onlineRecord_.begin());
}

void SceneObjectLink::SetSceneName(std::string_view name) {
    // kNameSize - 1 leaves one byte of the 52-byte field free. Resetting shown_ makes the next
    // Update treat the found scene as new, copying its clock and renaming the owner.
    settings_.sceneName = std::string(name.substr(0, kNameSize - 1));
    shown_.reset();
}

void SceneObjectLink::Build(ObjectDrawer& drawer) {
    // Set before anything can fail, so a link without an owner, or whose box could not be made,
    // does not try again.
    built_ = 1;
    if (!owner_) return;
    std::unique_ptr<Mesh> box = drawer.painter().CreateBoxMesh("Settings", {10, 10, 10});
    if (!box) {
        platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
        return;
    }
    // The box gives the owner a mesh and bounds without drawing it or hiding anything behind it.
    box->visible = 0;
    owner_->SetMesh(std::move(box));
    owner_->ComputeBounds();
    owner_->SetOccluder(false);
}

void SceneObjectLink::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)row, (void)visible, (void)flag;
    if (!built_) Build(drawer);
    SceneHost* host = drawer.sceneHost();
    if (host && owner_ && row == 0) host->DrawSettingsBox(*owner_, time.frame);
    const SceneContext& here = owner_ ? owner_->scene() : *DefaultSceneContext();
    // FindScene never returns this scene or one being drawn, which ends nested drawing of a scene
    // inside itself.
    Scene* scene = host && !settings_.sceneName.empty() ? host->FindScene(settings_.sceneName, here) : nullptr;
    linked_ = scene != nullptr;
    if (!scene) return;
    // An expired or different context means a new scene: its clock replaces this one, with the
    // same stop mode and speed factor as a fresh link.
    if (shown_.lock() != scene->context()) {
        shown_ = scene->context();
        clock_ = scene->clock();
        clock_.stopAt = anim::AnimationClock::kScaledSpeed;
        clock_.speedFactor = 1.0;
        if (owner_) owner_->SetFrameName("Scene: " + scene->name());
    }
    // Mirror views and a second drawing in the same frame only draw.
    if (steppedAt_ != time.frame.animationTime) {
        // Key time in the owner's scene: at 25 keys per second and scene time 2.0, kt is 50.
        const double kt = here.keysPerSecond * time.scene;
        // Continuous play only takes its speed from the speed track; otherwise the position track
        // sets the clock time directly. Non-finite values are skipped.
        if (settings_.continuous) {
            if (speedTrack_.Evaluate(kt) && std::isfinite(speedTrack_.value().x)) clock_.speedFactor = speedTrack_.value().x;
        } else {
            if (positionTrack_.Evaluate(kt) && std::isfinite(positionTrack_.value().x)) clock_.time = positionTrack_.value().x;
        }
        // Before the first key the record in force stays as it was.
        if (onlineTrack_.Evaluate(kt) && onlineTrack_.neighbours().k1 >= 0 && onlineTrack_.neighbours().k1 <= kt + 1e-4 &&
            onlineTrack_.record().size() == kOnlineRecordSize)
            std::copy(onlineTrack_.record().begin(), onlineTrack_.record().end(), onlineRecord_.begin());
        keyTime_ = kt;
        // Offline, the clock does not advance and its step is 0.
        delta_ = online() != 0 ? clock_.Advance(time.frame.animationTime) : 0.0;
        steppedAt_ = time.frame.animationTime;
    }
    // The tracks still step while offline, so switching back on resumes from where the clock
    // stood.
    if (online() == 0) return;
    Painter& painter = drawer.painter();
    // DrawHosted draws at the world transform in force, so it is saved and put back afterwards. A
    // clock time of -0.5 is drawn at 0; host is set here, since a scene was found through it.
    const Matrix world = painter.World();
    host->DrawHosted(*scene, std::max(0.0, clock_.time), {time.frame.animationTime, delta_});
    painter.SetWorld(world);
}

std::vector<uint8_t> SceneObjectLink::SaveSettings() const {
    persist::BlockStore store;
    std::vector<uint8_t> head(kHeadSize, 0);
    StoreFixedString(&head[0], kNameSize, settings_.sceneName);
    StoreI32(&head[kContinuousOffset], settings_.continuous);
    store.Put(0, head);
    store.Put(1, SaveClockBlock(clock_, clockHead_));
    store.Put(10, onlineTrack_.Save());
    store.Put(11, speedTrack_.Save());
    store.Put(12, positionTrack_.Save());
    return store.Serialize();
}

// Both block sizes are checked before any field changes. A missing track, or one that fails to
// load, becomes an empty track of the same kind.
bool SceneObjectLink::LoadSettings(std::span<const uint8_t> record) {
    persist::BlockStore store;
    if (store.Deserialize(record) != persist::LoadError::None) return false;
    const auto head = store.Get(0);
    if (!head || head->size() != kHeadSize) return false;
    const auto clock = store.Get(1);
    if (clock && clock->size() != kClockBlockSize) return false;
    settings_.sceneName = LoadFixedString(head->subspan(0, kNameSize));
    settings_.continuous = LoadI32(head->data() + kContinuousOffset);
    if (clock) LoadClockBlock(*clock, clock_, clockHead_);
    const auto loadTrack = [&](int32_t id, anim::AnimatedValue& value, anim::AnimatedValue fresh) {
        auto block = store.Get(id);
        if (!block || !value.Load(*block)) value = std::move(fresh);
    };
    loadTrack(10, onlineTrack_, anim::AnimatedValue::Step(kOnlineRecordSize));
    loadTrack(11, speedTrack_, anim::AnimatedValue(anim::ValueKind::Vector2));
    loadTrack(12, positionTrack_, anim::AnimatedValue(anim::ValueKind::Vector2));
    // Clears what was found, stepped and built, so the next Update finds the scene again, steps
    // again and rebuilds the box.
    shown_.reset();
    linked_ = false;
    steppedAt_.reset();
    built_ = 0;
    return true;
}

}  // namespace orv::scene
