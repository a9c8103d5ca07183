// tools/orvtool/text_link_json.cpp
#include "tools/orvtool/text_link_json.h"

#include "platform/glyphs/text_mesh.h"
#include "scene/scene_link.h"
#include "scene/text3d.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

// Writes the settings of 3D-text and scene-link object extensions as JSON fragments into a
// caller's string, using the local Key helper for separators and Quoted and Number for values.
// Each function casts the generic extension to its concrete type, so the caller must pass an
// extension of the matching kind. Text and font names are converted from Windows-1252 bytes to
// UTF-8 before quoting. SceneLinkStateJson writes bare members without braces, to be appended into
// an object that is already open.
void Key(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// The Windows-1252 bytes of `text` as UTF-8; bytes the code page leaves out are dropped.
std::string Utf8FromWindows1252(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const char32_t c = glyphs::Windows1252ToUnicode(uint8_t(*p));
        if (c == 0) continue;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two-byte form for U+0080 to U+07FF: U+00E9 gives 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            // Three-byte form for higher code points: U+20AC gives 0xE2 0x82 0xAC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void Text3DSettingsJson(std::string& out, const scene::ObjectExtension& extension) {
    const scene::Text3DSettings& s = static_cast<const scene::Text3D&>(extension).settings();
    out += "{";
    Key(out, "text", true);
    Quoted(out, Utf8FromWindows1252(s.text.data()));
    Key(out, "deviation");
    Number(out, s.deviation);
    Key(out, "extrusion");
    Number(out, s.extrusion);
    Key(out, "fontHeight");
    out += std::to_string(s.fontHeight);
    Key(out, "fontName");
    Quoted(out, Utf8FromWindows1252(s.fontName.data()));
    Key(out, "fontWeight");
    out += std::to_string(s.fontWeight);
    Key(out, "italic");
    out += Bool(s.italic != 0);
    out += "}";
}

void SceneLinkSettingsJson(std::string& out, const scene::ObjectExtension& extension) {
    const auto& link = static_cast<const scene::SceneObjectLink&>(extension);
    out += "{";
    Key(out, "sceneName", true);
    Quoted(out, link.settings().sceneName);
    Key(out, "continuous");
    out += Bool(link.settings().continuous != 0);
    Key(out, "time");
    Number(out, float(link.clock().time));
    Key(out, "speed");
    Number(out, float(link.clock().speedFactor));
    Key(out, "online");
    // online is written as an integer.
    out += std::to_string(link.online());
    out += "}";
}

// Every member here is written with a leading comma and no braces, so at least one member must
// already be in the open object.
void SceneLinkStateJson(std::string& out, const scene::ObjectExtension& extension) {
    const auto& link = static_cast<const scene::SceneObjectLink&>(extension);
    Key(out, "linked");
    out += Bool(link.linked());
    Key(out, "time");
    Number(out, float(link.clock().time));
    Key(out, "online");
    out += std::to_string(link.online());
}

}  // namespace orv::tool
