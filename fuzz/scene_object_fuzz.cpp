// fuzz/scene_object_fuzz.cpp
// Loads arbitrary bytes as the record of an object in a scene slot. A source path whose file name
// starts with 'x' loads a small model; any other path is a missing model. Whatever loads must
// save to a record that loads and saves to the same bytes (default wrap included), and must
// compose and draw (mirrors included) without harm.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "anim/animation_clock.h"
#include "scene/object_drawer.h"
#include "scene/object_record.h"
#include "scene/scene_context.h"

using namespace orv;
using namespace orv::scene;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

Status LoadModel(Frame& root, const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name[0] != 'x') return Error{"\"" + path + "\" was not found."};
    root.SetFrameName(name);
    root.SetMesh(std::make_unique<Mesh>("body"));
    Frame& arm = root.InsertChild(std::make_unique<Frame>("arm"));
    arm.SetMesh(std::make_unique<Mesh>("arm"));
    arm.InsertChild(std::make_unique<Frame>("hand"));
    root.InsertChild(std::make_unique<Frame>("leg"));
    return {};
}

class NullPainter : public Painter {
public:
    Matrix World() const override { return world_; }
    void SetWorld(const Matrix& m) override { world_ = m; }
    MaterialPlan PlanMaterial(Frame& frame, const DrawTime&) override {
        const int32_t slot = frame.materialBinding()->slot;
        return {slot > 0, (slot & 1) != 0, slot % 4};
    }
    void DrawMesh(Frame&, const DrawTime&, bool) override {}
    std::unique_ptr<Mesh> CreateBoxMesh(std::string_view name, const Vec3&) override {
        return std::make_unique<Mesh>(name);
    }

private:
    Matrix world_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scene = std::make_shared<SceneContext>();
    scene->activeCamera = Translation(0, 0, -10);
    const std::span<const uint8_t> bytes(data, size);

    Frame root;
    root.SetScene(scene);
    RecordContext records;
    (void)LoadObjectRecord(root, bytes, LoadModel, records);
    const std::vector<uint8_t> saved = SaveObjectRecord(root, records);
    Frame again;
    again.SetScene(scene);
    RecordContext againRecords;
    (void)LoadObjectRecord(again, saved, LoadModel, againRecords);
    Check(SaveObjectRecord(again, againRecords) == saved);
    Check(againRecords.defaultWrap == records.defaultWrap);

    NullPainter painter;
    platform::ScriptedPrompter prompter;
    ObjectDrawer drawer(painter, prompter);
    Frame* slots[] = {&root, &again};
    for (int frame = 1; frame <= 3; ++frame) {
        const DrawTime time{frame / 60.0f, {frame / 60.0, 1 / 60.0}};
        drawer.DrawObjects(slots, *scene, time, 0, true, Matrix::Identity());
    }
    return 0;
}
