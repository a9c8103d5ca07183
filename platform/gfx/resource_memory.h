// platform/gfx/resource_memory.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/device.h"

namespace orv::gfx {

// Number of mip levels for a request of `levels` (0 = the whole chain down to 1x1).
uint32_t MipLevelCount(uint32_t width, uint32_t height, uint32_t levels);

// Checks a texture request against the formats, usages and limits the device supports.
Status CheckTextureRequest(uint32_t width, uint32_t height, uint32_t usage, Format format, const DeviceCaps& caps);

// The bytes of every mip level of one texture face, in the texture's own memory layout.
class LevelMemory {
public:
    LevelMemory(Format format, uint32_t width, uint32_t height, uint32_t levels);
    Format GetFormat() const { return format_; }
    uint32_t LevelCount() const { return uint32_t(levels_.size()); }
    uint32_t Width(uint32_t level) const;
    uint32_t Height(uint32_t level) const;
    uint32_t Pitch(uint32_t level) const;
    LockedRect Lock(uint32_t level);
    bool Update(uint32_t level, std::span<const uint8_t> bytes);
    std::span<const uint8_t> Level(uint32_t level) const;
    uint64_t ByteSize() const;

private:
    Format format_;
    uint32_t width_, height_;
    std::vector<std::vector<uint8_t>> levels_;
};

// Counts a texture's bytes against its device's memory for as long as the texture lives.
class MemoryCharge {
public:
    MemoryCharge(std::shared_ptr<uint64_t> total, uint64_t bytes) : total_(std::move(total)), bytes_(bytes) {
        *total_ += bytes_;
    }
    ~MemoryCharge() { *total_ -= bytes_; }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;

private:
    std::shared_ptr<uint64_t> total_;
    uint64_t bytes_;
};

// Bytes of a vertex or index buffer with a lock window.
class BufferMemory {
public:
    explicit BufferMemory(uint32_t size) : bytes_(size) {}
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    std::span<uint8_t> Lock(uint32_t offset, uint32_t size);
    std::span<const uint8_t> Bytes() const { return bytes_; }
    // The range locked last, for uploading after Unlock.
    uint32_t LockedOffset() const { return lockOffset_; }
    uint32_t LockedSize() const { return lockSize_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t lockOffset_ = 0, lockSize_ = 0;
};

}  // namespace orv::gfx
