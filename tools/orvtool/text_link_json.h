// tools/orvtool/text_link_json.h
#pragma once

#include <string>

#include "scene/object_extension.h"

namespace orv::tool {

// Appends `, "kind": 101, "settings": {...}` for a 3D text object and `, "kind": 106,
// "settings": {...}` for a scene shown as an object; false (nothing appended) for other kinds.
//   text:  {"text" (as UTF-8), "deviation", "extrusion", "fontHeight", "fontName", "fontWeight",
//          "italic"}
//   link:  {"sceneName", "continuous", "time", "speed", "online"}
bool AppendTextOrLinkSettings(std::string& out, const scene::ObjectExtension& extension);

// The state of a scene shown as an object after the last frame, `{"kind": 106, "linked",
// "time", "online"}`; false (nothing appended) for other kinds.
bool AppendLinkState(std::string& out, const scene::ObjectExtension& extension);

}  // namespace orv::tool
