// render/stats_text.cpp
#include "render/stats_text.h"

#include <cstdio>

namespace orv::render {

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kEditorText = 0xFFFFDD00;
constexpr uint32_t kRecordingText = 0xFFFF0000;

}  // namespace

std::string EditorStatsLine(double framesPerSecond, uint64_t availableTextureMem) {
    char text[128];
    // Bytes are scaled by 1e-6, so 268435456 shows as "268.44 Mb"; snprintf cuts the text to the
    // buffer rather than overrunning it.
    std::snprintf(text, sizeof(text), "FPS: %.1f     Mem Free: %.2f Mb", framesPerSecond,
                  double(availableTextureMem) * 1e-6);
    return text;
}

std::string SaverStatsLine(double framesPerSecond) {
    char text[64];
    // %.0f rounds: 59.6 shows as "FPS: 60".
    std::snprintf(text, sizeof(text), "FPS: %.0f", framesPerSecond);
    return text;
}

void DrawEditorStats(gfx::TextFont& font, double framesPerSecond, uint64_t availableTextureMem) {
    const std::string line = EditorStatsLine(framesPerSecond, availableTextureMem);
    // The second black copy sits where the coloured text then covers it, leaving the first one as
    // a shadow up and to the left.
    font.DrawString(10, 30, kBlack, line);
    font.DrawString(11, 31, kBlack, line);
    font.DrawString(11, 31, kEditorText, line);
}

void DrawSaverStats(gfx::TextFont& font, double framesPerSecond) {
    const std::string line = SaverStatsLine(framesPerSecond);
    // A black shadow one pixel down and right, then white on top.
    font.DrawString(11, 21, kBlack, line);
    font.DrawString(10, 20, kWhite, line);
}

void DrawSaverOverlay(gfx::TextFont& font, const std::string& line) {
    // Here black goes first at the upper-left and white one pixel down and right, so the shadow
    // falls up and to the left.
    font.DrawString(10, 15, kBlack, line);
    font.DrawString(11, 16, kWhite, line);
}

void DrawRecording(gfx::TextFont& font) { font.DrawString(4, 4, kRecordingText, "REC"); }

}  // namespace orv::render
