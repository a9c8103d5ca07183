// platform/gfx/gl_shaders.h
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace orv::gfx {

// Layout of the uniform array U[] that every generated program reads (vec4 indices).
namespace UniformSlot {
constexpr int WorldView = 0;       // 4 rows
constexpr int Projection = 4;      // 4 rows
constexpr int NormalMatrix = 8;    // 4 rows
constexpr int World = 12;          // 4 rows
constexpr int TextureMatrix = 16;  // 4 x 4 rows
constexpr int MatDiffuse = 32;
constexpr int MatAmbient = 33;
constexpr int MatSpecular = 34;
constexpr int MatEmissive = 35;
constexpr int MatPower = 36;       // x: power (0 = no specular)
constexpr int GlobalAmbient = 37;
constexpr int Lights = 38;         // 7 per light: diffuse, specular, ambient, position+range,
constexpr int LightStride = 7;     // direction+falloff, attenuation, spot cosines
constexpr int Fog = Lights + 9 * LightStride;  // start, end, density, 1/(end-start) or 0
constexpr int FogColor = Fog + 1;
constexpr int TFactor = Fog + 2;
constexpr int Pixel = Fog + 3;     // x,y: NDC size of one pixel; z: alpha reference 0..255
constexpr int ViewportRect = Fog + 4;  // x, y, width, height of the viewport in pixels
constexpr int ClipPlanes = Fog + 5;    // 4 world-space planes
constexpr int Count = ClipPlanes + 4;
}  // namespace UniformSlot

// Everything that changes the generated GLSL. Plain bytes: compared and hashed as memory.
struct PipelineKey {
    struct Stage {
        uint8_t colorOp, alphaOp, colorArg1, colorArg2, alphaArg1, alphaArg2;
        uint8_t texture;     // 0 none (reads white), 1 2D, 2 cube
        uint8_t coordSet;    // vertex coordinate set
        uint8_t coordGen;    // TEXCOORDINDEX mode >> 16
        uint8_t ttfCount;    // texture transform count (0 = no transform)
        uint8_t projected;
        uint8_t setComponents;  // components of the vertex set (0 when absent)
    };
    uint32_t fvf;      // vertex layout when `program` is 0
    uint32_t program;  // vertex program handle, 0 for the fixed pipeline
    uint8_t lighting, specular, normalize, localViewer, colorVertex;
    uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
    uint8_t lightTypes[9];  // 0 off, else LightType
    uint8_t fogEnable, fogTable, fogVertex, rangeFog;
    uint8_t alphaTest, alphaFunc;
    uint8_t clipMask;
    uint8_t stageCount;
    Stage stages[4];

    PipelineKey() { std::memset(this, 0, sizeof(*this)); }
    bool operator==(const PipelineKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

struct PipelineKeyHash {
    size_t operator()(const PipelineKey& k) const {
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(k); ++i) h = (h ^ p[i]) * 1099511628211ull;
        return size_t(h);
    }
};

// GLSL 3.30 sources for one pipeline. `programText` is the vertex program's statements when
// key.program is set; `declaredRegs` marks its declared inputs v0..v15. With `tableFog` the
// program's fog is taken from its eye depth (oPos.w), otherwise from oFog.x.
std::string FixedVertexShader(const PipelineKey& key);
std::string ProgramVertexShader(const std::string& programText, uint32_t declaredRegs, bool tableFog);
std::string FragmentShader(const PipelineKey& key);

}  // namespace orv::gfx
