// scene/model_source.h
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/model_import/model_import.h"
#include "platform/result.h"

namespace orv::scene {

// A model file found (in the media archive or on disk) and read in any format, with its texture
// names made loadable from wherever the model is: a name with a relative folder
// ("meshes\textures\a.bmp") becomes the file at that path from the model's folder when it exists
// there, and an embedded image names the model's found path ("<path>#<n>").
struct ModelSource {
    model_import::ImportedModel imported;
    std::string foundPath;  // the file on disk; empty when the model came from the archive
};

// The model named by `path` (a stored media name), the archive first, then the disk. Side-file
// messages go to the log.
Result<ModelSource> ReadModelSource(const std::string& path);
// The model held in `bytes`: `name` is its file name; `foundPath` its file on disk (empty when
// it came from the archive).
Result<ModelSource> ReadModelSource(std::span<const uint8_t> bytes, const std::string& name, const std::string& foundPath);

// The texture names of a model's materials as looked up from its folder (see ModelSource).
void ResolveTextureNames(xfile::Model& model, const std::string& modelName, const std::string& foundPath);

}  // namespace orv::scene
