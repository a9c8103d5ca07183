// scene/effect_programs.cpp
#include "scene/effect_programs.h"

#include <cmath>
#include <numbers>

namespace orv::scene {
namespace {

using gfx::DeclType;
using gfx::VertexElement;

// A zero vector stays zero where normalize would give NaN.
#define ORV_SAFE_NORMALIZE(v) "(dot(" v ", " v ") > 0.0 ? normalize(" v ") : vec3(0.0))"

// Point light: the light vector is taken per vertex from the light's position (c12 = -position).
constexpr std::string_view kBumpPoint =
    "vec3 T = m3x3(v8.xyz, 0); vec3 N = m3x3(v3.xyz, 0);\n"
    "T = " ORV_SAFE_NORMALIZE("T") "; N = " ORV_SAFE_NORMALIZE("N") ";\n"
    "vec3 B = cross(N, T);\n"
    "vec3 P = m4x3(vec4(v0.xyz, 1.0), 0);\n"
    "vec3 L = -P - c[12].xyz; L = " ORV_SAFE_NORMALIZE("L") ";\n"
    "oD0.xyz = (vec3(dot(T, L), dot(B, L), dot(N, L)) + c[32].xyz) * c[33].xyz;\n"
    "oPos = m4x4(vec4(v0.xyz, 1.0), 8);\n"
    "oT0.xy = v7.xy; oT1.xy = v7.xy;\n";

// Directional light: c12 is the light vector; the first coordinate set scrolls with the object's
// position through the rows c15 and c16.
constexpr std::string_view kBumpDirectional =
    "vec3 T = m3x3(v8.xyz, 0); vec3 N = m3x3(v3.xyz, 0);\n"
    "T = " ORV_SAFE_NORMALIZE("T") "; N = " ORV_SAFE_NORMALIZE("N") ";\n"
    "vec3 B = cross(N, T);\n"
    "vec3 L = c[12].xyz;\n"
    "oD0.xyz = (vec3(dot(T, L), dot(B, L), dot(N, L)) + c[32].xyz) * c[33].xyz;\n"
    "oPos = m4x4(vec4(v0.xyz, 1.0), 8);\n"
    "oT0.xy = vec2(dot(vec4(v0.xyz, 1.0), c[15]), dot(vec4(v0.xyz, 1.0), c[16]));\n"
    "oT1.xy = v7.xy;\n";

// One shell: the mesh pushed out along its normals by c15.x, its coordinates blown by c30, its
// alpha c15.y.
constexpr std::string_view kFur =
    "oPos = m4x4(vec4(v0.xyz + v3.xyz * c[15].x, 1.0), 0);\n"
    "oT0 = v7 + c[30]; oT1 = oT0;\n"
    "vec3 n = m3x3(v3.xyz, 5); n = " ORV_SAFE_NORMALIZE("n") ";\n"
    "oD0.xyz = vec3(dot(n, c[4].xyz)); oD0.w = c[15].y;\n";

// Shading ramp coordinate n·L in oT0.x, edge coordinate n·E in oT1.x.
constexpr std::string_view kToon =
    "oPos = m4x4(vec4(v0.xyz, 1.0), 0); oPos.y += c[15].x;\n"
    "vec3 n = m3x3(v1.xyz, 5); n = " ORV_SAFE_NORMALIZE("n") ";\n"
    "vec3 W = m4x4(vec4(v0.xyz, 1.0), 11).xyz; vec3 E = c[10].xyz - W; E = " ORV_SAFE_NORMALIZE("E") ";\n"
    "oT1.x = dot(n, E); oT0.x = dot(n, c[4].xyz);\n";

#undef ORV_SAFE_NORMALIZE

constexpr VertexElement kBumpDeclaration[] = {
    {0, DeclType::Float3}, {3, DeclType::Float3}, {7, DeclType::Float2}, {8, DeclType::Float3}};
constexpr VertexElement kToonDeclaration[] = {
    {0, DeclType::Float3}, {1, DeclType::Float3}, {2, DeclType::Float1}, {3, DeclType::Float1}};
constexpr VertexElement kFurDeclaration[] = {{0, DeclType::Float3}, {3, DeclType::Float3}, {7, DeclType::Float2}};

}  // namespace

std::string_view EffectProgramText(EffectProgram program) {
    switch (program) {
    case EffectProgram::BumpPoint: return kBumpPoint;
    case EffectProgram::BumpDirectional: return kBumpDirectional;
    case EffectProgram::Fur: return kFur;
    case EffectProgram::Toon: return kToon;
    }
    return {};
}

std::span<const gfx::VertexElement> EffectProgramDeclaration(EffectProgram program) {
    switch (program) {
    case EffectProgram::BumpPoint:
    case EffectProgram::BumpDirectional: return kBumpDeclaration;
    case EffectProgram::Fur: return kFurDeclaration;
    case EffectProgram::Toon: return kToonDeclaration;
    }
    return {};
}

void EffectPhases::AdvanceBump() {
    bumpScroll = std::fmod(bumpScroll + 0.002, 10.0);
}

void EffectPhases::AdvanceWind() {
    wind = std::fmod(wind + 0.1, 8 * std::numbers::pi);
}

// Returns the cached handle when one exists; otherwise builds the program on the spot, and the two
// bump programs are always built as a pair. A handle of 0 is never a valid result, so it stands
// for both "not made yet" and "refused".
uint32_t EffectPrograms::Program(gfx::Device& device, EffectProgram program) {
    // A different device invalidates every cached handle and refusal. Forget does not delete them,
    // because they belonged to the previous device.
    if (device_ != &device) {
        Forget();
        device_ = &device;
    }
    // The enum values 0..3 index `handles_` and `refused_` directly.
    const auto index = size_t(program);
    if (handles_[index] != 0) return handles_[index];
    // A refusal sticks until the device changes or DeviceLost runs, so the messages are shown only
    // once per device.
    if (refused_[index]) return 0;

    // Compiles one program's text against its declaration, turning a failed result into 0.
    auto make = [&](EffectProgram which) -> uint32_t {
        auto handle = device.CreateVertexShader(EffectProgramDeclaration(which), std::string(EffectProgramText(which)));
        return handle.ok() ? *handle : 0;
    };
    auto say = [&](std::string_view text) {
        prompter_.ShowMessage("Message", text, platform::MessageIcon::Information, platform::MessageButtons::Ok);
    };
    switch (program) {
    case EffectProgram::BumpPoint:
    case EffectProgram::BumpDirectional: {
        // Both bump programs are made together; either refused leaves the kind without programs.
        const uint32_t point = make(EffectProgram::BumpPoint);
        // The directional program is only tried once the point program exists.
        const uint32_t directional = point ? make(EffectProgram::BumpDirectional) : 0;
        if (!point || !directional) {
            // Deletes the point program so that a half-made pair leaves no handle behind on the
            // device.
            if (point) device.DeleteVertexShader(point);
            refused_[size_t(EffectProgram::BumpPoint)] = refused_[size_t(EffectProgram::BumpDirectional)] = true;
            say("dwBump_pointVertexShader");
            say("vs error");
            return 0;
        }
        handles_[size_t(EffectProgram::BumpPoint)] = point;
        handles_[size_t(EffectProgram::BumpDirectional)] = directional;
        // Returns whichever of the pair was asked for.
        return handles_[index];
    }
    case EffectProgram::Fur:
    case EffectProgram::Toon:
        handles_[index] = make(program);
        if (handles_[index] == 0) {
            refused_[index] = true;
            if (program == EffectProgram::Fur) {
                say("eeeee");
                say("vs FurShader----- error");
            } else {
                say("vs error");
            }
        }
        return handles_[index];
    }
    // Reached only for a value outside the enum; no cache entry is touched.
    return 0;
}

void EffectPrograms::DeviceLost() {
    // With no device recorded, nothing was ever made on one, so there is nothing to delete.
    if (device_)
        for (uint32_t handle : handles_)
            if (handle) device_->DeleteVertexShader(handle);
    Forget();
}

void EffectPrograms::Forget() {
    handles_.fill(0);
    // Clearing the refusals means the next device gets a fresh attempt at every program.
    refused_.fill(false);
    device_ = nullptr;
}

}  // namespace orv::scene
