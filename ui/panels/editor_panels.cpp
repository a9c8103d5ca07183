// ui/panels/editor_panels.cpp
#include "ui/panels/editor_panels.h"

#include <QVBoxLayout>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "project/project.h"
#include "scene/scene.h"
#include "ui/color_picker.h"
#include "ui/editor_menus.h"
#include "ui/main_frame.h"
#include "ui/panels/panel_host.h"
#include "ui/scene_tree.h"
#include "ui/texture_viewer.h"

namespace orv::ui {

void EditorPanels::Refresh() {
    // The tree is rebuilt before the panels are refilled, so a panel that reads the tree's current
    // item sees the new model.
    tree->Rebuild();
    host->Refill();
}

std::unique_ptr<EditorPanels> InstallPanels(MainFrame& frame, project::Project& project,
                                            app::CommandDispatcher& dispatcher, app::EditHistory& history,
                                            std::function<void()> changed) {
    auto panels = std::make_unique<EditorPanels>();
    // The lambdas below keep this raw pointer. The object stays at the same address when the
    // unique_ptr is handed to the caller, so they work as long as the caller keeps it.
    EditorPanels* self = panels.get();
    // The lambda reads self->tree when it is called, so it is safe to build it before the tree
    // exists.
    PanelContext context{&history, changed, [self] { self->tree->Rebuild(); }};
    panels->host = new PanelHost(project, context);
    panels->tree = new SceneTree(project, dispatcher);
    panels->picker = new ColorPicker(frame.palette());
    auto* paletteLayout = new QVBoxLayout(frame.palette());
    paletteLayout->setContentsMargins(0, 0, 0, 0);
    paletteLayout->addWidget(panels->picker);
    // This overrides the 200 x 200 the frame gave the palette, making room for the picker.
    frame.palette()->resize(220, 260);
    panels->host->SetPicker(panels->picker);

    panels->tree->history = &history;
    panels->tree->changed = changed;
    panels->tree->onItemSelected = [self](ItemRef ref) {
        // Selecting nothing detaches the picker before the host changes panels, so later picker
        // writes do not reach the item that was shown before.
        if (ref.kind == ItemKind::None) self->picker->Detach();
        self->host->Select(ref);
    };
    // The frame and project are captured by reference and must outlive the tree that holds this
    // callback.
    panels->tree->showTexture = [&frame, &project](int32_t id) {
        gfx::Device* device = project.current().resources().textures().GetDevice();
        std::shared_ptr<gfx::BaseTexture> texture =
            device ? project.current().resources().textures().Resolve(id, 0, 0) : nullptr;
        if (auto* plain = dynamic_cast<gfx::Texture*>(texture.get())) ShowTexture(*frame.textureViewer(), *plain);
    };
    // One drag or one edit session of the picker is one step.
    panels->picker->around = [&history](int32_t session, const std::function<void()>& write) {
        // The fourth argument depends only on the session, kept to 24 bits under a fixed high bit,
        // so every write of one drag or session passes the same value.
        app::EditScope edit(history, "Color", app::EditTarget::Everything(), 0x40000000 | (session & 0xFFFFFF));
        write();
    };
    panels->picker->changed = [self, changed] {
        // The host is refilled first so the panels show the new colour, then the owner's callback
        // runs.
        self->host->Refill();
        if (changed) changed();
    };

    frame.SetContent(BarId::Scene, panels->tree, 0);
    frame.SetContent(BarId::Properties, panels->host, 0);
    frame.SetContent(BarId::Transformations, panels->host->transformations(), 0);
    return panels;
}

}  // namespace orv::ui
