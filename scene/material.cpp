// scene/material.cpp
#include "scene/material.h"

#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/record_bytes.h"
#include "scene/texture_shader.h"

namespace orv::scene {
namespace {

using platform::LoadI32;
using platform::LoadU32;

// Block ids of a material record: the name at 0, then pass k's record at 100 + 2k and its kind at
// 101 + 2k, so pass 2 uses 104 and 105.
constexpr int32_t kNameId = 0;
constexpr int32_t kFirstPassId = 100;
// Each slot s of a list is stored under kFirstMaterialId + s.
constexpr int32_t kFirstMaterialId = kFirstMaterialRecord;

// The older layout: a name table of 40-byte entries from byte 44, and up to four pass records
// per slot under slot + 1000 x pass.
constexpr size_t kOldNamesOffset = 44;
constexpr size_t kOldNameEntrySize = 40;
// The name block must reach the end of the last slot's entry. Slot s's entry starts at 44 + (s -
// 1) x 40, so slot 3 starts at byte 124.
constexpr size_t kOldNameTableSize = kOldNamesOffset + (kMaterialSlots - 1) * kOldNameEntrySize;
// For example, slot 3's pass 2 is found under 3 + 1000 x 2 = 2003.
constexpr int32_t kOldPassStride = 1000;
constexpr int32_t kOldPassCount = 4;
constexpr size_t kOldPassSize = 144;
// The second texture stage of an old pass starts this many bytes after the first.
constexpr size_t kOldStageSize = 52;

std::string NameField(std::span<const uint8_t> bytes) {
    // Reads at most kMaterialNameSize bytes, so a longer block or entry cannot lengthen the name.
    return LoadFixedString(bytes.first(std::min(bytes.size(), kMaterialNameSize)));
}

TextureStage OldStage(const uint8_t* p) {
    // The newer stage layout with the old byte kept in the low byte of the second reserved word.
    uint8_t bytes[TextureStage::kRecordSize] = {};
    // Old bytes 0-3 stay at 0, bytes 4-7 move to 8, byte 8 moves to 12, and bytes 16-39 stay in
    // place. Every other byte of the new record stays zero.
    std::copy(p, p + 4, bytes);
    std::copy(p + 4, p + 8, bytes + 8);
    bytes[12] = p[8];
    std::copy(p + 16, p + 40, bytes + 16);
    return TextureStage::Load(bytes);
}

// The pass of an older pass record; null when the record is not one.
std::unique_ptr<ShaderEffect> OldPass(std::span<const uint8_t> record) {
    persist::BlockStore store;
    if (store.Deserialize(record) != persist::LoadError::None) return nullptr;
    auto main = store.Get(0);
    if (!main || main->size() < kOldPassSize) return nullptr;
    const uint8_t* p = main->data();
    const int32_t enabled = LoadI32(p + 104);
    // A disabled old pass becomes a disabled NullShader, and its other fields are ignored.
    if (enabled == 0) {
        auto pass = std::make_unique<NullShader>();
        pass->enabled = 0;
        return pass;
    }
    // The fields go through the current reader, so their enum values are checked the same way;
    // without a tests block the depth function follows zBuffer, without stage blocks the stages
    // start disabled.
    const TextureShader defaults;
    // A zero-filled main block in the current layout. Old byte 108 goes to 16, 120-131 to 124,
    // 112-115 to 144, and zBuffer and lighting come from a default shader.
    std::vector<uint8_t> head(TextureShader::kMainSize, 0);
    platform::StoreI32(&head[0], enabled);
    std::copy(p + 132, p + 144, head.begin() + 4);  // alphaBlend, srcBlend, destBlend
    platform::StoreU32(&head[16], LoadU32(p + 108));
    std::copy(p + 120, p + 132, head.begin() + 124);  // fillMode, cullMode, zWrite
    platform::StoreI32(&head[136], defaults.zBuffer);
    platform::StoreI32(&head[140], defaults.lighting);
    std::copy(p + 112, p + 116, head.begin() + 144);  // fogOff
    persist::BlockStore converted;
    converted.Put(0, head);
    auto shader = std::make_unique<TextureShader>();
    // The converted block is read as a current record. Both stages are then overwritten from the
    // old bytes at offsets 0 and 52.
    shader->Deserialize(converted.Serialize());
    shader->stages[0] = OldStage(p);
    shader->stages[1] = OldStage(p + kOldStageSize);
    // A non-empty block 1 supplies the depth-buffer setting from its first byte, replacing the
    // default.
    if (auto z = store.Get(1); z && !z->empty()) shader->zBuffer = int8_t((*z)[0]);
    return shader;
}

}  // namespace

// Truncated to one character less than kMaterialNameSize.
void Material::SetName(std::string_view name) { name_ = std::string(name.substr(0, kMaterialNameSize - 1)); }

ShaderEffect* Material::pass(int32_t position) const {
    // Any position outside 0 to passCount() - 1 gives null.
    return position >= 0 && position < passCount() ? passes_[size_t(position)].get() : nullptr;
}

ShaderEffect* Material::AddPass(int32_t kind) {
    std::unique_ptr<ShaderEffect> pass = MakeShaderEffect(kind);
    ShaderEffect* added = pass.get();
    // The pointer is taken before the move. The result is null when the kind makes no effect or
    // the material already holds kMaxPasses passes.
    return pass && AppendPass(std::move(pass)) ? added : nullptr;
}

bool Material::AppendPass(std::unique_ptr<ShaderEffect> pass) {
    if (!pass || passCount() >= kMaxPasses) return false;
    passes_.push_back(std::move(pass));
    return true;
}

bool Material::RemovePass(int32_t position) {
    if (!pass(position)) return false;
    // Later passes move down one position.
    passes_.erase(passes_.begin() + position);
    return true;
}

bool Material::ApplyPassAt(int32_t position, PassContext& context) {
    ShaderEffect* p = pass(position);
    if (!p) return false;
    p->Apply(context);
    return true;
}

std::vector<uint8_t> Material::Serialize() const {
    persist::BlockStore store;
    uint8_t name[kMaterialNameSize];
    StoreFixedString(name, kMaterialNameSize, name_);
    store.Put(kNameId, name);
    // Passes are stored at consecutive positions in list order, each as a record block followed by
    // its kind block.
    for (int32_t k = 0; k < passCount(); ++k) {
        store.Put(kFirstPassId + 2 * k, passes_[size_t(k)]->Serialize());
        uint8_t kind[4];
        platform::StoreI32(kind, int32_t(passes_[size_t(k)]->kind()));
        store.Put(kFirstPassId + 2 * k + 1, kind);
    }
    return store.Serialize();
}

bool Material::Deserialize(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;
    // A missing or short name block keeps the current name.
    if (auto name = store.Get(kNameId); name && name->size() >= kMaterialNameSize) name_ = NameField(*name);
    // Passes are cleared even when the record holds none, so the material ends up with only what
    // was stored.
    passes_.clear();
    for (int32_t k = 0; k < kMaxPasses; ++k) {
        auto kind = store.Get(kFirstPassId + 2 * k + 1);
        auto record = store.Get(kFirstPassId + 2 * k);
        // A pair missing either part, or with an unknown kind, is skipped and later passes shift
        // down: passes stored at 0 and 2 load as positions 0 and 1.
        if (!kind || kind->size() < 4 || !record) continue;
        std::unique_ptr<ShaderEffect> pass = MakeShaderEffect(LoadI32(kind->data()));
        if (!pass) continue;
        pass->Deserialize(*record);
        AppendPass(std::move(pass));
    }
    return true;
}

void Material::RemapTextures(const TextureRemap& remap) {
    for (auto& pass : passes_) {
        // Every stageRemapped flag is cleared before any pass remaps, so the flags reflect only
        // this remap.
        if (TextureShader* shader = pass->fixedFunction()) shader->stageRemapped.fill(0);
    }
    for (auto& pass : passes_) pass->RemapTextures(remap);
}

Material* MaterialList::at(int32_t slot) const {
    // Valid slots are 1 to kMaterialSlots - 1; at() never returns slot 0.
    return slot > 0 && slot < kMaterialSlots ? slots_[size_t(slot)].get() : nullptr;
}

int32_t MaterialList::count() const {
    int32_t n = 0;
    for (const auto& m : slots_) n += m ? 1 : 0;
    return n;
}

Material* MaterialList::Place(int32_t slot) {
    // Replaces any material already in the slot, and names the new one after its slot, such as
    // "Material #3".
    slots_[size_t(slot)] = std::make_unique<Material>();
    slots_[size_t(slot)]->SetName("Material #" + std::to_string(slot));
    return slots_[size_t(slot)].get();
}

Material* MaterialList::CreateMaterial() {
    // Fills the lowest free slot from 1 up; returns null when all slots are taken.
    for (int32_t slot = 1; slot < kMaterialSlots; ++slot) {
        if (!slots_[size_t(slot)]) return Place(slot);
    }
    return nullptr;
}

void MaterialList::DeleteMaterial(int32_t slot) {
    if (slot > 0 && slot < kMaterialSlots) slots_[size_t(slot)].reset();
}

void MaterialList::Clear() {
    for (auto& m : slots_) m.reset();
}

std::vector<uint8_t> MaterialList::Serialize() const {
    persist::BlockStore store;
    for (int32_t slot = 1; slot < kMaterialSlots; ++slot) {
        if (slots_[size_t(slot)]) store.Put(kFirstMaterialId + slot, slots_[size_t(slot)]->Serialize());
    }
    return store.Serialize();
}

std::vector<int32_t> MaterialList::Deserialize(std::span<const uint8_t> bytes, bool merge) {
    persist::BlockStore store;
    std::vector<int32_t> filled;
    if (store.Deserialize(bytes) != persist::LoadError::None) return filled;
    for (int32_t s = 1; s < kMaterialSlots; ++s) {
        auto record = store.Get(kFirstMaterialId + s);
        if (!record) continue;
        // When merging, each stored material goes into the lowest free slot and current materials
        // are kept. Otherwise each goes back to its own slot, replacing what was there. A merge
        // stops loading once no slot is free.
        Material* material = merge ? CreateMaterial() : Place(s);
        if (!material) break;
        material->Deserialize(*record);
        // The material's slot is found by search, so filled lists slots in the order they were
        // filled: merging stored slots 1 and 2 into a list with slot 1 taken fills 2 and 3.
        for (int32_t at = 1; at < kMaterialSlots; ++at) {
            if (slots_[size_t(at)].get() == material) filled.push_back(at);
        }
    }
    return filled;
}

std::vector<int32_t> MaterialList::ImportOlder(std::span<const uint8_t> bytes) {
    // The list is emptied first, so a failed import leaves it empty.
    Clear();
    persist::BlockStore store;
    std::vector<int32_t> filled;
    if (store.Deserialize(bytes) != persist::LoadError::None) return filled;
    auto names = store.Get(0);
    if (!names || names->size() < kOldNameTableSize) return filled;
    for (int32_t s = 1; s < kMaterialSlots; ++s) {
        auto entry = names->subspan(kOldNamesOffset + size_t(s - 1) * kOldNameEntrySize, kOldNameEntrySize);
        // An entry whose first byte is zero marks an empty slot.
        if (entry[0] == 0) continue;
        Material* material = Place(s);
        material->SetName(NameField(entry));
        filled.push_back(s);
        TextureShader* first = nullptr;
        for (int32_t k = 0; k < kOldPassCount; ++k) {
            // Missing or unconvertible pass records are skipped.
            auto record = store.Get(s + kOldPassStride * k);
            if (!record) continue;
            std::unique_ptr<ShaderEffect> pass = OldPass(*record);
            if (!pass) continue;
            auto* shader = dynamic_cast<TextureShader*>(pass.get());
            if (k == 0) {
                first = shader;
            } else if (first && shader) {
                shader->zWrite = first->zWrite;
                shader->zBuffer = first->zBuffer;
            }
            material->AppendPass(std::move(pass));
        }
    }
    return filled;
}

void MaterialList::RemapTextures(const TextureRemap& remap, std::span<const int32_t> slots) {
    for (int32_t slot : slots) {
        // Slots out of range or without a material are skipped.
        if (Material* material = at(slot)) material->RemapTextures(remap);
    }
}

}  // namespace orv::scene
