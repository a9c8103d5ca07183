// bench/panels_bench.cpp: switching the selection between a camera, a light, an object and the
// scene (tree item to panel filled and painted) against showing and hiding the same panels
// unfilled; rebuilding the scene tree of 500 objects against inserting 500 plain items.
#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "bench/ratio_reporter.h"
#include "project/project.h"
#include "scene/scene.h"
#include "ui/color_picker.h"
#include "ui/panels/panel_host.h"
#include "ui/scene_tree.h"

namespace orv {
namespace {

// Number of objects in the tree rebuild and of plain items in its baseline, so both sides of that
// ratio insert the same number of rows.
constexpr int kObjects = 500;

// Members are built in declaration order and each takes earlier ones by reference (resources take
// the prompter, project takes both, history takes the project, host takes project and context,
// tree takes project and dispatcher), so reordering the fields would hand a member one not yet
// built.
struct Editor {
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources{prompter};
    project::Project project{resources, prompter};
    app::EditHistory history{project};
    app::CommandDispatcher dispatcher;
    ui::PanelContext context{&history};
    ui::PanelHost host{project, context};
    ui::SceneTree tree{project, dispatcher};

    // Fills slots 0 to objects-1 with named frames and adds one point light, then shows the host
    // and connects tree selection to host.Select before the first Rebuild, so picking a tree item
    // switches the panel.
    explicit Editor(int objects) {
        for (int i = 0; i < objects; ++i) {
            auto frame = std::make_unique<scene::Frame>();
            frame->SetName("Object " + std::to_string(i));
            project.current().PutObject(i, std::move(frame));
        }
        project.current().AddLight(gfx::LightType::Point);
        host.SetFrameDriven(true);
        host.resize(220, 500);
        host.show();
        // The lambda keeps `this`; every Editor here is made with new and never deleted, so the
        // pointer stays valid for the whole run.
        tree.onItemSelected = [this](ui::ItemRef ref) { host.Select(ref); };
        tree.Rebuild();
    }
};

// One-object editor built on first call and shared by SwitchSelection and ShowPanelsUnfilled, so
// both sides measure the same host and panels.
Editor& SmallEditor() {
    static Editor* editor = new Editor(1);
    return *editor;
}

// Cycled in this order: camera, light, object, scene; the light path names the point light the
// Editor adds.
const char* const kPaths[] = {"Cameras/Default Cam", "Lights/Light 0 (Point)", "Scene/Object 0", "Scene"};

void SwitchSelection(benchmark::State& state) {
    Editor& e = SmallEditor();
    size_t n = 0;
    for (auto _ : state) {
        // n++ % 4 picks a different item each iteration, so every iteration is a real switch; the
        // repaint that follows puts painting inside the timed part.
        e.tree.setCurrentItem(e.tree.FindPath(kPaths[n++ % 4]));
        e.host.current()->repaint();
    }
}

void ShowPanelsUnfilled(benchmark::State& state) {
    Editor& e = SmallEditor();
    // The same four panels in the same order as kPaths, shown directly without a selection filling
    // them.
    const int32_t dialogs[] = {ui::panel::kCamera, ui::panel::kLight, ui::panel::kFrame, ui::panel::kScene};
    size_t n = 0;
    for (auto _ : state) {
        ui::Panel* panel = e.host.panel(dialogs[n++ % 4]);
        e.host.ShowPanel(panel);
        panel->repaint();
    }
}

void RebuildTree(benchmark::State& state) {
    // A separate 500-object editor, built only when this benchmark first runs.
    static Editor* editor = new Editor(kObjects);
    for (auto _ : state) editor->tree.Rebuild();
}

void InsertPlainItems(benchmark::State& state) {
    QTreeWidget tree;
    for (auto _ : state) {
        // clear deletes the previous items, so each iteration builds the root, its 500 children
        // and the expansion from an empty tree.
        tree.clear();
        auto* root = new QTreeWidgetItem(&tree, QStringList("Scene"));
        for (int i = 0; i < kObjects; ++i) new QTreeWidgetItem(root, QStringList(QString("Object %1").arg(i)));
        tree.expandAll();
    }
}

void PrintRatios(const bench::RatioReporter& times) {
    const double switching = times.CpuTime("SwitchSelection"), shown = times.CpuTime("ShowPanelsUnfilled");
    const double rebuild = times.CpuTime("RebuildTree"), plain = times.CpuTime("InsertPlainItems");
    // A benchmark filtered out of the run reads as 0, so nothing is printed rather than dividing
    // by it.
    if (switching <= 0 || shown <= 0 || rebuild <= 0 || plain <= 0) return;
    // These benchmarks have no unit set, so their times are in nanoseconds and dividing by 1000
    // gives microseconds.
    std::printf("\nselection switch to a filled, painted panel %.1f us, panels shown unfilled %.1f us: %.2fx "
                "(target: at most 2x)\n",
                switching / 1000, shown / 1000, switching / shown);
    std::printf("tree rebuild of %d objects %.1f us, %d plain items %.1f us: %.2fx (target: at most 2x)\n", kObjects,
                rebuild / 1000, kObjects, plain / 1000, rebuild / plain);
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    // Uses the offscreen platform so the run needs no display; a value already in the environment
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application must exist before any widget; the editors are only built inside the
    // benchmark functions, which run after this.
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("SwitchSelection", orv::SwitchSelection);
    benchmark::RegisterBenchmark("ShowPanelsUnfilled", orv::ShowPanelsUnfilled);
    benchmark::RegisterBenchmark("RebuildTree", orv::RebuildTree);
    benchmark::RegisterBenchmark("InsertPlainItems", orv::InsertPlainItems);
    orv::bench::RatioReporter reporter(orv::PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}
