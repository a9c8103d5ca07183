// app/edit_history.cpp
#include "app/edit_history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "persist/block_store.h"
#include "scene/scene_file.h"

namespace orv::app {
namespace {

using Bytes = std::vector<uint8_t>;
using scene::kFirstCameraBlock;
using scene::kFirstLightBlock;
using scene::kFirstObjectBlock;

// A scene record as the history keeps it: the header without the clock's play state.
Bytes SceneRecord(const scene::Scene& scene, int32_t id) {
    Bytes bytes = scene::WriteSceneRecord(scene, id);
    // The play state is wiped from the header bytes, so starting or stopping the clock never
    // counts as a change between the before and after records.
    if (id == scene::kHeaderBlock) scene::ClearPlayState(bytes);
    return bytes;
}

RecordMap Blocks(const persist::BlockStore& store) {
    RecordMap map;
    // Copies each block's bytes into an owned vector, so the map outlives the temporary store.
    for (const auto& block : store.Blocks()) map[block.id].assign(block.bytes.begin(), block.bytes.end());
    return map;
}

RecordMap ProjectRecords(const project::Project& project) {
    persist::BlockStore store;
    (void)store.Deserialize(project.WriteSettingsStore());
    return Blocks(store);
}

// The ids of the scene records `target` names, each slot's whether it is occupied or not.
std::vector<int32_t> TargetIds(const EditTarget& target) {
    std::vector<int32_t> ids;
    // `everything` overrides the other flags and takes every slot of each kind, whatever the named
    // lists hold.
    const bool all = target.everything;
    if (all || target.sceneSettings) {
        ids.insert(ids.end(), {scene::kHeaderBlock, scene::kRenderTargetBlock});
        // Assumes the ids from kFogBeginBlock to kCameraTrackBlock are contiguous and includes
        // both ends.
        for (int32_t id = scene::kFogBeginBlock; id <= scene::kCameraTrackBlock; ++id) ids.push_back(id);
    }
    if (all || target.materials) ids.insert(ids.end(), {scene::kTextureTableBlock, scene::kMaterialsBlock});
    const auto addSlots = [&](const std::vector<int32_t>& named, int32_t first, int32_t count) {
        if (all) {
            for (int32_t i = 0; i < count; ++i) ids.push_back(first + i);
            return;
        }
        for (int32_t slot : named)
            if (slot >= 0 && slot < count) ids.push_back(first + slot);
    };
    addSlots(target.objects, kFirstObjectBlock, scene::kObjectSlots);
    addSlots(target.cameras, kFirstCameraBlock, scene::kCameraSlots);
    addSlots(target.lights, kFirstLightBlock, scene::kLightSlots);
    return ids;
}

// The record ids of the scene's empty object, camera and light slots.
std::vector<int32_t> EmptySlotIds(const scene::Scene& scene) {
    std::vector<int32_t> ids;
    // Lets EndEdit find items created in slots that were empty at the start of the edit, without
    // writing every slot's record before it.
    for (int32_t i = 0; i < scene::kObjectSlots; ++i)
        if (!scene.object(i)) ids.push_back(kFirstObjectBlock + i);
    for (int32_t i = 0; i < scene::kCameraSlots; ++i)
        if (!scene.camera(i)) ids.push_back(kFirstCameraBlock + i);
    for (int32_t i = 0; i < scene::kLightSlots; ++i)
        if (!scene.light(i)) ids.push_back(kFirstLightBlock + i);
    return ids;
}

// The ids whose records differ between two whole images (a missing record reads as empty).
std::vector<int32_t> Differences(const RecordMap& a, const RecordMap& b) {
    // Collects the union of ids from both maps; the set keeps the result in ascending order.
    std::set<int32_t> ids;
    for (const auto& [id, bytes] : a) ids.insert(id);
    for (const auto& [id, bytes] : b) ids.insert(id);
    std::vector<int32_t> out;
    // A shared empty vector stands for a missing record, so an absent id and an id with empty
    // bytes compare equal.
    static const Bytes kNone;
    for (int32_t id : ids) {
        const auto x = a.find(id), y = b.find(id);
        if ((x == a.end() ? kNone : x->second) != (y == b.end() ? kNone : y->second)) out.push_back(id);
    }
    return out;
}

std::string IdList(const std::vector<int32_t>& ids) {
    std::string text;
    for (int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

bool SameIds(const RecordMap& a, const RecordMap& b) {
    // Compares only the key sets. Because the sizes match, `y` stays in range while `x` walks `a`.
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first) return false;
    return true;
}

}  // namespace

EditTarget EditTarget::Everything() {
    EditTarget t;
    t.everything = true;
    return t;
}

EditTarget EditTarget::Object(int32_t slot) {
    EditTarget t;
    t.objects = {slot};
    return t;
}

EditTarget EditTarget::Camera(int32_t slot) {
    EditTarget t;
    t.cameras = {slot};
    return t;
}

EditTarget EditTarget::Light(int32_t slot) {
    EditTarget t;
    t.lights = {slot};
    return t;
}

EditTarget EditTarget::SceneSettings() {
    EditTarget t;
    t.sceneSettings = true;
    return t;
}

EditTarget EditTarget::Materials() {
    EditTarget t;
    t.materials = true;
    return t;
}

EditTarget EditTarget::ProjectSettings() {
    EditTarget t;
    t.project = true;
    return t;
}

EditTarget EditTarget::NewItem() {
    EditTarget t;
    // Materials are included because loading a model can add texture table entries; newSlots asks
    // BeginEdit to remember the empty slots.
    t.materials = true;
    t.newSlots = true;
    return t;
}

// The state captured by the outermost BeginEdit and consumed by EndEdit. `dropped` is set by Clear
// while the edit is open, and `image` is filled only while auditing.
struct EditHistory::OpenEdit {
    std::string text;
    EditTarget target;
    int32_t mergeId = -1;
    int32_t slot = 0;
    const scene::Scene* scene = nullptr;
    RecordMap sceneBefore;
    RecordMap projectBefore;
    std::vector<int32_t> emptySlots;
    bool dropped = false;
    std::optional<std::pair<RecordMap, RecordMap>> image;  // audit: the whole stores before
};

// One step: the changed records of a scene and of the project, before and after.
class EditStep final : public QUndoCommand {
public:
    // Holds a reference to the history; steps are owned by the history's stack_ member, so they
    // never outlive it.
    EditStep(EditHistory& history, const std::string& text, int32_t mergeId, int32_t slot, const scene::Scene* scene)
        : QUndoCommand(QString::fromStdString(text)), history_(history), mergeId_(mergeId), slot_(slot), scene_(scene) {}

