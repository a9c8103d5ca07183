// fuzz/material_fuzz.cpp
// Reads arbitrary bytes as a material-list record, as an older material-list record and as one
// material record. Whatever loads must save to bytes that load and save to the same bytes, and
// every pass must apply to a device without harm.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/gfx/null_device.h"
#include "scene/material.h"
#include "scene/texture_shader.h"

using namespace orv;
using namespace orv::scene;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void ApplyAll(const Material& material) {
    gfx::NullDevice device(8, 8, false);
    PassContext context{device};
    for (double t : {0.0, 1.5}) {
        context.time = t;
        for (int32_t k = 0; k < material.passCount(); ++k) material.pass(k)->Apply(context);
        ResetDeviceStates(device, 1, true);
    }
}

void ListIsStable(const MaterialList& list) {
    const std::vector<uint8_t> saved = list.Serialize();
    MaterialList again;
    (void)again.Deserialize(saved, false);
    Check(again.Serialize() == saved);
    for (int32_t s = 0; s < kMaterialSlots; ++s) {
        if (const Material* m = list.at(s)) ApplyAll(*m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    MaterialList list;
    const std::vector<int32_t> filled = list.Deserialize(bytes, false);
    list.RemapTextures({{1, 2}, {2, 3}}, filled);
    ListIsStable(list);

    MaterialList older;
    (void)older.ImportOlder(bytes);
    ListIsStable(older);

    Material material;
    if (material.Deserialize(bytes)) {
        const std::vector<uint8_t> saved = material.Serialize();
        Material again;
        Check(again.Deserialize(saved) && again.Serialize() == saved);
        ApplyAll(material);
    }
    return 0;
}
