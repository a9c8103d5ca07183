// scene/record_bytes.h
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/little_endian.h"
#include "scene/math.h"

namespace orv::scene {

// Fixed-layout fields of the stored records. Callers check the block sizes first.

inline void StoreVec3(uint8_t* p, const Vec3& v) {
    platform::StoreF32(p, v.x);
    platform::StoreF32(p + 4, v.y);
    platform::StoreF32(p + 8, v.z);
}
inline Vec3 LoadVec3(const uint8_t* p) {
    return {platform::LoadF32(p), platform::LoadF32(p + 4), platform::LoadF32(p + 8)};
}

// Copies `text` into a zero-filled field of `size` bytes, cut so that a NUL always ends it.
inline void StoreFixedString(uint8_t* p, size_t size, std::string_view text) {
    std::memset(p, 0, size);
    std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}
// The text of a fixed field up to its first NUL. The last byte always reads as a NUL, as
// StoreFixedString writes it, so a field without one loads the text its next save writes.
inline std::string LoadFixedString(std::span<const uint8_t> field) {
    size_t n = 0;
    while (n + 1 < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}
// The text of a block that holds one string of any length: up to its first NUL or its end.
inline std::string LoadBlockString(std::span<const uint8_t> block) {
    size_t n = 0;
    while (n < block.size() && block[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(block.data()), n);
}

}  // namespace orv::scene
