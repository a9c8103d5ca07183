// scene/object_extension.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "anim/animated_value.h"
#include "scene/object_kind.h"
#include "scene/scene_context.h"

namespace orv::scene {

class Frame;
class ObjectDrawer;

// A special object kind attached to the root frame of its object: it animates and draws itself
// through the operations below. Each has a default that does nothing, so a kind implements only
// what its row of the kind table names.
class ObjectExtension {
public:
    virtual ~ObjectExtension() = default;

    virtual ObjectKind kind() const = 0;

    // The kind's key-framed values with their timeline names; returns how many.
    virtual int32_t ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) {
        (void)names, (void)values;
        return 0;
    }
    // The kind's settings record for its panel to show (the panel knows its type); null when
    // the kind has none. Changes go through LoadSettings, so they can be undone.
    virtual const void* Settings() const { return nullptr; }
    // The owning root frame; null before Attach.
    virtual Frame* Owner() const { return nullptr; }
    // Stores the owner and writes the kind's display name into its frame name.
    virtual void Attach(Frame& owner) { (void)owner; }
    // Animates and draws the kind for this frame: `row` is the shader-effect row being drawn.
    // `drawer` is the pass under way, for kinds that draw the scene again.
    virtual void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
        (void)drawer, (void)time, (void)row, (void)visible, (void)flag;
    }
    // A copy of the settings record; empty when the kind stores none.
    virtual std::vector<uint8_t> SaveSettings() const { return {}; }
    // Restores a settings record (from a file or a panel's "Apply"); a record of the wrong size
    // is refused and changes nothing. Returns whether it was taken.
    virtual bool LoadSettings(std::span<const uint8_t> record) {
        (void)record;
        return false;
    }
    // Releases everything the kind owns.
    virtual void Destroy() {}
    // The media files the kind uses besides its owner's model (a built saver carries them), as
    // found on disk where they were.
    virtual std::vector<std::string> MediaPaths() const { return {}; }
    // Device resources around a device reset.
    virtual void RestoreDeviceObjects() {}
    virtual void InvalidateDeviceObjects() {}
};

// Stands in for a kind this program cannot make (no factory registered, or a code outside the
// kind table): it reports the stored code and keeps the settings bytes it was given, so the
// object saves exactly as it was read. It neither animates nor draws, and leaves the owner's
// frame name as it is.
class OpaqueExtension final : public ObjectExtension {
public:
    explicit OpaqueExtension(int32_t code) : code_(code) {}

    ObjectKind kind() const override { return ObjectKind(code_); }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override { owner_ = &owner; }
    std::vector<uint8_t> SaveSettings() const override { return settings_; }
    // Takes a record of any size: its layout belongs to the kind.
    bool LoadSettings(std::span<const uint8_t> record) override {
        settings_.assign(record.begin(), record.end());
        return true;
    }
    void Destroy() override { settings_.clear(); }

private:
    int32_t code_;
    Frame* owner_ = nullptr;
    std::vector<uint8_t> settings_;
};

}  // namespace orv::scene
