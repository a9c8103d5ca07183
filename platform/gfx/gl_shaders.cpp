// platform/gfx/gl_shaders.cpp
// GLSL generated from the device state: the fixed-function vertex pipeline (transform, lighting,
// texture coordinates, fog), the wrapper of vertex programs, and the texture-stage combiner.
#include "platform/gfx/gl_shaders.h"

#include <string>

namespace orv::gfx {

namespace {

using std::to_string;

// Every generated stage declares the same array U. GLSL's mat4 constructor takes each vec4 as a
// column, so Rows(i) * v is U[i] * v.x + U[i+1] * v.y + U[i+2] * v.z + U[i+3] * v.w.
std::string Header() {
    return "#version 330 core\n"
           "uniform vec4 U[" + to_string(UniformSlot::Count) + "];\n"
           "mat4 Rows(int i) { return mat4(U[i], U[i + 1], U[i + 2], U[i + 3]); }\n";
}

// Mode 3 is linear: (f.y - d) * f.w, or a step at f.x when f.w is zero. For example, f.y = 100,
// f.w = 0.02 and d = 60 give 0.8. Mode 1 is exp(-f.z * d), and every other mode uses the squared
// exponent. The result is clamped to 0..1.
std::string FogFunction() {
    const std::string f = to_string(UniformSlot::Fog);
    return "float FogFactor(float d, int mode) {\n"
           "  vec4 f = U[" + f + "];\n"
           "  float r;\n"
           "  if (mode == 3) r = f.w != 0.0 ? (f.y - d) * f.w : (d < f.x ? 1.0 : 0.0);\n"
           "  else if (mode == 1) r = exp(-f.z * d);\n"
           "  else r = exp(-(f.z * d) * (f.z * d));\n"
           "  return clamp(r, 0.0, 1.0);\n"
           "}\n";
}

// Converts a clip-space position of the device (depth 0..w, y up, pixel centres on integers)
// to GL's, drawing top row first into the framebuffer's first memory row.
std::string ClipToGl(const std::string& clip) {
    // Adding px * w shifts by px after the perspective divide, y is negated, and 2z - w maps depth
    // 0..w to GL's -w..w. For example, z = 0 lands on the near plane at -w.
    const std::string px = "U[" + to_string(UniformSlot::Pixel) + "]";
    return "  gl_Position = vec4(" + clip + ".x + " + px + ".x * " + clip + ".w, -" + clip + ".y + " + px + ".y * " +
           clip + ".w, 2.0 * " + clip + ".z - " + clip + ".w, " + clip + ".w);\n";
}

// Vertex colours replace a material colour only when colorVertex is set and the vertex actually
// carries that colour; otherwise the uniform fallback is used.
std::string MaterialExpr(uint8_t source, const PipelineKey& key, const FvfLayout& layout, const char* fallback) {
    if (key.colorVertex) {
        if (source == uint8_t(MaterialSource::Color1) && layout.diffuse >= 0) return "aDiffuse";
        if (source == uint8_t(MaterialSource::Color2) && layout.specular >= 0) return "aSpecular";
    }
    return fallback;
}

std::string Slot(int s) { return "U[" + to_string(s) + "]"; }

}  // namespace

// Attribute locations are fixed: 0 is position, 1 normal, 2 diffuse, 3 specular, and 4 onward the
// texture coordinate sets.
std::string FixedVertexShader(const PipelineKey& key) {
    const FvfLayout layout = DecodeFvf(key.fvf);
    std::string s = Header() + FogFunction();
    s += "layout(location = 0) in vec4 aPos;\n";
    if (layout.normal >= 0) s += "layout(location = 1) in vec3 aNormal;\n";
    if (layout.diffuse >= 0) s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (layout.specular >= 0) s += "layout(location = 3) in vec4 aSpecular;\n";
    for (int i = 0; i < layout.texCount; ++i)
        s += "layout(location = " + to_string(4 + i) + ") in vec4 aTex" + to_string(i) + ";\n";
    // The outputs are always the same set, so any vertex shader here links with FragmentShader's
    // inputs.
    s += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout vec4 vTex0, vTex1, vTex2, vTex3;\nout float vFog;\n";
    // A non-zero clipMask redeclares gl_ClipDistance with four entries.
    if (key.clipMask) s += "out float gl_ClipDistance[4];\n";
    s += "void main() {\n";
    s += "  vec4 inDiffuse = " + std::string(layout.diffuse >= 0 ? "aDiffuse" : "vec4(1.0)") + ";\n";
    s += "  vec4 inSpecular = " + std::string(layout.specular >= 0 ? "aSpecular" : "vec4(0.0)") + ";\n";
    s += "  vec4 posView = vec4(0.0, 0.0, 0.0, 1.0);\n  vec3 nView = vec3(0.0);\n  float eyeW = 1.0;\n";
    // Pre-transformed positions are in pixels, and aPos.w is taken as reciprocal w. For example,
    // with a viewport rect of (0, 0, 640, 480), x = 319.5 gives ((319.5 + 0.5) / 640) * 2 - 1 = 0.
    // Scaling by eyeW undoes GL's divide.
    if (layout.transformed) {
        const std::string vp = Slot(UniformSlot::ViewportRect);
        s += "  eyeW = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n";
        s += "  vec2 ndc = ((aPos.xy + 0.5 - " + vp + ".xy) / " + vp + ".zw) * 2.0 - 1.0;\n";
        s += "  gl_Position = vec4(ndc * eyeW, (aPos.z * 2.0 - 1.0) * eyeW, eyeW);\n";
        s += "  posView = vec4(aPos.xy, eyeW, 1.0);\n";
    } else {
        s += "  posView = Rows(" + to_string(UniformSlot::WorldView) + ") * vec4(aPos.xyz, 1.0);\n";
        s += "  vec4 clip = Rows(" + to_string(UniformSlot::Projection) + ") * posView;\n";
        s += ClipToGl("clip");
        // View-space z serves as the fog distance below.
        s += "  eyeW = posView.z;\n";
        if (layout.normal >= 0) {
            s += "  nView = (Rows(" + to_string(UniformSlot::NormalMatrix) + ") * vec4(aNormal, 0.0)).xyz;\n";
            // The length check keeps a zero normal from producing NaNs.
            if (key.normalize) s += "  if (dot(nView, nView) > 0.0) nView = normalize(nView);\n";
        }
        if (key.clipMask) {
            // Planes are tested in world space. Disabled planes are given 1.0, so they never clip.
            s += "  vec4 posWorld = Rows(" + to_string(UniformSlot::World) + ") * vec4(aPos.xyz, 1.0);\n";
            for (int i = 0; i < 4; ++i)
                if (key.clipMask & (1 << i))
                    s += "  gl_ClipDistance[" + to_string(i) + "] = dot(" + Slot(UniformSlot::ClipPlanes + i) + ", posWorld);\n";
                else
                    s += "  gl_ClipDistance[" + to_string(i) + "] = 1.0;\n";
        }
    }
    // Lighting applies only to untransformed vertices; other vertices pass their colours through.
    if (key.lighting && !layout.transformed) {
        s += "  vec4 md = " + MaterialExpr(key.diffuseSource, key, layout, ("U[" + to_string(UniformSlot::MatDiffuse) + "]").c_str()) + ";\n";
        s += "  vec4 ma = " + MaterialExpr(key.ambientSource, key, layout, ("U[" + to_string(UniformSlot::MatAmbient) + "]").c_str()) + ";\n";
        s += "  vec4 ms = " + MaterialExpr(key.specularSource, key, layout, ("U[" + to_string(UniformSlot::MatSpecular) + "]").c_str()) + ";\n";
        s += "  vec4 me = " + MaterialExpr(key.emissiveSource, key, layout, ("U[" + to_string(UniformSlot::MatEmissive) + "]").c_str()) + ";\n";
        s += "  float power = " + Slot(UniformSlot::MatPower) + ".x;\n";
        s += "  vec3 sumD = vec3(0.0), sumA = vec3(0.0), sumS = vec3(0.0);\n";
        s += std::string("  vec3 V = ") + (key.localViewer ? "normalize(-posView.xyz)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
        // Up to nine lights, and a type of 0 emits no code at all. Each light owns LightStride
        // slots from b: colours at b, b+1 and b+2, position and range at b+3, direction at b+4,
        // attenuation at b+5 and spot factors at b+6.
        for (int i = 0; i < 9; ++i) {
            const int type = key.lightTypes[i];
            if (!type) continue;
            const int b = UniformSlot::Lights + i * UniformSlot::LightStride;
            s += "  {\n    vec3 L; float att = 1.0;\n";
            if (type == int(LightType::Directional)) {
                s += "    L = -" + Slot(b + 4) + ".xyz;\n";
            } else {
                s += "    vec3 toLight = " + Slot(b + 3) + ".xyz - posView.xyz;\n";
                s += "    float d = length(toLight);\n";
                s += "    L = d > 0.0 ? toLight / d : vec3(0.0);\n";
                // att = 1 / (a0 + a1*d + a2*d²), and 0 beyond the range in b+3.w. For example, (1,
                // 0.5, 0) at d = 2 gives 0.5.
                s += "    float denom = dot(" + Slot(b + 5) + ".xyz, vec3(1.0, d, d * d));\n";
                s += "    att = d <= " + Slot(b + 3) + ".w ? (denom > 0.0 ? 1.0 / denom : 1.0) : 0.0;\n";
                if (type == int(LightType::Spot)) {
                    s += "    float rho = dot(-L, " + Slot(b + 4) + ".xyz);\n";
                    s += "    vec4 sp = " + Slot(b + 6) + ";\n";
                    // Fully lit above sp.x and dark at or below sp.y. In between, the ratio is
                    // raised to b+4.w: sp.x = 0.9, sp.y = 0.7, rho = 0.8 with exponent 1 gives
                    // 0.5.
                    s += "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : pow(max((rho - sp.y) / max(sp.x - sp.y, 1e-6), 1e-6), " + Slot(b + 4) + ".w));\n";
                    s += "    att *= spot;\n";
                }
            }
            s += "    float nl = max(dot(nView, L), 0.0);\n";
            s += "    sumA += att * " + Slot(b + 2) + ".rgb;\n";
            s += "    sumD += att * nl * " + Slot(b) + ".rgb;\n";
            // Half-vector specular, added only on surfaces facing the light and when power is
            // positive.
            if (key.specular) {
                s += "    if (nl > 0.0 && power > 0.0) {\n";
                s += "      vec3 H = normalize(L + V);\n";
                s += "      sumS += att * pow(max(dot(nView, H), 1e-6), power) * " + Slot(b + 1) + ".rgb;\n    }\n";
            }
            s += "  }\n";
        }
        // Emissive plus ambient times (global ambient + light ambient) plus diffuse times the lit
        // sum. Alpha comes from the diffuse material.
        s += "  vDiffuse = clamp(vec4(me.rgb + ma.rgb * (" + Slot(UniformSlot::GlobalAmbient) + ".rgb + sumA) + md.rgb * sumD, md.a), 0.0, 1.0);\n";
        s += "  vSpecular = clamp(vec4(ms.rgb * sumS, ms.a), 0.0, 1.0);\n";
    } else {
        s += "  vDiffuse = inDiffuse;\n  vSpecular = inSpecular;\n";
    }
    // All four coordinate outputs are always written; stages past stageCount get (0, 0, 0, 1).
    for (int st = 0; st < 4; ++st) {
        const std::string out = "vTex" + to_string(st);
        if (st >= key.stageCount) {
            s += "  " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            continue;
        }
        const auto& k = key.stages[st];
        std::string t;
        // coordGen 1 uses the view normal, 2 the view position and 3 the reflection vector. Any
        // other value reads texture coordinate set coordSet.
        switch (k.coordGen) {
        case 1: t = "vec4(nView, 1.0)"; break;
        case 2: t = "vec4(posView.xyz, 1.0)"; break;
        case 3: t = "vec4(reflect(dot(posView.xyz, posView.xyz) > 0.0 ? normalize(posView.xyz) : vec3(0.0, 0.0, 1.0), nView), 1.0)"; break;
        default:
            if (k.setComponents == 0) {
                t = "vec4(0.0, 0.0, 0.0, 1.0)";
            } else {
                const std::string a = "aTex" + to_string(k.coordSet);
                // With a texture transform, missing components are padded. A two-component set
                // becomes (u, v, 1, 0), so the matrix's third column acts as the translation.
                if (!k.ttfCount) t = a;
                else if (k.setComponents == 1) t = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
                else if (k.setComponents == 2) t = "vec4(" + a + ".xy, 1.0, 0.0)";
                else if (k.setComponents == 3) t = "vec4(" + a + ".xyz, 1.0)";
                else t = a;
            }
        }
        // Each stage's texture matrix takes four slots from TextureMatrix.
        if (k.ttfCount) t = "(Rows(" + to_string(UniformSlot::TextureMatrix + 4 * st) + ") * " + t + ")";
        s += "  " + out + " = " + t + ";\n";
    }
    if (key.fogEnable) {
        const std::string d = layout.transformed ? "eyeW" : (key.rangeFog ? "length(posView.xyz)" : "posView.z");
        // Table fog passes the distance on for the fragment stage to turn into a factor. Vertex
        // fog computes the factor here. Otherwise specular alpha is the fog factor.
        if (key.fogTable) s += "  vFog = " + d + ";\n";
        else if (key.fogVertex && !layout.transformed) s += "  vFog = FogFactor(" + d + ", " + to_string(key.fogVertex) + ");\n";
        else s += "  vFog = vSpecular.a;\n";
    } else {
        s += "  vFog = 1.0;\n";
    }
    s += "}\n";
    return s;
}

// programText is pasted into a block inside main. It reads v0..v15 and c[], and writes oPos, oD0,
// oD1, oT0..oT3 and oFog.
std::string ProgramVertexShader(const std::string& programText, uint32_t declaredRegs, bool tableFog) {
    std::string s = Header();
    // Program constants live in their own array c, apart from U.
    s += "uniform vec4 c[96];\n"
         // The matrix instructions of the programs: rows of the transposed matrix from c[r] on.
         "vec4 m4x4(vec4 v, int r) { return vec4(dot(v, c[r]), dot(v, c[r + 1]), dot(v, c[r + 2]), dot(v, c[r + 3])); }\n"
         "vec3 m4x3(vec4 v, int r) { return vec3(dot(v, c[r]), dot(v, c[r + 1]), dot(v, c[r + 2])); }\n"
         "vec3 m3x3(vec3 v, int r) { return vec3(dot(v, c[r].xyz), dot(v, c[r + 1].xyz), dot(v, c[r + 2].xyz)); }\n";
    // Registers not in declaredRegs become constants (0, 0, 0, 1), so a program can read any v
    // register.
    for (int r = 0; r < 16; ++r) {
        if (declaredRegs & (1u << r)) s += "layout(location = " + to_string(r) + ") in vec4 v" + to_string(r) + ";\n";
        else s += "const vec4 v" + to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    s += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout vec4 vTex0, vTex1, vTex2, vTex3;\nout float vFog;\n";
    // Default outputs apply when the program leaves one unwritten.
    s += "void main() {\n"
         "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "  vec4 oD0 = vec4(1.0), oD1 = vec4(0.0);\n"
         "  vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0), oT1 = oT0, oT2 = oT0, oT3 = oT0;\n"
         "  vec4 oFog = vec4(1.0);\n"
         "  {\n" + programText + "\n  }\n"
         "  vDiffuse = clamp(oD0, 0.0, 1.0);\n  vSpecular = clamp(oD1, 0.0, 1.0);\n"
         "  vTex0 = oT0; vTex1 = oT1; vTex2 = oT2; vTex3 = oT3;\n"
         "  vFog = " + std::string(tableFog ? "oPos.w" : "clamp(oFog.x, 0.0, 1.0)") + ";\n";
    // Applied after the program, so programs write device clip space to oPos.
    s += ClipToGl("oPos");
    s += "}\n";
    return s;
}

namespace {

// The select bits choose the source, and any unlisted value means current. Replicate is applied
// before complement, so Texture|AlphaReplicate|Complement gives (vec4(1.0) - tex.aaaa).
std::string ArgExpr(uint8_t arg) {
    std::string src;
    switch (arg & TextureArg::SelectMask) {
    case TextureArg::Diffuse: src = "diffuse"; break;
    case TextureArg::Texture: src = "tex"; break;
    case TextureArg::TFactor: src = "tfactor"; break;
    case TextureArg::Specular: src = "specular"; break;
    default: src = "current"; break;
    }
    if (arg & TextureArg::AlphaReplicate) src = src + ".aaaa";
    if (arg & TextureArg::Complement) src = "(vec4(1.0) - " + src + ")";
    return src;
}

// The expression of `op` over X1 and X2 (colour: .rgb of c1/c2; alpha: .a).
std::string OpExpr(uint8_t op, bool color) {
    // c1 and c2 hold the evaluated arguments. In alpha, the colour-only ops fall back to a plain
    // product.
    const std::string sw = color ? ".rgb" : ".a";
    const std::string x1 = "c1" + sw, x2 = "c2" + sw;
    const std::string one = color ? "vec3(1.0)" : "1.0";
    switch (TextureOp(op)) {
    case TextureOp::SelectArg1: return x1;
    case TextureOp::SelectArg2: return x2;
    case TextureOp::Modulate: case TextureOp::PreModulate: return x1 + " * " + x2;
    case TextureOp::Modulate2x: return x1 + " * " + x2 + " * 2.0";
    case TextureOp::Modulate4x: return x1 + " * " + x2 + " * 4.0";
    case TextureOp::Add: return x1 + " + " + x2;
    case TextureOp::AddSigned: return x1 + " + " + x2 + " - 0.5";
    case TextureOp::AddSigned2x: return "(" + x1 + " + " + x2 + " - 0.5) * 2.0";
    case TextureOp::Subtract: return x1 + " - " + x2;
    case TextureOp::AddSmooth: return x1 + " + " + x2 + " - " + x1 + " * " + x2;
    case TextureOp::BlendDiffuseAlpha: return "mix(" + x2 + ", " + x1 + ", diffuse.a)";
    case TextureOp::BlendTextureAlpha: return "mix(" + x2 + ", " + x1 + ", tex.a)";
    case TextureOp::BlendFactorAlpha: return "mix(" + x2 + ", " + x1 + ", tfactor.a)";
    case TextureOp::BlendTextureAlphaPm: return x1 + " + " + x2 + " * (1.0 - tex.a)";
    case TextureOp::BlendCurrentAlpha: return "mix(" + x2 + ", " + x1 + ", current.a)";
    case TextureOp::ModulateAlphaAddColor:
        return color ? "c1.rgb + c1.a * c2.rgb" : x1 + " * " + x2;
    case TextureOp::ModulateColorAddAlpha:
        return color ? "c1.rgb * c2.rgb + c1.a" : x1 + " * " + x2;
    case TextureOp::ModulateInvAlphaAddColor:
        return color ? "(1.0 - c1.a) * c2.rgb + c1.rgb" : x1 + " * " + x2;
    case TextureOp::ModulateInvColorAddAlpha:
        return color ? "(" + one + " - c1.rgb) * c2.rgb + c1.a" : x1 + " * " + x2;
    // Bump ops pass the current value through unchanged.
    case TextureOp::BumpEnvMap: case TextureOp::BumpEnvMapLuminance: return "current" + sw;
    case TextureOp::DotProduct3:
        // The dot product is replicated into rgb; FragmentShader then also copies it into alpha.
        return color ? "vec3(4.0 * dot(c1.rgb - 0.5, c2.rgb - 0.5))" : x1 + " * " + x2;
    case TextureOp::Disable: break;
    }
    // Disable, and any value not listed, keeps current.
    return "current" + sw;
}

// nullptr for Never, Always or unknown values. FragmentShader handles Never itself, and nullptr
// then emits no test.
const char* CmpOperator(uint8_t func) {
    switch (Cmp(func)) {
    case Cmp::Less: return "<";
    case Cmp::Equal: return "==";
    case Cmp::LessEqual: return "<=";
    case Cmp::Greater: return ">";
    case Cmp::NotEqual: return "!=";
    case Cmp::GreaterEqual: return ">=";
    default: return nullptr;
    }
}

}  // namespace

std::string FragmentShader(const PipelineKey& key) {
    std::string s = Header() + FogFunction();
    for (int st = 0; st < key.stageCount; ++st) {
        // A texture value of 1 declares a 2D sampler and 2 a cube sampler; with no texture, tex is
        // white.
        if (key.stages[st].texture == 1) s += "uniform sampler2D uTex" + to_string(st) + ";\n";
        if (key.stages[st].texture == 2) s += "uniform samplerCube uTex" + to_string(st) + ";\n";
    }
    s += "in vec4 vDiffuse;\nin vec4 vSpecular;\nin vec4 vTex0, vTex1, vTex2, vTex3;\nin float vFog;\n";
    s += "out vec4 fragColor;\n";
    s += "void main() {\n";
    s += "  vec4 diffuse = vDiffuse, specular = vSpecular, tfactor = " + Slot(UniformSlot::TFactor) + ";\n";
    // current starts as diffuse, so a first stage reading current sees the vertex diffuse.
    s += "  vec4 current = diffuse;\n";
    for (int st = 0; st < key.stageCount; ++st) {
        const auto& k = key.stages[st];
        const std::string t = "vTex" + to_string(st);
        s += "  {\n";
        if (k.texture == 1) {
            std::string coord = t + ".xy";
            // Divides by the last transformed component. For example, ttfCount 3 divides by .z,
            // with zero treated as 1.
            if (k.projected && k.ttfCount >= 2) {
                const char comp = "xyzw"[k.ttfCount - 1];
                coord = "(" + t + ".xy / (" + t + "." + comp + " != 0.0 ? " + t + "." + comp + " : 1.0))";
            }
            s += "    vec4 tex = texture(uTex" + to_string(st) + ", " + coord + ");\n";
        } else if (k.texture == 2) {
            s += "    vec4 tex = texture(uTex" + to_string(st) + ", " + t + ".xyz);\n";
        } else {
            s += "    vec4 tex = vec4(1.0);\n";
        }
        // The colour args are evaluated first; c1 and c2 are then reused for the alpha args.
        s += "    vec4 c1 = " + ArgExpr(k.colorArg1) + ", c2 = " + ArgExpr(k.colorArg2) + ";\n";
        s += "    vec3 rgb = " + OpExpr(k.colorOp, true) + ";\n";
        s += "    c1 = " + ArgExpr(k.alphaArg1) + "; c2 = " + ArgExpr(k.alphaArg2) + ";\n";
        if (k.colorOp == uint8_t(TextureOp::DotProduct3)) s += "    float a = rgb.r;\n";
        else s += "    float a = " + OpExpr(k.alphaOp, false) + ";\n";
        // Clamped after every stage, so a later stage never sees values outside 0..1.
        s += "    current = clamp(vec4(rgb, a), 0.0, 1.0);\n  }\n";
    }
    // Specular is added after all stages, before the alpha test and fog.
    if (key.specular) s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (key.alphaTest) {
        const char* op = CmpOperator(key.alphaFunc);
        if (key.alphaFunc == uint8_t(Cmp::Never)) s += "  discard;\n";
        else if (op) s += "  if (!(floor(current.a * 255.0 + 0.5) " + std::string(op) + " " + Slot(UniformSlot::Pixel) + ".z)) discard;\n";
    }
    if (key.fogEnable) {
        // A factor of 1 keeps the colour, and 0 gives the fog colour.
        const std::string f = key.fogTable ? "FogFactor(vFog, " + to_string(key.fogTable) + ")" : "clamp(vFog, 0.0, 1.0)";
        s += "  current.rgb = mix(" + Slot(UniformSlot::FogColor) + ".rgb, current.rgb, " + f + ");\n";
    }
    s += "  fragColor = current;\n}\n";
    return s;
}

}  // namespace orv::gfx
