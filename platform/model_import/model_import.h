// platform/model_import/model_import.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/xfile/model.h"

namespace orv::model_import {

// The kind of file a model was read from.
enum class ModelFormat : uint8_t { X, Gltf, Glb, Obj };

// "x", "gltf", "glb" or "obj".
std::string_view FormatName(ModelFormat format);

// Where the files a model names beside itself (glTF buffers, OBJ material libraries) come from:
// regular files under `folder` (none when it is empty), then `archive`, asked with the name
// relative to the model. Names that are absolute, climb with "..", or carry a scheme other than
// "data:" are refused before either is asked.
struct SideFiles {
    std::filesystem::path folder;
    std::function<std::optional<std::vector<uint8_t>>(const std::string& name)> archive;
};

// A model converted into the form the .X reader gives, with what it was read from and the side
// files it had to do without (each message names the model and the file).
struct ImportedModel {
    xfile::Model model;
    ModelFormat format = ModelFormat::X;
    std::vector<std::string> warnings;
    // The files read from the model's folder (buffers, material libraries), which travel with it.
    std::vector<std::string> sideFiles;
};

// Largest model file and side file read.
constexpr size_t kMaxModelBytes = size_t(256) << 20;
// Largest count of vertices, faces, weights or keys taken from an imported model.
constexpr uint64_t kMaxImportedItems = uint64_t(1) << 26;

// The format the bytes hold: "xof " is an .X file whatever the name; then the binary glTF magic,
// then glTF JSON; then OBJ text, by the name's ".obj". nullopt for anything else.
std::optional<ModelFormat> DetectFormat(std::span<const uint8_t> bytes, std::string_view name);

// Reads a model of any supported format. `name` is the model's file name (it names the model in
// messages and its embedded images, "<name>#<n>"). glTF and OBJ go through assimp with only
// those two importers present; every count, index and number it gives is checked again.
Result<ImportedModel> LoadAnyModel(std::span<const uint8_t> bytes, const std::string& name, const SideFiles& sides = {});
// The same for a file on disk; its side files come from its folder.
Result<ImportedModel> LoadAnyModel(const std::filesystem::path& path);

// The texture name of the `index`th image embedded in the model `modelName`.
std::string EmbeddedImageName(std::string_view modelName, uint32_t index);
// The model name and index of an embedded image's texture name ("a.glb#2"); nullopt for a plain
// file name.
std::optional<std::pair<std::string, uint32_t>> SplitEmbeddedImageName(std::string_view textureName);

// The stored bytes (PNG, JPEG, ...) of the `index`th image embedded in the model.
Result<std::vector<uint8_t>> EmbeddedImage(std::span<const uint8_t> bytes, const std::string& name, uint32_t index,
                                           const SideFiles& sides = {});

}  // namespace orv::model_import
