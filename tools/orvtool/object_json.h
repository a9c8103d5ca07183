// tools/orvtool/object_json.h
#pragma once

#include <string>

#include "scene/object_extension.h"
#include "scene/scene.h"

namespace orv::tool {

// `, "kind": N` and, for a kind that has a row in the table, `, "settings": {...}` of a special
// object (orvtool scene).
void AppendKindSettings(std::string& out, const scene::ObjectExtension& extension);

// The state of every special object of `scene` that has a state row, after the last frame drawn
// (orvtool render --state): {"objects": [{"slot", "name", "kind", ...}...]}.
std::string SpecialObjectStateJson(const scene::Scene& scene);

}  // namespace orv::tool
