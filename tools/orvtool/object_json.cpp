// tools/orvtool/object_json.cpp
#include "tools/orvtool/object_json.h"

#include "tools/orvtool/text_link_json.h"

#include <span>

#include "scene/lens_flare.h"
#include "scene/particle_system.h"
#include "tools/orvtool/json.h"
#include "tools/orvtool/text_link_json.h"

namespace orv::tool {

namespace {

// Writes JSON for the extensions of scene objects, using the kKindJson table that maps an
// ObjectKind to a settings writer and a state writer. AppendKindSettings adds the kind code and,
// when the kind has a settings writer, a "settings" object. SpecialObjectStateJson walks every
// object slot and lists only objects whose kind has a state writer. Settings writers emit a
// complete object, while state writers append comma-led keys into an object the caller has already
// opened. Number maps non-finite floats to 0 throughout.
void Key(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

void Floats(std::string& out, std::span<const float> values) {
    out += "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        Number(out, values[i]);
    }
    out += "]";
}
// The components are read as consecutive floats starting at x: 3 for Vec3 and 4 for Vec4.
void Vector(std::string& out, const scene::Vec3& v) { Floats(out, {&v.x, 3}); }
void Vector(std::string& out, const scene::Vec4& v) { Floats(out, {&v.x, 4}); }

// The static_cast is correct only because this writer is reached through the ParticleSystem row of
// kKindJson.
void ParticleSettingsJson(std::string& out, const scene::ObjectExtension& extension) {
    const auto& system = static_cast<const scene::ParticleSystem&>(extension);
    const scene::ParticleSettings& s = system.settings();
    // The output keeps the order of these tables, after "emissionRate".
    const std::pair<const char*, float> numbers[] = {
        {"sizeStart", s.sizeStart}, {"sizeMiddle", s.sizeMiddle}, {"sizeEnd", s.sizeEnd},
        {"sizeVariation", s.sizeVariation}, {"speed", s.speed}, {"speedVariation", s.speedVariation},
        {"life", s.life}, {"lifeVariation", s.lifeVariation}, {"theta", s.theta},
        {"gravityStartStrength", s.gravityStartStrength}, {"gravityEndStrength", s.gravityEndStrength},
        {"gravityVariation", s.gravityVariation}, {"wobbleFrequency", s.wobbleFrequency},
        {"wobbleAmplitude", s.wobbleAmplitude}};
    out += "{";
    Key(out, "emissionRate", true);
    out += std::to_string(s.emissionRate);
    for (const auto& [key, value] : numbers) {
        Key(out, key);
        Number(out, value);
    }
    const std::pair<const char*, const scene::Vec4*> colors[] = {
        {"colorStart", &s.colorStart}, {"colorMiddle", &s.colorMiddle}, {"colorEnd", &s.colorEnd},
        {"colorVariation", &s.colorVariation}};
    for (const auto& [key, value] : colors) {
        Key(out, key);
        Vector(out, *value);
    }
    const std::pair<const char*, const scene::Vec3*> vectors[] = {
        {"boxSize", &s.boxSize}, {"gravityStartDir", &s.gravityStartDir}, {"gravityEndDir", &s.gravityEndDir}};
    for (const auto& [key, value] : vectors) {
        Key(out, key);
        Vector(out, *value);
    }
    Key(out, "directionOnly");
    out += system.directionOnly() ? "true" : "false";
    out += "}";
}

// No braces are written, because the keys go into the object that SpecialObjectStateJson opened
// after "kind".
void ParticleStateJson(std::string& out, const scene::ObjectExtension& extension) {
    const auto& system = static_cast<const scene::ParticleSystem&>(extension);
    Key(out, "liveCount");
    out += std::to_string(system.liveCount());
    Key(out, "emitAccumulator");
    Number(out, system.settings().emitAccumulator);
    Key(out, "particles");
    out += "[";
    bool first = true;
    for (const scene::Particle& p : system.particles()) {
        // Dead particles in the pool are skipped, so "particles" holds only live ones.
        if (!p.alive()) continue;
        if (!first) out += ", ";
        first = false;
        out += "{";
        Key(out, "age", true);
        Number(out, p.age);
        Key(out, "position");
        Vector(out, p.position);
        Key(out, "color");
        Vector(out, p.color);
        Key(out, "size");
        Number(out, p.size);
        out += "}";
    }
    out += "]";
}

void FlareSettingsJson(std::string& out, const scene::ObjectExtension& extension) {
    const scene::LensFlareSettings& s = static_cast<const scene::LensFlare&>(extension).settings();
    out += "{";
    Key(out, "fade", true);
    Number(out, s.fade);
    Key(out, "visible");
    out += std::to_string(s.visible);
    Key(out, "burnout");
    out += std::to_string(s.burnout);
    Key(out, "burnoutStrength");
    Number(out, s.burnoutStrength);
    Key(out, "fadeIn");
    Number(out, s.fadeIn);
    Key(out, "fadeOut");
    Number(out, s.fadeOut);
    out += "}";
}

void FlareStateJson(std::string& out, const scene::ObjectExtension& extension) {
    const scene::LensFlareSettings& s = static_cast<const scene::LensFlare&>(extension).settings();
    Key(out, "fade");
    Number(out, s.fade);
    Key(out, "visible");
    // Here, in the state, "visible" is written as a JSON true or false.
    out += s.visible ? "true" : "false";
}

// How each kind shows itself: its settings object (orvtool scene) and the fields of its state
// after a render. A kind without a row shows only its code.
struct KindJson {
    scene::ObjectKind kind;
    void (*settings)(std::string&, const scene::ObjectExtension&);
    void (*state)(std::string&, const scene::ObjectExtension&);
};
constexpr KindJson kKindJson[] = {
    {scene::ObjectKind::ParticleSystem, &ParticleSettingsJson, &ParticleStateJson},
    {scene::ObjectKind::LensFlare, &FlareSettingsJson, &FlareStateJson},
    {scene::ObjectKind::Text3D, &Text3DSettingsJson, nullptr},
    {scene::ObjectKind::SceneAsObject, &SceneLinkSettingsJson, &SceneLinkStateJson},
};

// A linear search that returns the first row with the extension's kind, or nullptr for a kind
// without a row.
const KindJson* RowOf(const scene::ObjectExtension& extension) {
    for (const KindJson& row : kKindJson)
        if (row.kind == extension.kind()) return &row;
    return nullptr;
}

}  // namespace

void AppendKindSettings(std::string& out, const scene::ObjectExtension& extension) {
    // Key is called without first=true, so the caller's object must already hold a key.
    Key(out, "kind");
    out += std::to_string(int32_t(extension.kind()));
    const KindJson* row = RowOf(extension);
    // A kind without a row, or with a null settings writer, still shows its kind code.
    if (!row || !row->settings) return;
    Key(out, "settings");
    row->settings(out, extension);
}

std::string SpecialObjectStateJson(const scene::Scene& scene) {
    std::string out = "{\"objects\": [";
    bool first = true;
    // A slot is skipped if it is empty, has no extension, or its kind has no state writer. Text3D,
    // whose state writer is null, is therefore never listed.
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot) {
        const scene::Frame* object = scene.object(slot);
        const scene::ObjectExtension* extension = object ? object->extension() : nullptr;
        const KindJson* row = extension ? RowOf(*extension) : nullptr;
        if (!row || !row->state) continue;
        if (!first) out += ", ";
        first = false;
        out += "{";
        Key(out, "slot", true);
        out += std::to_string(slot);
        Key(out, "name");
        // If the object's name is empty, the frame name is used instead.
        Quoted(out, object->name().empty() ? object->frameName() : object->name());
        Key(out, "kind");
        out += std::to_string(int32_t(extension->kind()));
        row->state(out, *extension);
        out += "}";
    }
    out += "]}";
    return out;
}

}  // namespace orv::tool
