// fuzz/lens_flare_settings_fuzz.cpp
// Loads arbitrary bytes as the settings record of a lens flare, draws a few frames on a
// NullDevice, and checks the record it saves: 24 bytes, a fade within 0..1, and the same bytes
// after loading it back.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/effects_fuzz_painter.h"
#include "scene/frame.h"
#include "scene/lens_flare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::scene::Frame owner;
    owner.SetExtension(orv::scene::MakeLensFlare());
    if (!owner.extension()->LoadSettings(std::span<const uint8_t>(data, size))) return 0;
    orv::fuzz::NullPainter painter;
    painter.DrawFrames(owner, 4);
    const auto& flare = static_cast<const orv::scene::LensFlare&>(*owner.extension());
    if (!(flare.settings().fade >= 0.0f && flare.settings().fade <= 1.0f)) std::abort();
    const std::vector<uint8_t> saved = owner.extension()->SaveSettings();
    orv::scene::LensFlare again;
    if (saved.size() != 24 || !again.LoadSettings(saved) || again.SaveSettings() != saved) std::abort();
    return 0;
}
