// platform/model_import/assimp_reader.h
#pragma once

#include "platform/model_import/model_import.h"

namespace orv::model_import {

// Converts a glTF 2.0 or OBJ file through assimp (only those importers present) into `out`'s
// model; its warnings and side files read are filled in as well.
Status ImportWithAssimp(std::span<const uint8_t> bytes, const std::string& name, const SideFiles& sides, ImportedModel& out);

// The stored bytes of one embedded image of a glTF file.
Result<std::vector<uint8_t>> ImportedImage(std::span<const uint8_t> bytes, const std::string& name, ModelFormat format,
                                           const SideFiles& sides, uint32_t index);

}  // namespace orv::model_import
