// saver/saver_marker.h
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace orv::saver {

// The three marker bytes: a normal program carries "rog", a built saver "SCR".
inline constexpr std::string_view kProgramMarker = "rog";
inline constexpr std::string_view kSaverMarker = "SCR";
// The ELF section that holds the marker in our program files.
inline constexpr std::string_view kMarkerSection = ".orvmark";
// Where the older platform's program files hold the marker (inside the DOS stub).
inline constexpr size_t kStubMarkerOffset = 84;

// The marker bytes of the running program, read from its own memory.
std::string_view MarkerInMemory();
// True when the running program is a built saver.
bool RunsFromSaverFile();

// The file offset of the marker section's bytes in a 64-bit little-endian ELF image, found
// through the section headers; the error says what is missing.
Result<uint64_t> FindMarkerSection(std::span<const uint8_t> image);

// The marker of a program image: the ELF section's bytes, or bytes 84..86 of a file from the
// older platform ("MZ"); empty when it has neither.
std::string MarkerOfImage(std::span<const uint8_t> image);

}  // namespace orv::saver
