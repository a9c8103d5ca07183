// scene/text3d.cpp
#include "scene/text3d.h"

#include <cmath>
#include <cstring>

#include "platform/glyphs/text_mesh.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"

namespace orv::scene {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// Where the fields lie in the record.
constexpr size_t kText = 0, kDeviation = 256, kExtrusion = 260, kFontHeight = 264, kFontName = 268, kWeight = 368,
                 kItalic = 372;

// Zeroes the whole array before copying at most N-1 characters, so every byte after the text is
// NUL and the last byte stays NUL; a 300-character text in the 256-byte array keeps its first 255.
template <size_t N>
void CopyString(std::array<char, N>& to, const char* text) {
    to.fill(0);
    std::strncpy(to.data(), text, N - 1);
}

// Returns the fallback for NaN or an infinity, so a record cannot carry a non-finite deviation or
// extrusion into mesh building.
float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

Text3DSettings::Text3DSettings() {
    CopyString(text, "Your 3D Text Here");
    CopyString(fontName, "Webdings");
}

// The new object has default settings and no owner until Attach gives it one.
std::unique_ptr<ObjectExtension> MakeText3D() { return std::make_unique<Text3D>(); }

// Stores the frame without taking ownership; until this runs, Build only marks the object built
// and makes no mesh.
void Text3D::Attach(Frame& owner) {
    owner_ = &owner;
    owner.SetFrameName(kFrameName);
}

// built_ is set first, so a missing owner or a failed build is not tried again on each Update;
// only LoadSettings clears it.
void Text3D::Build(ObjectDrawer& drawer) {
    built_ = 1;
    if (!owner_) return;
    glyphs::TextMeshOptions options;
    options.text = settings_.text.data();
    options.fontName = settings_.fontName.data();
    options.weight = settings_.fontWeight;
    options.italic = settings_.italic != 0;
    options.deviation = settings_.deviation;
    options.extrusion = settings_.extrusion;
    auto made = glyphs::CreateTextMesh(options);
    // A failed text mesh and a painter that returns no mesh take the same path below.
    std::unique_ptr<Mesh> mesh = made.ok() ? drawer.painter().CreateShapeMesh("Settings", std::move(made->mesh)) : nullptr;
    if (!mesh) {
        // Nothing shows; the message comes once, until the settings change.
        owner_->SetMesh(nullptr);
        // Bounds are recomputed even without a mesh, so the owner does not keep the bounds of an
        // earlier mesh.
        owner_->ComputeBounds();
        platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
        return;
    }
    fontFile_ = made->fontFile;
    owner_->SetMesh(std::move(mesh));
    owner_->ComputeBounds();
    owner_->SetFrameName(kFrameName);
    // Only the first successful build of an object that was not loaded places it: direction angles
    // (1.57, 0, 0), and the position moved 3 units along z from where it was.
    if (!placed_) {
        placed_ = true;
        owner_->SetDirectionAngles(1.57f, 0, 0);
        const Vec3 p = owner_->position();
        owner_->SetPositionFrom(Matrix::Identity(), p.x, p.y, p.z + 3.0f);
    }
}

// Time, row, visibility and flag are unused; the only work is a build that is still pending.
void Text3D::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)time, (void)row, (void)visible, (void)flag;
    if (!built_) Build(drawer);
}

// Fields sit back to back at their fixed offsets and fill all 376 bytes; both strings are copied
// whole, trailing NULs included, and numbers are stored little-endian.
std::vector<uint8_t> Text3D::SaveSettings() const {
    std::vector<uint8_t> record(kRecordSize, 0);
    std::memcpy(&record[kText], settings_.text.data(), settings_.text.size());
    StoreF32(&record[kDeviation], settings_.deviation);
    StoreF32(&record[kExtrusion], settings_.extrusion);
    StoreI32(&record[kFontHeight], settings_.fontHeight);
    std::memcpy(&record[kFontName], settings_.fontName.data(), settings_.fontName.size());
    StoreI32(&record[kWeight], settings_.fontWeight);
    StoreI32(&record[kItalic], settings_.italic);
    return record;
}

bool Text3D::LoadSettings(std::span<const uint8_t> record) {
    if (record.size() != kRecordSize) return false;
    const Text3DSettings defaults;
    Text3DSettings s;
    // Everything is read into a local value and assigned at the end; only a record of the wrong
    // size is refused, and then the current settings stay as they were.
    std::memcpy(s.text.data(), &record[kText], s.text.size());
    s.text.back() = 0;
    s.deviation = FiniteOr(LoadF32(&record[kDeviation]), defaults.deviation);
    s.extrusion = FiniteOr(LoadF32(&record[kExtrusion]), defaults.extrusion);
    // Font height, weight and italic are taken as stored, with no range check.
    s.fontHeight = LoadI32(&record[kFontHeight]);
    std::memcpy(s.fontName.data(), &record[kFontName], s.fontName.size());
    s.fontName.back() = 0;
    s.fontWeight = LoadI32(&record[kWeight]);
    s.italic = LoadI32(&record[kItalic]);
    settings_ = s;
    built_ = 0;
    placed_ = true;
    return true;
}

}  // namespace orv::scene