    // QUndoStack only tries to merge commands whose ids match and are not -1, so the default
    // mergeId of -1 disables merging.
    int id() const override { return mergeId_; }
    // Undo loads the before records and hands over the after records as what the scene holds now;
    // redo does the opposite.
    void undo() override { history_.Apply(slot_, scene_, sceneBefore, sceneAfter, projectBefore); }
    void redo() override {
        // Pushing a step that is already done does not apply it again.
        if (std::exchange(done_, false)) return;
        history_.Apply(slot_, scene_, sceneAfter, sceneBefore, projectAfter);
    }
    // Another edit of the same control on the same records: it extends this step, which goes
    // when the records are back where they started.
    bool mergeWith(const QUndoCommand* command) override {
        const auto* other = dynamic_cast<const EditStep*>(command);
        // Merging is refused across a save (apart_), a different control, slot or scene, or a
        // different set of changed record ids.
        if (!other || other->apart_ || other->mergeId_ != mergeId_ || other->slot_ != slot_ || other->scene_ != scene_ ||
            !SameIds(other->sceneAfter, sceneAfter) || !SameIds(other->projectAfter, projectAfter))
            return false;
        // The merged step keeps its own before records and takes the newer after records, so one
        // undo returns to the state before the first edit.
        sceneAfter = other->sceneAfter;
        projectAfter = other->projectAfter;
        // When the merged edits end where they began, the step is marked obsolete and QUndoStack
        // removes it.
        setObsolete(sceneAfter == sceneBefore && projectAfter == projectBefore);
        return true;
    }

