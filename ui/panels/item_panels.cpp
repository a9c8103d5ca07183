// ui/panels/item_panels.cpp: the binding tables of the property panels.
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <numbers>

#include "project/project.h"
#include "scene/scene.h"
#include "ui/color_picker.h"
#include "ui/panels/panel_host.h"

namespace orv::ui {

namespace {

using Number = std::optional<double>;
using Text = std::optional<std::string>;

// Converts between the Vec4 the scene keeps and the packed value the picker and swatches use; the
// two functions undo each other through math::PackColor and math::UnpackColor.
uint32_t PackRgba(const math::Vec4& c) { return math::PackColor({c.r, c.g, c.b, c.a}); }
math::Vec4 UnpackRgba(uint32_t argb) {
    const math::ColorValue c = math::UnpackColor(argb);
    return {c.r, c.g, c.b, c.a};
}

// The output sizes the camera and scene boxes offer.
std::vector<std::pair<QString, int32_t>> SizeItems(std::initializer_list<int32_t> sizes) {
    std::vector<std::pair<QString, int32_t>> items;
    // Each entry shows the size as text and stores the number itself: {32, 64} gives ("32", 32),
    // ("64", 64).
    for (int32_t size : sizes) items.emplace_back(QString::number(size), size);
    return items;
}

// Writes a colour to the item the picker was opened on; false once the item is gone.
using ColorWrite = std::function<bool(ItemRef item, int32_t which, uint32_t argb)>;

// A swatch: the colour shown and, on a click, the picker on that colour with the item selected
// then as its target, looked up again at every write (nothing is written once it is gone).
Binding Swatch(PanelHost& host, Panel* panel, int32_t id, const char* label, int32_t which,
               std::function<std::optional<uint32_t>()> color, ColorWrite write) {
    Binding b{.id = id, .kind = ControlKind::Swatch, .label = label};
    b.color = color;
    b.animated = true;
    // The host is captured by reference and the panel as a raw pointer, so the binding must not
    // outlive either.
    b.press = [&host, panel, id, which, color, write] {
        ColorPicker* picker = host.picker();
        const std::optional<uint32_t> now = color();
        // No picker, or no colour because nothing is selected, and the press does nothing.
        if (!picker || !now) return;
        picker->PickForTarget(
            which, [write, item = host.item()](int32_t w, uint32_t argb) { return write(item, w, argb); }, *now,
            panel->control(id));
    };
    return b;
}

// An edit of a number with its spin.
Binding Number_(int32_t id, const char* label, int32_t spinId, double step, std::function<Number()> get,
                std::function<void(double)> set, const char* undo, const char* format = "%.4f") {
    // Nothing here checks the value; each setter clamps or rejects it itself.
    return Binding{.id = id, .kind = ControlKind::Edit, .label = label, .get = std::move(get), .set = std::move(set),
                   .undo = undo, .step = step, .spinId = spinId, .format = format};
}

Binding Check(int32_t id, const char* label, std::function<Number()> get, std::function<void(double)> set,
              const char* undo) {
    return Binding{.id = id, .kind = ControlKind::Check, .label = label, .get = std::move(get), .set = std::move(set),
                   .undo = undo};
}

Binding Name(int32_t id, const char* label, std::function<Text()> get, std::function<void(const std::string&)> set,
             const char* undo) {
    Binding b{.id = id, .kind = ControlKind::Text, .label = label, .undo = undo};
    b.getText = std::move(get);
    b.setText = std::move(set);
    return b;
}

Binding Button(int32_t id, const char* label, std::function<void()> press) {
    Binding b{.id = id, .kind = ControlKind::Button, .label = label};
    b.press = std::move(press);
    return b;
}

std::unique_ptr<Panel> CameraPanel(PanelHost& host) {
    auto panel = std::make_unique<Panel>(panel::kCamera, "Camera", host.context());
    panel->refreshMs = 102;
    // The target is worked out at each edit from the current selection's slot, not fixed when the
    // panel is built.
    panel->target = [&host] { return app::EditTarget::Camera(host.item().slot); };
    // The lens edits: the setter, then the projection again. A value that makes no projection (near
    // not below far, a field of view outside 0..pi, an aspect of 0 or less) is not taken: the camera
    // could not keep it through a save.
    using Valid = bool (*)(const scene::Camera&, double);
    // Each call makes a getter and setter pair for one float lens property, reached through
    // member-function pointers.
    const auto lens = [&host](float (scene::Camera::*get)() const, void (scene::Camera::*set)(float), Valid valid) {
        return std::pair<std::function<Number()>, std::function<void(double)>>{
            [&host, get]() -> Number {
                // With no camera selected the getter gives nullopt, as every getter in this panel
                // does.
                if (scene::Camera* c = host.camera()) return double((c->*get)());
                return std::nullopt;
            },
            [&host, set, valid](double v) {
                scene::Camera* c = host.camera();
                // The finiteness test runs on the float, so a value too large for float, such as
                // 1e39, turns infinite and is dropped.
                if (!c || !std::isfinite(float(v)) || !valid(*c, v)) return;
                (c->*set)(float(v));
                c->BuildProjection();
            }};
    };
    // Boolean properties travel as 1.0 and 0.0; the setter treats any non-zero value as true.
    const auto on = [&host](bool (scene::Camera::*get)() const, void (scene::Camera::*set)(bool)) {
        return std::pair<std::function<Number()>, std::function<void(double)>>{
            [&host, get]() -> Number {
                if (scene::Camera* c = host.camera()) return (c->*get)() ? 1.0 : 0.0;
                return std::nullopt;
            },
            [&host, set](double v) {
                if (scene::Camera* c = host.camera()) (c->*set)(v != 0);
            }};
    };
    auto near = lens(&scene::Camera::nearPlane, &scene::Camera::SetNear,
                     [](const scene::Camera& c, double v) { return float(v) < c.farPlane(); });
    auto far = lens(&scene::Camera::farPlane, &scene::Camera::SetFar,
                    [](const scene::Camera& c, double v) { return float(v) > c.nearPlane(); });
    auto aspect = lens(&scene::Camera::aspect, &scene::Camera::SetAspect,
                       [](const scene::Camera&, double v) { return v > 0; });
    auto fov = lens(&scene::Camera::fov, &scene::Camera::SetFov,
                    [](const scene::Camera&, double v) { return v > 0 && v < std::numbers::pi; });
    auto keys = on(&scene::Camera::lensKeys, &scene::Camera::SetLensKeys);
    auto rtt = on(&scene::Camera::renderToTexture, &scene::Camera::SetRenderToTexture);
    auto twice = on(&scene::Camera::doubleBuffered, &scene::Camera::SetDoubleBuffered);
    auto textured = on(&scene::Camera::drawTexturedObjects, &scene::Camera::SetDrawTexturedObjects);
    std::vector<Binding> table{
        Name(1065, "", [&host]() -> Text { return host.camera() ? Text(host.camera()->name()) : std::nullopt; },
             [&host](const std::string& s) { if (host.camera()) host.camera()->SetName(s); }, "Camera Name"),
        Number_(1024, "Near Plane", 1151, 0.1, near.first, near.second, "Near Plane"),
        Number_(1021, "Far Plane", 1150, 0.5, far.first, far.second, "Far Plane"),
        Number_(1022, "Aspect (4:3)", 1148, 0.1, aspect.first, aspect.second, "Aspect"),
        Number_(1023, "Field of View", 1149, 0.2, fov.first, fov.second, "Field of View"),
        Check(1182, "Animate", keys.first, keys.second, "Animate Lens"),
        Check(1071, "Render To Texture", rtt.first, rtt.second, "Render To Texture"),
        Number_(1254, "Interval", 1255, 1,
                [&host]() -> Number { return host.camera() ? Number(host.camera()->interval()) : std::nullopt; },
                [&host](double v) { if (host.camera()) host.camera()->SetInterval(int32_t(std::clamp(v, 0.0, 50.0))); },
                "Interval", "%d"),
        Binding{.id = 1195, .kind = ControlKind::Combo, .label = "Size",
                .get = [&host]() -> Number { return host.camera() ? Number(host.camera()->outputSize()) : std::nullopt; },
                .set = [&host](double v) { if (host.camera()) host.camera()->SetOutputSize(int32_t(v)); },
                .undo = "Output Size", .items = SizeItems({32, 64, 128, 256, 512, 1024})},
        Check(1256, "Camera is recording what was recorded", twice.first, twice.second, "Double Buffer"),
        Check(1257, "Render object with this texture on this texture", textured.first, textured.second,
              "Textured Objects"),
        Button(1106, "Apply",
               [&host] {
                   scene::Camera* c = host.camera();
                   gfx::Device* device = host.scene().resources().textures().GetDevice();
                   // Nothing is created without a selected camera and a texture device, and the
                   // result is discarded.
                   if (c && device) (void)c->CreateOutput(*device, host.scene());
               }),
    };
    for (Binding& b : table)
        if (b.id >= 1021 && b.id <= 1024) b.animated = true;
    panel->Build(std::move(table));
    return panel;
}

std::unique_ptr<Panel> LightPanel(PanelHost& host) {
    auto panel = std::make_unique<Panel>(panel::kLight, "Light", host.context());
    panel->refreshMs = 100;
    // The getter reads the shape from the light's d3dLight() struct through a data-member pointer,
    // but the setter writes through scene::Light's own setter.
    panel->target = [&host] { return app::EditTarget::Light(host.item().slot); };
    Panel* self = panel.get();
    const auto shape = [&host](float gfx::Light::*field, void (scene::Light::*set)(float), int32_t id, const char* label,
                               int32_t spin, double step, const char* undo) {
        return Number_(
            id, label, spin, step,
            [&host, field]() -> Number {
                if (scene::Light* l = host.light()) return double(l->d3dLight().*field);
                return std::nullopt;
            },
            [&host, set](double v) { if (scene::Light* l = host.light()) (l->*set)(float(v)); }, undo);
    };
    // One radio per light type. The setter ignores its value and sets type t, so choosing a button
    // always selects that type.
    const auto type = [&host](int32_t id, const char* label, gfx::LightType t) {
        return Binding{.id = id, .kind = ControlKind::Radio, .label = label,
                       .get = [&host, t]() -> Number {
                           if (scene::Light* l = host.light()) return l->type() == t ? 1.0 : 0.0;
                           return std::nullopt;
                       },
                       .set = [&host, t](double) {
                           if (scene::Light* l = host.light()) l->SetType(t);
                           // The tree is told to change after the type is set, when the context
                           // provides the callback.
                           if (host.context().treeChanged) host.context().treeChanged();
                       },
                       .undo = "Light Type"};
    };
    const auto colour = [&host](int32_t which) {
        return std::function<std::optional<uint32_t>()>([&host, which]() -> std::optional<uint32_t> {
            scene::Light* l = host.light();
            if (!l) return std::nullopt;
            // which 1 gives the diffuse colour; any other value gives specular. Matching swatches
            // use 1 and 2.
            return PackRgba(which == 1 ? l->diffuse() : l->specular());
        });
    };
    const auto write = [&host](ItemRef item, int32_t which, uint32_t argb) {
        // The light is looked up by slot when the picker writes, so a light deleted in the
        // meantime makes the write return false.
        scene::Light* l = host.scene().light(item.slot);
        if (!l) return false;
        l->SetColor(which, argb);
        return true;
    };
    std::vector<Binding> table{
        Name(1065, "", [&host]() -> Text { return host.light() ? Text(host.light()->name()) : std::nullopt; },
             [&host](const std::string& s) { if (host.light()) host.light()->SetName(s); }, "Light Name"),
        type(1016, "Directional", gfx::LightType::Directional),
        type(1017, "Point", gfx::LightType::Point),
        type(1018, "Spot", gfx::LightType::Spot),
        Swatch(host, self, 1059, "Color of Light", 1, colour(1), write),
        Swatch(host, self, 1060, "Specular", 2, colour(2), write),
        shape(&gfx::Light::range, &scene::Light::SetRange, 1049, "Range", 1151, 1, "Range"),
        shape(&gfx::Light::attenuation1, &scene::Light::SetAttenuation, 1050, "Attenuation", 1152, 0.00125,
              "Attenuation"),
        shape(&gfx::Light::theta, &scene::Light::SetTheta, 1051, "Theta", 1155, 0.05, "Theta"),
        shape(&gfx::Light::phi, &scene::Light::SetPhi, 1052, "Phi", 1154, 0.05, "Phi"),
    };
    panel->Build(std::move(table));
    return panel;
}

std::unique_ptr<Panel> ScenePanel(PanelHost& host) {
    auto panel = std::make_unique<Panel>(panel::kScene, "Scene", host.context());
    panel->refreshMs = 100;
    // Scene settings are edited whatever item is selected.
    panel->target = [] { return app::EditTarget::SceneSettings(); };
    Panel* self = panel.get();
    const auto colour = [&host](const math::ColorValue& (scene::Scene::*get)() const) {
        return std::function<std::optional<uint32_t>()>(
            [&host, get]() -> std::optional<uint32_t> { return math::PackColor((host.scene().*get)()); });
    };
    const auto write = [&host](ItemRef, int32_t which, uint32_t argb) {
        // The item passed by the picker is ignored and the write always succeeds, because the
        // target is the scene itself.
        host.scene().SetColor(which, argb);
        return true;
    };
    // A generic lambda that takes any scene getter pointer and returns a getter converting its
    // value to double.
    const auto value = [&host](auto get) { return [&host, get]() -> Number { return double((host.scene().*get)()); }; };
    std::vector<Binding> table{
        Name(1065, "", [&host]() -> Text { return host.scene().name(); },
             [&host](const std::string& s) { host.scene().SetName(s); }, "Scene Name"),
        Swatch(host, self, 1066, "Scene Color", 1, colour(&scene::Scene::sceneColor), write),
        Swatch(host, self, 1060, "Ambient Light", 2, colour(&scene::Scene::ambientLight), write),
        Swatch(host, self, 1061, "Fog Color", 3, colour(&scene::Scene::fogColor), write),
        Number_(1070, "Speed ", 1154, 0.5, value(&scene::Scene::speed),
                [&host](double v) { host.scene().SetSpeed(float(v)); }, "Speed"),
        Check(1136, "Scene Motion Blur", value(&scene::Scene::motionBlur),
              [&host](double v) { host.scene().SetMotionBlur(v != 0); }, "Motion Blur"),
        Check(1067, "Apply Fog", value(&scene::Scene::applyFog),
              [&host](double v) { host.scene().SetApplyFog(v != 0); }, "Apply Fog"),
        Number_(1068, "Fog Begin", 1161, 1, value(&scene::Scene::fogBegin),
                [&host](double v) { host.scene().SetFog(float(v), host.scene().fogEnd()); }, "Fog Begin"),
        Number_(1069, "Fog End", 1153, 1, value(&scene::Scene::fogEnd),
                [&host](double v) { host.scene().SetFog(host.scene().fogBegin(), float(v)); }, "Fog End"),
        Check(1071, "Render To Texture", value(&scene::Scene::renderToTexture),
              [&host](double v) { host.scene().SetRenderToTexture(v != 0); }, "Render To Texture"),
        Number_(1074, "Interval", 1163, 1, value(&scene::Scene::renderInterval),
                [&host](double v) { host.scene().SetRenderInterval(int32_t(std::clamp(v, 0.0, 50.0))); }, "Interval",
                "%d"),
        Binding{.id = 1195, .kind = ControlKind::Combo, .label = "Size", .get = value(&scene::Scene::renderSize),
                .set = [&host](double v) { host.scene().SetRenderSize(int32_t(v)); }, .undo = "Render Size",
                .items = SizeItems({32, 64, 128, 256, 512, 1024})},
        Button(1106, "Apply", [&host] { (void)host.scene().RebuildRenderTarget(); }),
    };
    for (Binding& b : table)
        if (b.id == 1068 || b.id == 1069 || b.kind == ControlKind::Swatch) b.animated = true;
    panel->Build(std::move(table));
    return panel;
}

std::unique_ptr<Panel> ProjectPanel(PanelHost& host) {
    auto panel = std::make_unique<Panel>(panel::kProject, "Screensaver", host.context());
    // refreshMs is not set, so this panel keeps Panel's default.
    panel->target = [] { return app::EditTarget::ProjectSettings(); };
    // Each field's label also serves as its undo name.
    const auto field = [&host](int32_t id, const char* label, std::string project::ProjectSettings::*member) {
        return Name(
            id, label, [&host, member]() -> Text { return host.project().settings.*member; },
            [&host, member](const std::string& s) { host.project().settings.*member = s; }, label);
    };
    std::vector<Binding> table{
        field(1177, "Screensaver Name", &project::ProjectSettings::title),
        field(1115, "Music ", &project::ProjectSettings::musicPath),
        field(1117, "Author", &project::ProjectSettings::author),
        field(1116, "Author URL", &project::ProjectSettings::authorUrl),
        field(1180, "Output File", &project::ProjectSettings::outputPath),
        Button(1179, "Build", [&host] { if (host.context().buildSaver) host.context().buildSaver(); }),
        field(1187, "Scr ID", &project::ProjectSettings::scrId),
        field(1118, "Screensaver Setup Flash", &project::ProjectSettings::setupFlashPath),
        field(1119, "Preview Box  Flash", &project::ProjectSettings::previewFlashPath),
    };
    panel->Build(std::move(table));
    return panel;
}

// The frame panel's texture wraps: a grid of (pass position, stage) checkboxes that make and
// delete wraps, radio buttons choosing the wrap the edits below show, and its mode and motion.
void AddWrapGrid(PanelHost& host, std::vector<Binding>& table) {
    struct Grid {
        int32_t pass = 0;   // the first of the three pass positions shown
        int32_t page = 0;   // 0: stages 0 and 1; 1: stages 2 and 3
        int32_t row = -1, stage = -1;  // the wrap being edited
    };
    // The grid is shared by every binding made below and lives as long as any of them.
    auto grid = std::make_shared<Grid>();
    // Control k from 0 to 5 maps to pass position pass + k/2 and stage k%2 + 2*page. Example: pass
    // 4, page 1, k 3 gives (5, 3).
    const auto cell = [grid](int k) { return std::pair<int32_t, int32_t>{grid->pass + k / 2, k % 2 + 2 * grid->page}; };
    const auto binding = [&host]() -> scene::MaterialBinding* {
        scene::Frame* f = host.object();
        return f ? f->materialBinding() : nullptr;
    };
    // Each call returns the wrap under the radio choice, or null when there is no object or no
    // material binding.
    const auto chosen = [grid, binding]() -> scene::TextureWrap* {
        scene::MaterialBinding* b = binding();
        return b ? b->wrap(grid->row, grid->stage) : nullptr;
    };
    for (int k = 0; k < 3; ++k) {
        table.push_back(Binding{.id = std::array{1250, 1251, 1115}[size_t(k)], .kind = ControlKind::Label, .label = "Pass",
                                .getText = [grid, k]() -> Text { return std::to_string(grid->pass + k + 1); }});
    }
    table.push_back(Binding{.id = 1196, .kind = ControlKind::Spin, .label = "",
                            .stepBy = [grid](int d) { grid->pass = std::clamp(grid->pass - d, 0, 16); }});
    for (int k = 0; k < 2; ++k) {
        table.push_back(Binding{.id = 1073 + k, .kind = ControlKind::Label, .label = "",
                                .getText = [grid, k]() -> Text { return "Tex " + std::to_string(2 * grid->page + k + 1); }});
    }
    table.push_back(Binding{.id = 1249, .kind = ControlKind::Spin, .label = "",
                            .stepBy = [grid](int d) { grid->page = d >= 0 ? 1 : 0; }});
    for (int k = 0; k < 6; ++k) {
        table.push_back(Check(
            1200 + k, "",
            [&host, binding, cell, k]() -> Number {
                if (!host.object()) return std::nullopt;
                const auto [row, stage] = cell(k);
                // A checkbox is ticked when a wrap exists at its cell. With no object it gives
                // nullopt.
                return binding() && binding()->wrap(row, stage) ? 1.0 : 0.0;
            },
            [&host, grid, cell, k](double on) {
                scene::Frame* f = host.object();
                if (!f) return;
                const auto [row, stage] = cell(k);
                if (on != 0) {
                    // Ticking goes through Binding(), while unticking goes through
                    // materialBinding() and does nothing when the object has no binding.
                    f->Binding().EditWrap(row, stage, f->size());
                } else if (f->materialBinding()) {
                    f->materialBinding()->DeleteWrap(row, stage);
                    // When the deleted wrap was the chosen one, the choice is cleared, so the
                    // edits below stop showing it.
                    if (grid->row == row && grid->stage == stage) grid->row = grid->stage = -1;
                }
            },
            "Texture Wrap"));
    }
    for (int k = 0; k < 6; ++k) {
        table.push_back(Binding{.id = 1210 + k, .kind = ControlKind::Radio, .label = "",
                                .get = [binding, grid, cell, k]() -> Number {
                                    const auto [row, stage] = cell(k);
                                    // A cell with no wrap gives nullopt rather than 0.
                                    if (!binding() || !binding()->wrap(row, stage)) return std::nullopt;
                                    return grid->row == row && grid->stage == stage ? 1.0 : 0.0;
                                },
                                .set = [grid, cell, k](double) { std::tie(grid->row, grid->stage) = cell(k); },
                                .undo = "Choose Wrap"});
    }
    const std::pair<int32_t, const char*> modes[] = {
        {1101, "Original"}, {1102, "Projected"}, {1103, "Environment"}, {1104, "Camera"}};
    // The radios' order and the stored mode codes differ: Original 0, Projected 3, Environment 1,
    // Camera 2.
    const int16_t codes[] = {0, 3, 1, 2};
    for (size_t m = 0; m < 4; ++m) {
        const int16_t code = codes[m];
        table.push_back(Binding{.id = modes[m].first, .kind = ControlKind::Radio, .label = modes[m].second,
                                .get = [chosen, code]() -> Number {
                                    if (scene::TextureWrap* w = chosen()) return w->mode() == code ? 1.0 : 0.0;
                                    return std::nullopt;
                                },
                                .set = [chosen, code](double) { if (scene::TextureWrap* w = chosen()) w->SetMode(code); },
                                .undo = "Wrap Mode"});
    }
    // The wrap's numbers: a component of a vector the wrap holds, read and written through it.
    struct Part {
        int32_t id;
        const char* label;
        int32_t spin;
        double step;
        int axis;
        int which;  // 0 tile, 1 origin, 2 scroll, 3 direction, 4 spin
    };
    const Part parts[] = {{1023, "Tile X", 1152, 0.1, 0, 0},      {1025, "Tile Y", 1152, 0.1, 1, 0},
                          {1026, "Origin X", 1152, 0.1, 0, 1},    {1027, "Origin Y", 1152, 0.1, 1, 1},
                          {1028, "Velocity X", 1153, 0.01, 0, 2}, {1029, "Velocity Y", 1153, 0.01, 1, 2},
                          {1030, "Direction X", 1150, 0.1, 0, 3}, {1031, "Direction Y", 1150, 0.1, 1, 3},
                          {1032, "Direction Z", 1150, 0.1, 2, 3}, {1015, "Rotation X", 1149, 1.0 / 300, 0, 4},
                          {1016, "Rotation Y", 1149, 1.0 / 300, 1, 4}, {1017, "Rotation Z", 1149, 1.0 / 300, 2, 4}};
    for (const Part& part : parts) {
        table.push_back(Number_(
            part.id, part.label, part.spin, part.step,
            [chosen, part]() -> Number {
                scene::TextureWrap* w = chosen();
                if (!w) return std::nullopt;
                switch (part.which) {
                case 0: return w->tile()[part.axis];
                case 1: return w->origin()[part.axis];
                case 2: return w->scroll()[part.axis];
                case 3: return w->direction()[part.axis];
                default: return w->spin()[part.axis];
                }
            },
            [chosen, part](double v) {
                scene::TextureWrap* w = chosen();
                if (!w) return;
                const float f = float(v);
                // The first three kinds are 2-component vectors and the others 3-component. Each
                // setter copies the vector, replaces one axis and writes the whole vector back.
                if (part.which < 3) {
                    scene::Vec2 value = part.which == 0 ? w->tile() : part.which == 1 ? w->origin() : w->scroll();
                    value[part.axis] = f;
                    part.which == 0 ? w->SetTile(value) : part.which == 1 ? w->SetOrigin(value) : w->SetScroll(value);
                } else {
                    math::Vec3 value = part.which == 3 ? w->direction() : w->spin();
                    value[part.axis] = f;
                    part.which == 3 ? w->SetDirection(value) : w->SetSpin(value);
                }
            },
            "Texture Wrap"));
    }
}

std::unique_ptr<Panel> FramePanel(PanelHost& host) {
    auto panel = std::make_unique<Panel>(panel::kFrame, "Object", host.context());
    panel->refreshMs = 100;
    // Edits are recorded against the selected object's slot, read at the time of each edit.
    panel->target = [&host] { return app::EditTarget::Object(host.item().slot); };
    Panel* self = panel.get();
    const auto order = [&host](int32_t id, const char* label, int32_t code) {
        return Binding{.id = id, .kind = ControlKind::Radio, .label = label,
                       .get = [&host, code]() -> Number {
                           // A deferred object shows no order radio checked, whatever its code.
                           if (scene::Frame* f = host.object()) return f->renderOrderCode() == code && !f->deferred();
                           return std::nullopt;
                       },
                       .set = [&host, code](double) { if (scene::Frame* f = host.object()) f->SetRenderOrder(code); },
                       .undo = "Render Order"};
    };
    const auto colors = [&host]() -> scene::MaterialColors* {
        scene::Frame* f = host.object();
        // Null when nothing is selected or the object has no material binding; the colour swatches
        // and Power then show nothing.
        return f && f->materialBinding() ? f->materialBinding()->colors() : nullptr;
    };
    const auto colour = [colors](int32_t which) {
        return std::function<std::optional<uint32_t>()>([colors, which]() -> std::optional<uint32_t> {
            scene::MaterialColors* c = colors();
            if (!c) return std::nullopt;
            // which 1 is diffuse, 2 emissive and anything else specular, matching the Diffuse,
            // Emissive and Specular swatches.
            return PackRgba(which == 1 ? c->diffuse : which == 2 ? c->emissive : c->specular);
        });
    };
    const auto write = [&host](ItemRef item, int32_t which, uint32_t argb) {
        // The object is looked up again by the slot from the moment of the press, so a deleted
        // object or a dropped binding makes the write return false.
        scene::Frame* f = host.scene().object(item.slot);
        scene::MaterialColors* c = f && f->materialBinding() ? f->materialBinding()->colors() : nullptr;
        if (!c) return false;
        (which == 1 ? c->diffuse : which == 2 ? c->emissive : c->specular) = UnpackRgba(argb);
        // lastTime is set to -1 by every colour write in this panel, including Use and Power
        // below.
        c->lastTime = -1;
        return true;
    };
    std::vector<Binding> table{
        Binding{.id = 1065, .kind = ControlKind::Label, .label = "",
                .getText = [&host]() -> Text { return host.object() ? Text(host.object()->name()) : std::nullopt; }},
        order(1121, "First", 1),
        order(1123, "Middle", 0),
        order(1122, "Last", 2),
        Check(1183, "Fix 2 Cam",
              [&host]() -> Number {
                  return host.object() ? Number(host.object()->parentMode() == scene::ParentMode::Camera) : std::nullopt;
              },
              [&host](double v) {
                  if (host.object())
                      host.object()->SetParentMode(v != 0 ? scene::ParentMode::Camera : scene::ParentMode::Parent);
              },
              "Fix 2 Cam"),
        Check(1184, "look@cam",
              [&host]() -> Number {
                  return host.object() ? Number(host.object()->facingMode() == scene::FacingMode::Camera) : std::nullopt;
              },
              [&host](double v) {
                  if (host.object())
                      host.object()->SetFacingMode(v != 0 ? scene::FacingMode::Camera : scene::FacingMode::Own);
              },
              "look@cam"),
        Check(1090, "Use",
              [colors]() -> Number { return colors() ? Number(colors()->use != 0) : Number(0.0); },
              [&host](double v) {
                  if (scene::Frame* f = host.object()) {
                      // The setter goes through Binding().EditColors(), not through the colors()
                      // lookup the getter uses.
                      f->Binding().EditColors().use = v != 0 ? 1 : 0;
                      f->Binding().EditColors().lastTime = -1;
                  }
              },
              "Use Colors"),
        Swatch(host, self, 1091, "Diffuse", 1, colour(1), write),
        Swatch(host, self, 1066, "Emissive", 2, colour(2), write),
        Swatch(host, self, 1067, "Specular", 3, colour(3), write),
        Number_(1092, "Power", 0, 0, [colors]() -> Number { return colors() ? Number(colors()->power) : std::nullopt; },
                [colors](double v) {
                    if (scene::MaterialColors* c = colors()) c->power = float(v), c->lastTime = -1;
                },
                "Power"),
        Check(1089, "Use",
              [&host]() -> Number {
                  scene::Frame* f = host.object();
                  if (!f) return std::nullopt;
                  // Nullopt with no object, but 0 when the object has no material binding.
                  return f->materialBinding() ? f->materialBinding()->use != 0 : 0.0;
              },
              [&host](double v) { if (scene::Frame* f = host.object()) f->Binding().use = v != 0 ? 1 : 0; }, "Use Material"),
        Binding{.id = 1093, .kind = ControlKind::Combo, .label = "Material Name",
                .get = [&host]() -> Number {
                    scene::Frame* f = host.object();
                    if (!f) return std::nullopt;
                    // An object with no binding shows slot 0, the "None" entry.
                    return f->materialBinding() ? f->materialBinding()->slot : 0;
                },
                .set = [&host](double v) {
                    if (scene::Frame* f = host.object()) f->Binding().slot = int32_t(v);
                    if (host.context().treeChanged) host.context().treeChanged();  // "%s - %s"
                },
                .undo = "Material",
                .listItems = [&host] {
                    std::vector<std::pair<QString, int32_t>> items{{"None", 0}};
                    const scene::MaterialList& materials = host.scene().materials();
                    // Slot 0 is never listed from the materials because it is the "None" entry;
                    // empty slots are skipped.
                    for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
                        if (const scene::Material* m = materials.at(slot))
                            items.emplace_back(QString::fromStdString(m->name()), slot);
                    return items;
                }},
    };
    // The wrap grid's bindings follow the colour and material ones in the same table.
    AddWrapGrid(host, table);
    panel->Build(std::move(table));
    return panel;
}

std::unique_ptr<Panel> TransformPanel(PanelHost& host, std::function<scene::SceneObject*()> item) {
    auto panel = std::make_unique<Panel>(panel::kTransform, "Transformations", host.context());
    panel->columns = 3;
    panel->target = [&host] {
        const ItemRef ref = host.transformedItem();
        // Any kind other than camera or light, including no item at all, is recorded as an object
        // edit.
        return ref.kind == ItemKind::Camera  ? app::EditTarget::Camera(ref.slot)
               : ref.kind == ItemKind::Light ? app::EditTarget::Light(ref.slot)
                                             : app::EditTarget::Object(ref.slot);
    };
    std::vector<Binding> table;
    const char* names[] = {"Position X", "Position Y", "Position Z", "Scale X", "Scale Y", "Scale Z"};
    for (int i = 0; i < 6; ++i) {
        const bool scale = i >= 3;
        const int axis = i % 3;
        // The ids run 1001 to 1006 and the spins 1151 to 1156. Example: i 4 is Scale Y, axis 1,
        // with a step of 0.1.
        Binding b = Number_(
            1001 + i, names[i], 1151 + i, scale ? 0.1 : 1,
            [item, scale, axis]() -> Number {
                scene::SceneObject* o = item();
                if (!o) return std::nullopt;
                return double((scale ? o->scale() : o->position())[axis]);
            },
            [item, scale, axis](double v) {
                scene::SceneObject* o = item();
                if (!o) return;
                math::Vec3 value = scale ? o->scale() : o->position();
                value[axis] = float(v);
                scale ? o->SetScale(value.x, value.y, value.z) : o->SetPosition(value.x, value.y, value.z);
                // After the value is set, a key is committed for the vector that changed.
                scale ? o->CommitScaleKey() : o->CommitPositionKey();
            },
            scale ? "Scale" : "Move");
        b.animated = true;
        table.push_back(std::move(b));
    }
    panel->Build(std::move(table));
    return panel;
}

}  // namespace

void BuildItemPanels(PanelHost& host) {
    host.Add(CameraPanel(host));
    host.Add(LightPanel(host));
    host.Add(ScenePanel(host));
    host.Add(FramePanel(host));
    host.Add(ProjectPanel(host));
    // The transformed item is resolved again on every call, so the panel follows the selection.
    // With no item, all six bindings get nullptr and show nothing.
    host.Add(TransformPanel(host, [&host]() -> scene::SceneObject* {
        const ItemRef ref = host.transformedItem();
        scene::Scene& scene = host.scene();
        switch (ref.kind) {
        case ItemKind::Camera: return scene.camera(ref.slot);
        case ItemKind::Light: return scene.light(ref.slot);
        case ItemKind::Object: return scene.object(ref.slot);
        default: return nullptr;
        }
    }));
}

}  // namespace orv::ui
