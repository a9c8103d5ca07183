// fuzz/particle_settings_fuzz.cpp
// Loads arbitrary bytes as the settings record of a particle system, draws a few frames on a
// NullDevice, and checks that what it saves loads back and saves the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/effects_fuzz_painter.h"
#include "scene/frame.h"
#include "scene/particle_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::scene::Frame owner;
    owner.SetExtension(orv::scene::MakeParticleSystem());
    if (!owner.extension()->LoadSettings(std::span<const uint8_t>(data, size))) return 0;
    orv::fuzz::NullPainter painter;
    painter.DrawFrames(owner, 4);
    const auto& system = static_cast<const orv::scene::ParticleSystem&>(*owner.extension());
    if (system.liveCount() < 0 || system.liveCount() > orv::scene::ParticleSystem::kMaxParticles) std::abort();
    const std::vector<uint8_t> saved = owner.extension()->SaveSettings();
    orv::scene::ParticleSystem again;
    if (!again.LoadSettings(saved) || again.SaveSettings() != saved) std::abort();
    return 0;
}
