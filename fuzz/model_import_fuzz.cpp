// fuzz/model_import_fuzz.cpp
// Reads arbitrary bytes as a model of any format (chosen by content: .X, glTF, binary glTF, and
// OBJ text as the name says .obj) through assimp where it is glTF or OBJ, with no side files to
// be had; then takes the first embedded image. Nothing may crash, leak or read out of bounds,
// and every converted mesh must index and weight only its own vertices.
#include <cstdint>
#include <span>

#include "fuzz/model_checks.h"
#include "platform/model_import/model_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto model = orv::model_import::LoadAnyModel(bytes, "fuzz.obj")) orv::fuzz::CheckModel(model->model);
    (void)orv::model_import::EmbeddedImage(bytes, "fuzz.gltf", 0);
    return 0;
}
