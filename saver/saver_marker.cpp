// saver/saver_marker.cpp
#include "saver/saver_marker.h"

#include <cstring>
#include <string>

#include "platform/little_endian.h"

// The marker itself: an allocated section of its own, so the builder finds it through the
// section headers and the program reads it from its mapped image. Building a saver rewrites it.
extern "C" {
// The bytes live in their own section named .orvmark; `used` stops the compiler from dropping them
// and extern "C" keeps the symbol name unmangled.
__attribute__((section(".orvmark"), used, aligned(4))) const char orv_saver_marker[4] = {'r', 'o', 'g', '\0'};
}

namespace orv::saver {
namespace {

uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The low 32 bits come first, matching the little-endian ELF fields read below.
uint64_t LoadU64(const uint8_t* p) {
    return uint64_t(platform::LoadU32(p)) | uint64_t(platform::LoadU32(p + 4)) << 32;
}

// These are the ELF values for an allocated section flag, a PROGBITS section type and the size of
// a 64-bit section header.
constexpr uint64_t kShfAlloc = 0x2;
constexpr uint32_t kShtProgbits = 1;
constexpr size_t kSectionHeaderSize = 64;

}  // namespace

// The copy is one static buffer, so each call refills it and every view returned points to the
// same bytes.
std::string_view MarkerInMemory() {
    // Read through a volatile pointer: the compiler must not fold the bytes it was given.
    static char copy[4];
    const volatile char* marker = orv_saver_marker;
    for (int i = 0; i < 3; ++i) copy[i] = marker[i];
    return std::string_view(copy, 3);
}

bool RunsFromSaverFile() { return MarkerInMemory() == kSaverMarker; }

// Returns the file offset of the marker section's contents; byte 4 = 2 means a 64-bit file, and
// byte 5 = 1 means little-endian.
Result<uint64_t> FindMarkerSection(std::span<const uint8_t> image) {
    const uint8_t* p = image.data();
    if (image.size() < 64 || std::memcmp(p, "\x7f" "ELF", 4) != 0) return Error{"not an ELF program file"};
    if (p[4] != 2 || p[5] != 1) return Error{"not a 64-bit little-endian ELF program file"};
    // These are the ELF64 header fields for the section-header offset, entry size, count and
    // name-table index.
    const uint64_t shoff = LoadU64(p + 0x28);
    const uint16_t shentsize = LoadU16(p + 0x3a), shnum = LoadU16(p + 0x3c), shstrndx = LoadU16(p + 0x3e);
    // The bounds are written as subtractions, so shoff is checked against the size before size -
    // shoff is formed and nothing can wrap.
    if (shentsize != kSectionHeaderSize || shnum == 0 || shstrndx >= shnum || shoff > image.size() ||
        uint64_t(shnum) * kSectionHeaderSize > image.size() - shoff)
        return Error{"its section headers are missing or damaged"};
    // The header of the section-name string table; its offset is at 0x18 and its size at 0x20, as
    // in every section header.
    const uint8_t* names = p + shoff + uint64_t(shstrndx) * kSectionHeaderSize;
    const uint64_t namesAt = LoadU64(names + 0x18), namesSize = LoadU64(names + 0x20);
    if (namesAt > image.size() || namesSize > image.size() - namesAt) return Error{"its section names are damaged"};
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = p + shoff + uint64_t(i) * kSectionHeaderSize;
        const uint32_t nameAt = platform::LoadU32(sh);
        if (nameAt >= namesSize) continue;
        const char* name = reinterpret_cast<const char*>(p + namesAt + nameAt);
        // strnlen stops at the end of the name table, so a name without a closing NUL cannot be
        // read past it.
        if (std::string_view(name, strnlen(name, size_t(namesSize - nameAt))) != kMarkerSection) continue;
        const uint64_t at = LoadU64(sh + 0x18), size = LoadU64(sh + 0x20);
        // The first section with the marker name decides: a wrong type, missing alloc flag, under
        // 4 bytes or lying outside the file is an error, not a reason to search further.
        if (platform::LoadU32(sh + 4) != kShtProgbits || !(LoadU64(sh + 8) & kShfAlloc) || size < 4 ||
            at > image.size() || size > image.size() - at)
            return Error{"its " + std::string(kMarkerSection) + " section is not a 4-byte allocated section"};
        return at;
    }
    return Error{"it has no " + std::string(kMarkerSection) + " section"};
}

// An ELF marker section is tried first; any failure there falls back to an image starting with
// "MZ", read at kStubMarkerOffset, and an empty string means neither was found.
std::string MarkerOfImage(std::span<const uint8_t> image) {
    if (auto at = FindMarkerSection(image); at.ok()) return std::string(reinterpret_cast<const char*>(&image[*at]), 3);
    if (image.size() >= kStubMarkerOffset + 3 && image[0] == 'M' && image[1] == 'Z')
        return std::string(reinterpret_cast<const char*>(&image[kStubMarkerOffset]), 3);
    return {};
}

}  // namespace orv::saver
