// scene/material.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/shader_effect.h"

namespace orv::scene {

// The most passes a material holds (a binding keeps texture wraps for 20 pass positions).
inline constexpr int32_t kMaxPasses = 20;
// Slots of a scene's material list; slot 0 is never used.
inline constexpr int32_t kMaterialSlots = 500;
inline constexpr size_t kMaterialNameSize = 20;
// A material-list record holds the material of slot s under this id + s.
inline constexpr int32_t kFirstMaterialRecord = 100;

// A named, ordered list of passes; a frame drawn with it is drawn once per enabled pass.
class Material {
public:
    const std::string& name() const { return name_; }
    // Keeps at most 19 characters.
    void SetName(std::string_view name);

    int32_t passCount() const { return int32_t(passes_.size()); }
    // The pass at `position`; null outside the list.
    ShaderEffect* pass(int32_t position) const;

    // Appends a pass of `kind` (101..104, 199) with its defaults and returns it; null for any
    // other kind or when the material already has kMaxPasses passes.
    ShaderEffect* AddPass(int32_t kind);
    // Appends `pass`; false (and the pass is dropped) when the material is full.
    bool AppendPass(std::unique_ptr<ShaderEffect> pass);
    // Removes the pass at `position`; false when there is none.
    bool RemovePass(int32_t position);
    // Applies the pass at `position`; false when there is none.
    bool ApplyPassAt(int32_t position, PassContext& context);

    // Record: id 0 the 20-byte name, 100 + 2k the record of pass k, 101 + 2k its kind.
    std::vector<uint8_t> Serialize() const;
    // Reads the name and the passes of k = 0..19 over an empty pass list. A short name block keeps
    // the name; a pass whose kind block is missing or short, whose kind is unknown or whose pass
    // block is missing is passed over. Returns false when the bytes are not a block store.
    bool Deserialize(std::span<const uint8_t> bytes);

    // Clears the remap flags of every pass, then remaps their stages (inner passes included).
    void RemapTextures(const TextureRemap& remap);

private:
    std::string name_;
    std::vector<std::unique_ptr<ShaderEffect>> passes_;
};

// The scene's materials in numbered slots 1..499; frames refer to them by slot number.
class MaterialList {
public:
    // The material in `slot`; null for an empty slot or one out of range.
    Material* at(int32_t slot) const;
    // Number of materials held.
    int32_t count() const;

    // An empty material named "Material #<slot>" in the lowest empty slot; null when all are used.
    Material* CreateMaterial();
    // Empties `slot`; the other materials keep their slots.
    void DeleteMaterial(int32_t slot);
    void Clear();

    // Record: the material of slot s under 100 + s for every material held.
    std::vector<uint8_t> Serialize() const;
    // Reads a material-list record. Without `merge` each material goes into its own slot (over
    // whatever is there); with it into the lowest empty slot, and a material for which no slot is
    // left is dropped. Returns the slots filled, in the record's slot order; none when the bytes
    // are not a block store.
    std::vector<int32_t> Deserialize(std::span<const uint8_t> bytes, bool merge);
    // Clears the list and reads the older material-list record (a name table under id 0, pass
    // records under s + 1000 k). Returns the slots filled; none when the bytes are not a block
    // store or the name table is short.
    std::vector<int32_t> ImportOlder(std::span<const uint8_t> bytes);

    // Remaps the stage textures of the materials in `slots` only (those just loaded or merged).
    void RemapTextures(const TextureRemap& remap, std::span<const int32_t> slots);

private:
    Material* Place(int32_t slot);
    std::array<std::unique_ptr<Material>, kMaterialSlots> slots_;
};

}  // namespace orv::scene
