// platform/glyphs/text_mesh.h
#pragma once

#include <cstdint>
#include <string>

#include "platform/mesh/mesh.h"
#include "platform/result.h"

namespace orv::glyphs {

// Curves are flattened into at most this many segments each.
inline constexpr int32_t kMaxCurveSegments = 64;

// What a line of 3D text is made from.
struct TextMeshOptions {
    std::string text;  // Windows-1252 bytes; a NUL ends it
    std::string fontName = "Webdings";
    int32_t weight = 400;  // 100..900; 0 regular
    bool italic = false;
    float deviation = 0.01f;  // largest distance of a flattened curve from the outline, in ems
    float extrusion = 0.5f;   // depth in ems
};

// The mesh of a line of text and the font file it was made from.
struct TextMesh {
    mesh::Mesh mesh;
    std::string fontFile;
};

// The deviation and extrusion a mesh is made with: a deviation that is not above 0 or not finite
// becomes 0.01; an extrusion below 0 or not finite becomes 0.
float UsableDeviation(float deviation);
float UsableExtrusion(float extrusion);

// The Unicode character of a Windows-1252 byte; 0 for the five bytes the code page leaves out.
char32_t Windows1252ToUnicode(uint8_t byte);

// Extruded 3D text: the unhinted outlines of the font fontconfig finds for the options, curves
// flattened to the deviation, both caps filled (holes kept) and the sides joining them. One em is
// one unit; the baseline lies on y = 0 and the pen starts at x = 0, moving by advance widths;
// the text spans z from -extrusion (the front cap, facing -z, where it reads left to right) to 0.
// Vertices are position and normal, the faces one subset, front faces wound clockwise. An error
// when no font is found or the text gives no faces (empty or only spaces).
Result<TextMesh> CreateTextMesh(const TextMeshOptions& options);

}  // namespace orv::glyphs
