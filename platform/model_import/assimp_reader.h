// platform/model_import/assimp_reader.h
#pragma once

#include "platform/model_import/model_import.h"

namespace orv::model_import {

// Converts a glTF 2.0 or OBJ file through assimp (only those importers present). Warnings about
// side files go to `warnings`.
Result<xfile::Model> ImportWithAssimp(std::span<const uint8_t> bytes, const std::string& name, ModelFormat format,
                                      const SideFiles& sides, std::vector<std::string>& warnings);

// The stored bytes of one embedded image of a glTF file.
Result<std::vector<uint8_t>> ImportedImage(std::span<const uint8_t> bytes, const std::string& name, ModelFormat format,
                                           const SideFiles& sides, uint32_t index);

}  // namespace orv::model_import
