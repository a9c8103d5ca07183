// platform/gfx/resource_memory.cpp
#include "platform/gfx/resource_memory.h"

#include <algorithm>
#include <cstring>

namespace orv::gfx {

// Counts the halvings of the larger side plus one: 5 x 3 gives 5, 2, 1, so 3 levels; a request of
// 0 means the full chain, and larger requests are cut to it.
uint32_t MipLevelCount(uint32_t width, uint32_t height, uint32_t levels) {
    uint32_t full = 1;
    for (uint32_t s = std::max(width, height); s > 1; s /= 2) ++full;
    return levels == 0 ? full : std::min(levels, full);
}

Status CheckTextureRequest(uint32_t width, uint32_t height, uint32_t usage, Format format, const DeviceCaps& caps) {
    if (width == 0 || height == 0) return Error{"a texture needs a width and height above 0"};
    if (width > caps.maxTextureWidth || height > caps.maxTextureHeight)
        return Error{"the texture is larger than the device allows (" + std::to_string(caps.maxTextureWidth) + ")"};
    if (!IsColorTextureFormat(format)) return Error{"the texture format " + std::to_string(uint32_t(format)) + " is not supported"};
    if (usage & Usage::RenderTarget) {
        if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8 && format != Format::R5G6B5)
            return Error{"render-target textures must be A8R8G8B8, X8R8G8B8 or R5G6B5"};
    }
    // This is checked after the format checks, so an unsupported format is reported first.
    if (usage & Usage::DepthStencil) return Error{"a depth surface is not a texture"};
    return Status::Ok();
}

// Each level is zero-filled and sized pitch times RowCount for its height.
LevelMemory::LevelMemory(Format format, uint32_t width, uint32_t height, uint32_t levels)
    : format_(format), width_(width), height_(height) {
    levels_.resize(levels);
    for (uint32_t l = 0; l < levels; ++l) levels_[l].assign(size_t(Pitch(l)) * RowCount(format_, Height(l)), 0);
}

// Levels of 32 and above return 1 directly, since shifting a 32-bit value by 32 or more is
// undefined.
uint32_t LevelMemory::Width(uint32_t level) const { return level < 32 ? std::max(1u, width_ >> level) : 1; }
uint32_t LevelMemory::Height(uint32_t level) const { return level < 32 ? std::max(1u, height_ >> level) : 1; }
uint32_t LevelMemory::Pitch(uint32_t level) const { return RowPitch(format_, Width(level)); }

LockedRect LevelMemory::Lock(uint32_t level) {
    if (level >= levels_.size()) return {};
    return {levels_[level].data(), Pitch(level)};
}

bool LevelMemory::Update(uint32_t level, std::span<const uint8_t> bytes) {
    // The update must supply exactly the level's byte count, pitch padding included.
    if (level >= levels_.size() || bytes.size() != levels_[level].size()) return false;
    std::memcpy(levels_[level].data(), bytes.data(), bytes.size());
    return true;
}

std::span<const uint8_t> LevelMemory::Level(uint32_t level) const {
    if (level >= levels_.size()) return {};
    return levels_[level];
}

uint64_t LevelMemory::ByteSize() const {
    uint64_t total = 0;
    for (const auto& l : levels_) total += l.size();
    return total;
}

std::span<uint8_t> BufferMemory::Lock(uint32_t offset, uint32_t size) {
    // Offset 0 with size 0 locks the whole buffer.
    if (offset == 0 && size == 0) size = Size();
    // The sum is taken in 64 bits so offset 0xFFFFFFFF plus size 2 cannot wrap around and pass the
    // check.
    if (uint64_t(offset) + size > bytes_.size()) return {};
    // The range is remembered only when the lock succeeds.
    lockOffset_ = offset;
    lockSize_ = size;
    return std::span<uint8_t>(bytes_).subspan(offset, size);
}

}  // namespace orv::gfx
