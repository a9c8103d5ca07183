// scene/effect_programs.h
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gfx/device.h"
#include "platform/prompter.h"

namespace orv::scene {

// The vertex programs of the bump, toon and fur/grass passes.
enum class EffectProgram : int32_t { BumpPoint = 0, BumpDirectional = 1, Fur = 2, Toon = 3 };
inline constexpr int32_t kEffectProgramCount = 4;

// The program's statements for Device::CreateVertexShader.
std::string_view EffectProgramText(EffectProgram program);
// Its stream-0 inputs.
std::span<const gfx::VertexElement> EffectProgramDeclaration(EffectProgram program);

// The running phases of the effects. They only grow, and wrap where the images repeat: the
// bump scroll B every 10 (its texture coordinate moves by B / 10 and the map tiles), the fur
// wind W every 8π (the wind turns by W / 4).
struct EffectPhases {
    double bumpScroll = 0;  // B: 0.002 per bump Apply
    double wind = 0;        // W: 0.1 per fur draw

    void AdvanceBump();
    void AdvanceWind();
};

// The effect programs of one device, each made on its first use and shared by every pass of its
// kind; deleted when the device goes. A kind whose program the device refuses shows its
// messages once (caption "Message") and then has no program on that device.
class EffectPrograms {
public:
    explicit EffectPrograms(platform::Prompter& prompter) : prompter_(prompter) {}
    ~EffectPrograms() = default;
    EffectPrograms(const EffectPrograms&) = delete;
    EffectPrograms& operator=(const EffectPrograms&) = delete;

    // The handle of `program` on `device`, made now when needed; 0 when the device refuses it.
    // Another device than the last one starts afresh (the last one's handles were deleted with it).
    uint32_t Program(gfx::Device& device, EffectProgram program);
    // Deletes the programs made on the current device and forgets it.
    void DeviceLost();

    platform::Prompter& prompter() const { return prompter_; }

    EffectPhases phases;

private:
    void Forget();

    platform::Prompter& prompter_;
    gfx::Device* device_ = nullptr;
    std::array<uint32_t, kEffectProgramCount> handles_{};
    std::array<bool, kEffectProgramCount> refused_{};
};

}  // namespace orv::scene