    const scene::Scene* scene() const { return scene_; }
    // Whether the step changes the scene `scene`, or with null the project.
    bool Changes(const scene::Scene* scene) const {
        // With a scene, only a step of that same scene that changed scene records counts; with
        // null, any project record change counts.
        return scene ? scene == scene_ && !sceneAfter.empty() : !projectAfter.empty();
    }
    // The step does not merge into the one below it (a save sits between them).
    void KeepApart() { apart_ = true; }

    RecordMap sceneBefore, sceneAfter, projectBefore, projectAfter;
    std::optional<std::pair<RecordMap, RecordMap>> auditBefore;

private:
    EditHistory& history_;
    int32_t mergeId_;
    int32_t slot_;
    const scene::Scene* scene_;
    bool done_ = true;
    bool apart_ = false;
};

EditHistory::EditHistory(project::Project& project) : project_(project) {
    const char* audit = std::getenv("ORV_HISTORY_AUDIT");
    // The audit is on only when the variable is exactly "1".
    audit_ = audit != nullptr && std::string(audit) == "1";
    SetAuditFailureHandler(nullptr);
}

EditHistory::~EditHistory() = default;

void EditHistory::SetAuditFailureHandler(AuditFailure handler) {
    // A null handler installs the default, which prints the message and aborts the process.
    if (handler) {
        auditFailure_ = std::move(handler);
        return;
    }
    auditFailure_ = [](const std::string& message) {
        std::fprintf(stderr, "orvane: history audit failed: %s\n", message.c_str());
        std::abort();
    };
}

void EditHistory::BeginEdit(std::string text, EditTarget target, int32_t mergeId) {
    // applying_ is set while Apply loads records, so edits triggered by the loaders during undo
    // and redo are not recorded.
    if (applying_) return;
    // Only the outermost call captures anything; nested calls just deepen the count, and their
    // text and target are ignored.
    if (depth_++ > 0) return;
    const scene::Scene& scene = project_.current();
    open_ = std::make_unique<OpenEdit>();
    OpenEdit& edit = *open_;
    edit.text = std::move(text);
    edit.mergeId = mergeId;
    edit.slot = project_.currentSlot();
    edit.scene = &scene;
    for (int32_t id : TargetIds(target)) edit.sceneBefore[id] = SceneRecord(scene, id);
    // With `everything`, every slot is already in sceneBefore, so the empty-slot scan would add
    // nothing.
    if (target.newSlots && !target.everything) edit.emptySlots = EmptySlotIds(scene);
    if (target.everything || target.project) edit.projectBefore = ProjectRecords(project_);
    edit.target = std::move(target);
    if (audit_) edit.image = Image();
}

void EditHistory::EndEdit() {
    // The short-circuit keeps depth_ from going below zero, and only the call that brings it to
    // zero builds a step.
    if (applying_ || depth_ == 0 || --depth_ > 0) return;
    const std::unique_ptr<OpenEdit> edit = std::move(open_);
    // A Clear during the edit leaves the captured before records stale, so no step is made.
    if (!edit || edit->dropped) return;
    const scene::Scene* scene = project_.scene(edit->slot);
    // If the slot's scene was replaced during the edit, the captured records belong to another
    // scene and are thrown away.
    if (scene != edit->scene) return;

    auto step = std::make_unique<EditStep>(*this, edit->text, edit->mergeId, edit->slot, scene);
    for (const auto& [id, before] : edit->sceneBefore) {
        Bytes after = SceneRecord(*scene, id);
        // Only records that differ are kept; for example, an Object(2) edit that wrote identical
        // bytes adds nothing.
        if (after == before) continue;
        step->sceneBefore[id] = before;
        step->sceneAfter[id] = std::move(after);
    }
    for (int32_t id : edit->emptySlots) {
        Bytes after = SceneRecord(*scene, id);
        // A slot that is still empty, or one already recorded through the target, is skipped; the
        // empty before record means "absent".
        if (after.empty() || step->sceneAfter.contains(id)) continue;
        step->sceneBefore[id] = {};
        step->sceneAfter[id] = std::move(after);
    }
    if (edit->target.everything || edit->target.project) {
        const RecordMap now = ProjectRecords(project_);
        for (int32_t id : Differences(edit->projectBefore, now)) {
            const auto before = edit->projectBefore.find(id);
            const auto after = now.find(id);
            step->projectBefore[id] = before == edit->projectBefore.end() ? Bytes() : before->second;
            // A record missing on either side becomes empty bytes, which Apply treats as erasing
            // that block.
            step->projectAfter[id] = after == now.end() ? Bytes() : after->second;
        }
    }
    // An edit that changed nothing leaves no step, so the menus and the modified state stay as
    // they were.
    if (step->sceneAfter.empty() && step->projectAfter.empty()) return;

    // The changed maps are copied here because the step is released to the stack and may be merged
    // away during push.
    const RecordMap changedScene = step->sceneAfter, changedProject = step->projectAfter;
    step->auditBefore = edit->image;
    // SettleMarks must run before push: a save mark at the current index keeps the step from
    // merging, so the saved state stays reachable.
    if (SettleMarks()) step->KeepApart();
    stack_.push(step.release());
    if (edit->image) Audit(edit->text, changedScene, changedProject, *edit->image);
}

void EditHistory::Audit(const std::string& text, const RecordMap& changedScene, const RecordMap& changedProject,
                        const std::pair<RecordMap, RecordMap>& before) {
    const auto fail = [&](const std::string& what) { auditFailure_("step \"" + text + "\": " + what); };
    const std::pair<RecordMap, RecordMap> after = Image();
    std::vector<int32_t> outside;
    // The media path list follows the object records.
    for (int32_t id : Differences(before.first, after.first))
        if (!changedScene.contains(id) && id != scene::kMediaPathsBlock) outside.push_back(id);
    if (!outside.empty()) fail("scene blocks " + IdList(outside) + " changed outside the step");
    outside.clear();
    for (int32_t id : Differences(before.second, after.second))
        if (!changedProject.contains(id)) outside.push_back(id);
    if (!outside.empty()) fail("project blocks " + IdList(outside) + " changed outside the step");

    // The step on top may hold earlier edits merged into it: undo goes back to before them.
    if (!stack_.canUndo()) return;
    const auto* top = dynamic_cast<const EditStep*>(stack_.command(stack_.index() - 1));
    if (!top || !top->auditBefore) return;
    const std::pair<RecordMap, RecordMap> expected = *top->auditBefore;
    // The stack itself is undone and redone, which leaves it at the same index but checks both
    // directions against full images.
    stack_.undo();
    std::pair<RecordMap, RecordMap> now = Image();
    if (now != expected)
        fail("undo left scene blocks {" + IdList(Differences(now.first, expected.first)) + "} and project blocks {" +
             IdList(Differences(now.second, expected.second)) + "} different");
    stack_.redo();
    now = Image();
    if (now != after)
        fail("redo left scene blocks {" + IdList(Differences(now.first, after.first)) + "} and project blocks {" +
             IdList(Differences(now.second, after.second)) + "} different");
}

std::pair<RecordMap, RecordMap> EditHistory::Image() const {
    persist::BlockStore store;
    (void)store.Unpack(scene::WriteSceneStore(project_.current()));
    RecordMap sceneImage = Blocks(store);
    if (auto header = sceneImage.find(scene::kHeaderBlock); header != sceneImage.end())
        scene::ClearPlayState(header->second);
    return {std::move(sceneImage), ProjectRecords(project_)};
}

void EditHistory::Apply(int32_t slot, const scene::Scene* expected, const RecordMap& sceneRecords,
                        const RecordMap& heldRecords, const RecordMap& projectRecords) {
    // A step whose scene is gone, or whose slot now holds another scene, does nothing.
    if (project_.scene(slot) != expected || expected == nullptr) return;
    applying_ = true;
    // The step's scene becomes current first, because the records are applied to
    // project_.current().
    project_.SetActiveScene(slot);
    scene::Scene& scene = project_.current();
    std::vector<scene::SceneRecord> records;
    records.reserve(sceneRecords.size());
    for (const auto& [id, bytes] : sceneRecords) {
        const auto held = heldRecords.find(id);
        // Each record is paired with what the scene holds for that id; an id the other side lacks
        // gets an empty span.
        records.push_back({id, bytes, held == heldRecords.end() ? std::span<const uint8_t>() : held->second});
    }
    scene::ApplySceneRecords(scene, records);
    if (!projectRecords.empty()) {
        // The project's blocks are read as a whole: the step's over the others as they stand.
        RecordMap blocks = ProjectRecords(project_);
        for (const auto& [id, bytes] : projectRecords) {
            if (bytes.empty()) {
                blocks.erase(id);
            } else {
                blocks[id] = bytes;
            }
        }
        persist::BlockStore store;
        for (const auto& [id, bytes] : blocks) store.Put(id, bytes);
        (void)project_.ReadSettingsStore(store.Serialize());
    }
    applying_ = false;
    // The hook runs after applying_ is cleared, so edits it may make are recorded again.
    if (refresh_) refresh_(scene);
}

std::string EditHistory::UndoMenuText() const {
    const std::string step = stack_.canUndo() ? stack_.undoText().toStdString() : std::string();
    return "&Undo" + (step.empty() ? "" : " " + step) + "\tCtrl+Z";
}

std::string EditHistory::RedoMenuText() const {
    const std::string step = stack_.canRedo() ? stack_.redoText().toStdString() : std::string();
    return "&Redo" + (step.empty() ? "" : " " + step) + "\tCtrl+Shift+Z";
}

void EditHistory::Clear() {
    std::map<const scene::Scene*, SaveMark> kept;
    for (int slot = 0; slot < project::kSceneSlots; ++slot)
        if (const scene::Scene* s = project_.scene(slot); s && SceneModified(*s)) kept[s].modified = true;
    projectMark_ = SaveMark{0, ProjectModified()};
    sceneMarks_ = std::move(kept);
    stack_.clear();
    // EndEdit sees the flag and pushes no step built from records captured before the clear.
    if (open_) open_->dropped = true;
}

void EditHistory::SceneReplaced(const scene::Scene& scene) {
    Clear();
    // Erasing the mark makes the scene count as saved at index 0, the default of Mark.
    sceneMarks_.erase(&scene);
}

void EditHistory::ProjectReplaced() {
    Clear();
    sceneMarks_.clear();
    projectMark_ = {};
}

bool EditHistory::Changes(const scene::Scene* scene, int from, int to) const {
    // The range is made ascending and clamped to the stack's commands, so a mark above the current
    // index also works.
    if (from > to) std::swap(from, to);
    for (int i = std::max(from, 0); i < std::min(to, stack_.count()); ++i)
        if (const auto* step = dynamic_cast<const EditStep*>(stack_.command(i)); step && step->Changes(scene))
            return true;
    return false;
}

EditHistory::SaveMark EditHistory::Mark(const scene::Scene* scene) const {
    if (!scene) return projectMark_;
    const auto it = sceneMarks_.find(scene);
    // A scene without a mark counts as saved at index 0 and not modified.
    return it == sceneMarks_.end() ? SaveMark{} : it->second;
}

bool EditHistory::Modified(const scene::Scene* scene, const SaveMark& mark) const {
    // The document is modified if it is flagged, or if any step between its save index and the
    // current index changes it, in either direction.
    return mark.modified || Changes(scene, mark.index, stack_.index());
}

bool EditHistory::SceneModified(const scene::Scene& scene) const { return Modified(&scene, Mark(&scene)); }

bool EditHistory::ProjectModified() const { return Modified(nullptr, projectMark_); }

bool EditHistory::modified() const {
    if (ProjectModified()) return true;
    for (int slot = 0; slot < project::kSceneSlots; ++slot)
        if (const scene::Scene* s = project_.scene(slot); s && SceneModified(*s)) return true;
    return false;
}

void EditHistory::MarkSceneSaved(const scene::Scene& scene) { sceneMarks_[&scene] = SaveMark{stack_.index(), false}; }

void EditHistory::MarkProjectSaved() { projectMark_ = SaveMark{stack_.index(), false}; }

void EditHistory::MarkSaved() {
    MarkProjectSaved();
    for (int slot = 0; slot < project::kSceneSlots; ++slot)
        if (const scene::Scene* s = project_.scene(slot)) MarkSceneSaved(*s);
}

void EditHistory::MarkSceneModified(const scene::Scene& scene) { sceneMarks_[&scene].modified = true; }

void EditHistory::MarkProjectModified() { projectMark_.modified = true; }

bool EditHistory::SettleMarks() {
    const int index = stack_.index();
    bool atIndex = false;
    const auto settle = [&](const scene::Scene* scene, SaveMark& mark) {
        // The steps above the index go with the push: a save among them cannot be reached again.
        if (mark.index > index) {
            mark.modified = mark.modified || Changes(scene, index, mark.index);
            // Example: a mark at 5 with a push at 3 discards steps 3 and 4; if either changed the
            // document it becomes modified, and the mark moves to 3.
            mark.index = index;
        }
        // A clean mark exactly at the push index means a save sits between the new step and the
        // one below it.
        atIndex = atIndex || (mark.index == index && !mark.modified);
    };
    settle(nullptr, projectMark_);
    for (auto& [scene, mark] : sceneMarks_) settle(scene, mark);
    return atIndex;
}

namespace {

// Commands after which the document is another one: the history starts again.
bool ReplacesDocument(int32_t id) {
    switch (id) {
    case cmd::kNewScene: case cmd::kOpenScene: case cmd::kImportScene: case cmd::kNewAll: case cmd::kOpenProject:
        return true;
    default:
        // Four consecutive ids from kRecentFile1 count as recent-file commands.
        return id >= cmd::kRecentFile1 && id < cmd::kRecentFile1 + 4;
    }
}

// Commands that change a scene or the project: each is one step.
bool EditsDocument(int32_t id) {
    switch (id) {
    case cmd::kLoadObject: case cmd::kNewCamera: case cmd::kDirectionalLight: case cmd::kPointLight:
    case cmd::kSpotLight: case cmd::kDelete: case cmd::kClone: case cmd::kParticleSystem: case cmd::kPlaneMirror:
    case cmd::kText3D: case cmd::kLensFlare: case cmd::kSceneAsObject: case cmd::kSkinnedMesh: case cmd::kAquarium:
    case cmd::kWorm: case cmd::kKupus: case cmd::kPlant: case cmd::kClam:
        return true;
    default:
        return false;
    }
}

}  // namespace

void RecordCommands(CommandDispatcher& dispatcher, EditHistory& history, std::function<void()> changed) {
    auto after = [changed] {
        if (changed) changed();
    };
    // Each entry gives the action, the enabled test, an unused slot left empty and the menu text.
    dispatcher.Register(cmd::kUndo, {[&history] { history.Undo(); }, [&history] { return history.CanUndo(); }, {},
                                     [&history] { return history.UndoMenuText(); }});
    dispatcher.Register(cmd::kRedo, {[&history] { history.Redo(); }, [&history] { return history.CanRedo(); }, {},
                                     [&history] { return history.RedoMenuText(); }});
    dispatcher.SetAround([&history, after](int32_t id, const std::function<void()>& run) {
        // When an edit is already open, the command joins it instead of opening a step of its own.
        if (EditsDocument(id) && !history.editing()) {
            const CommandInfo* info = FindCommand(id);
            history.BeginEdit(info ? CommandName(info->text) : std::string("Edit"));
            run();
            history.EndEdit();
        } else {
            run();
            // The history is cleared after the command has run, so the replaced document starts
            // with no steps.
            if (ReplacesDocument(id)) history.Clear();
        }
        // `changed` runs after every command, edits and undo or redo included.
        after();
    });
}

}  // namespace orv::app
