// tools/orvtool/text_link_json.h
#pragma once

#include <string>

#include "scene/object_extension.h"

namespace orv::tool {

// The settings object of a 3D text, `{"text" (as UTF-8), "deviation", "extrusion", "fontHeight",
// "fontName", "fontWeight", "italic"}`.
void Text3DSettingsJson(std::string& out, const scene::ObjectExtension& extension);
// The settings object of a scene shown as an object, `{"sceneName", "continuous", "time",
// "speed", "online"}`.
void SceneLinkSettingsJson(std::string& out, const scene::ObjectExtension& extension);
// The state fields of a scene shown as an object after the last frame drawn,
// `, "linked": B, "time": T, "online": N`.
void SceneLinkStateJson(std::string& out, const scene::ObjectExtension& extension);

}  // namespace orv::tool
