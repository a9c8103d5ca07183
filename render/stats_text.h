// render/stats_text.h
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/text_font.h"

namespace orv::render {

// The editor's statistics line: "FPS: %.1f     Mem Free: %.2f Mb" with the frame rate and the
// available texture memory in millions of bytes.
std::string EditorStatsLine(double framesPerSecond, uint64_t availableTextureMem);
// The saver's frame-rate line: "FPS: %.0f" with the measured frame rate.
std::string SaverStatsLine(double framesPerSecond);

// Draws EditorStatsLine at (10, 30) in opaque black, then at (11, 31) in black and again in
// 0xFFFFDD00.
void DrawEditorStats(gfx::TextFont& font, double framesPerSecond, uint64_t availableTextureMem);
// Draws SaverStatsLine at (11, 21) in black, then at (10, 20) in white.
void DrawSaverStats(gfx::TextFont& font, double framesPerSecond);
// Draws a saver's overlay line at (10, 15) in black, then at (11, 16) in white.
void DrawSaverOverlay(gfx::TextFont& font, const std::string& line);
// Draws "REC" at (4, 4) in 0xFFFF0000, shown while edits record keys.
void DrawRecording(gfx::TextFont& font);

}  // namespace orv::render
