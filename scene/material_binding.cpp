// scene/material_binding.cpp
#include "scene/material_binding.h"

namespace orv::scene {

bool MaterialBinding::IsBindingBlock(int32_t id) {
    // Wrap ids run 100 + 10 x row + stage for rows 0..19, so the upper bound is WrapId(20, 0) =
    // 300, and an id whose last digit is 4..9 (e.g. 107) falls between stages and is rejected.
    return id == kColorsId || (id >= kFirstWrapId && id < WrapId(kRows, 0) && (id - kFirstWrapId) % 10 < kStages);
}

MaterialColors& MaterialBinding::EditColors() {
    // Asking for the colours marks them edited even if nothing changes, so Records() rewrites
    // block 11 from the object and empty() turns false.
    if (!colors_) colors_ = std::make_unique<MaterialColors>();
    colorsEdited_ = true;
    return *colors_;
}

TextureWrap* MaterialBinding::wrap(int32_t row, int32_t stage) const {
    if (row < 0 || row >= kRows || stage < 0 || stage >= kStages) return nullptr;
    return wraps_[size_t(row)][size_t(stage)].get();
}

TextureWrap* MaterialBinding::EditWrap(int32_t row, int32_t stage, const Vec3& ownerSize) {
    if (row < 0 || row >= kRows || stage < 0 || stage >= kStages) return nullptr;
    auto& w = wraps_[size_t(row)][size_t(stage)];
    if (!w) w = std::make_unique<TextureWrap>(ownerSize);
    // The edit flags are row-major: row 2, stage 1 is flag 2 x 4 + 1 = 9.
    wrapEdited_[size_t(row * kStages + stage)] = true;
    return w.get();
}

void MaterialBinding::DeleteWrap(int32_t row, int32_t stage) {
    if (row < 0 || row >= kRows || stage < 0 || stage >= kStages) return;
    wraps_[size_t(row)][size_t(stage)].reset();
    wrapEdited_[size_t(row * kStages + stage)] = false;
    if (!stored_.Get(WrapId(row, stage))) return;
    // The store is rebuilt from every block but this wrap's, so the others keep their read order
    // and are still saved as read.
    persist::BlockStore kept;
    for (const persist::BlockStore::Block& block : stored_.Blocks())
        if (block.id != WrapId(row, stage)) kept.Put(block.id, block.bytes);
    stored_ = std::move(kept);
}

void MaterialBinding::LoadBlock(int32_t id, std::span<const uint8_t> bytes) {
    // The raw bytes are kept before parsing, so a block that fails to parse is still saved
    // unchanged; the early return on a known id makes the first copy win.
    if (!IsBindingBlock(id) || stored_.Get(id)) return;
    stored_.Put(id, bytes);
    if (id == kColorsId) {
        auto colors = std::make_unique<MaterialColors>();
        if (colors->Deserialize(bytes)) colors_ = std::move(colors);
        return;
    }
    // Worked example: id 213 gives row 11, stage 3.
    const int32_t row = (id - kFirstWrapId) / 10, stage = (id - kFirstWrapId) % 10;
    auto w = std::make_unique<TextureWrap>();
    if (w->Deserialize(bytes)) wraps_[size_t(row)][size_t(stage)] = std::move(w);
}

persist::BlockStore MaterialBinding::Records() const {
    // Starting from the read blocks keeps the blocks that were never parsed or edited; only edited
    // objects are serialized over them.
    persist::BlockStore store = stored_;
    if (colors_ && colorsEdited_) store.Put(kColorsId, colors_->Serialize());
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t stage = 0; stage < kStages; ++stage) {
            const TextureWrap* w = wrap(row, stage);
            if (w && wrapEdited_[size_t(row * kStages + stage)]) store.Put(WrapId(row, stage), w->Serialize());
        }
    }
    return store;
}

bool MaterialBinding::empty() const {
    // Any read block makes the binding non-empty, even one that failed to parse.
    if (stored_.size() > 0 || (colors_ && colorsEdited_)) return false;
    for (int32_t row = 0; row < kRows; ++row)
        for (int32_t stage = 0; stage < kStages; ++stage)
            if (wrap(row, stage) && wrapEdited_[size_t(row * kStages + stage)]) return false;
    return true;
}

void MaterialBinding::ApplyWraps(gfx::Device& device, int32_t row, double seconds, TextureWrap* sharedDefault,
                                 double aquariumSpeed) const {
    // Only stages 0 and 1 are programmed, though a row holds wraps for four stages.
    for (int32_t stage = 0; stage < 2; ++stage) {
        TextureWrap* w = wrap(row, stage);
        // When sharedDefault is null, a wrap flagged as the shared default leaves its stage
        // unprogrammed.
        if (w && w->isSharedDefault()) w = sharedDefault;
        if (w) w->Apply(device, uint32_t(stage), seconds, aquariumSpeed);
    }
}

}  // namespace orv::scene
