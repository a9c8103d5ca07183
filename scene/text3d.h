// scene/text3d.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scene/object_extension.h"

namespace orv::scene {

// Settings of a 3D text object, in the order of its record.
struct Text3DSettings {
    std::array<char, 256> text{};  // Windows-1252, NUL-terminated
    float deviation = 0.01f;
    float extrusion = 0.5f;
    int32_t fontHeight = 12;       // kept for the panel; the mesh is one unit per em whatever it says
    std::array<char, 100> fontName{};
    int32_t fontWeight = 400;
    int32_t italic = 0;

    Text3DSettings();
};

// Kind 101: a line of text in a chosen font, extruded into a mesh that the owner frame draws.
class Text3D final : public ObjectExtension {
public:
    static constexpr size_t kRecordSize = 376;
    static constexpr const char* kFrameName = "3D Text Frame";

    ObjectKind kind() const override { return ObjectKind::Text3D; }
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override;
    // Builds the mesh when it is due; the owner frame draws it.
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;
    std::vector<uint8_t> SaveSettings() const override;
    // Takes a record of exactly 376 bytes: the strings end at their last byte whatever it held,
    // numbers that are not finite keep their defaults. The mesh is built again at the next
    // Update, and the owner keeps its place.
    bool LoadSettings(std::span<const uint8_t> record) override;

    const Text3DSettings& settings() const { return settings_; }
    bool built() const { return built_ != 0; }
    // The font file of the last build that made a mesh.
    const std::string& fontFile() const { return fontFile_; }

private:
    void Build(ObjectDrawer& drawer);

    Frame* owner_ = nullptr;
    Text3DSettings settings_;
    std::string fontFile_;
    int32_t built_ = 0;
    bool placed_ = false;  // the first build's placement is done (or the object was loaded)
};

std::unique_ptr<ObjectExtension> MakeText3D();

}  // namespace orv::scene
