// scene/material_binding.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "persist/block_store.h"
#include "scene/math.h"
#include "scene/texture_shader.h"
#include "scene/texture_wrap.h"

namespace orv::gfx {
class Device;
}

namespace orv::scene {

// What a frame holds to draw with a material of the scene's list: the slot, whether it is used,
// the frame's own colours (which replace the mesh's materials while it is drawn) and a texture
// wrap per pass position (row) and stage.
//
// Its stored form is the frame record's blocks 11 (colours) and 100 + 10 x row + stage (wraps).
// Blocks are written back as they were read until they are edited, so records of other versions
// save unchanged; a block that cannot be read is kept for saving and reads as absent.
class MaterialBinding {
public:
    static constexpr int32_t kRows = 20;
    static constexpr int32_t kStages = 4;
    static constexpr int32_t kColorsId = 11;
    static constexpr int32_t kFirstWrapId = 100;

    MaterialBinding() = default;
    MaterialBinding(MaterialBinding&&) noexcept = default;
    MaterialBinding& operator=(MaterialBinding&&) noexcept = default;

    int32_t slot = 0;  // material slot; 0 none
    int32_t use = 0;   // the material is applied

    // Whether `id` names a block of the binding in a frame record.
    static bool IsBindingBlock(int32_t id);

    // The frame's own colours; null when it has none.
    MaterialColors* colors() const { return colors_.get(); }
    // The colours for editing, made with their defaults on first need.
    MaterialColors& EditColors();
    // The wrap of (row, stage); null when it has none or the position is out of range.
    TextureWrap* wrap(int32_t row, int32_t stage) const;
    // The wrap for editing, made on first need with the owning object's size; null out of range.
    TextureWrap* EditWrap(int32_t row, int32_t stage, const Vec3& ownerSize = Vec3(2.0f));
    // Deletes the wrap of (row, stage) and its stored block; nothing out of range.
    void DeleteWrap(int32_t row, int32_t stage);

    // Reads one stored block of the binding; a second block under the same id is ignored, as are
    // ids that are not the binding's.
    void LoadBlock(int32_t id, std::span<const uint8_t> bytes);
    // The stored blocks: those read, in their order, with edited ones rewritten, then new ones.
    persist::BlockStore Records() const;
    // Whether Records() would be empty; builds nothing.
    bool empty() const;

    // Programs stages 0 and 1 with the wraps of pass position `row` that exist, advancing their
    // animation by `seconds`. A wrap that stands for the shared default applies `sharedDefault`
    // instead (nothing when there is none).
    void ApplyWraps(gfx::Device& device, int32_t row, double seconds, TextureWrap* sharedDefault,
                    double aquariumSpeed = 1.0) const;

private:
    static int32_t WrapId(int32_t row, int32_t stage) { return kFirstWrapId + 10 * row + stage; }

    std::unique_ptr<MaterialColors> colors_;
    std::array<std::array<std::unique_ptr<TextureWrap>, kStages>, kRows> wraps_;
    persist::BlockStore stored_;
    // Blocks rewritten from their objects on saving: edited ones and those made here.
    std::array<bool, kRows * kStages> wrapEdited_{};
    bool colorsEdited_ = false;
};

}  // namespace orv::scene
