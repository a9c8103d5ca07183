// app/edit_history.h
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QUndoStack>

#include "app/editor_commands.h"
#include "project/project.h"

namespace orv::app {

// Stored records: block id -> bytes, empty bytes for a record that is left out (an empty slot).
using RecordMap = std::map<int32_t, std::vector<uint8_t>>;

// The stored records an edit may change. Naming them keeps capturing cheap in a large scene: an
// edit of one object writes that object's record, whatever else the scene holds.
struct EditTarget {
    bool everything = false;     // every record of the current scene and of the project
    bool sceneSettings = false;  // header, render target, animated parameters, camera track
    bool materials = false;      // texture table and material list
    bool project = false;        // the project's blocks but its scene paths
    bool newSlots = false;       // objects, cameras and lights put into slots that were empty
    std::vector<int32_t> objects;
    std::vector<int32_t> cameras;
    std::vector<int32_t> lights;

    static EditTarget Everything();
    static EditTarget Object(int32_t slot);
    static EditTarget Camera(int32_t slot);
    static EditTarget Light(int32_t slot);
    static EditTarget SceneSettings();
    static EditTarget Materials();
    static EditTarget ProjectSettings();
    // A new object, camera or light; a model's textures reach the texture table.
    static EditTarget NewItem();
};

// Undo and redo of every edit of the project and its scenes. An edit made through the model's
// setters is bracketed by BeginEdit / EndEdit (or an EditScope): the records it names are written
// before and after, and those that changed become one step on a QUndoStack. Undo and redo apply
// a step's records through the loaders, make its scene current and call the refresh hook.
//
// With ORV_HISTORY_AUDIT=1 in the environment every step is checked as it is made: only its
// records changed in the scene and project stores, undo gives the stores as they were before the
// edit byte for byte and redo as they were after it (the clock's play state aside). A failure
// goes to the audit failure handler (by default: printed, then abort).
class EditHistory {
public:
    explicit EditHistory(project::Project& project);
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Opens an edit of the current scene named `text` over the records of `target`. Edits opened
    // inside an open one belong to it (its text and target hold). With `mergeId` >= 0 (a control's
    // id), a step that follows one of the same id over the same records on the same scene merges
    // into it.
    void BeginEdit(std::string text, EditTarget target = EditTarget::Everything(), int32_t mergeId = -1);
    // Closes the outermost edit: the records that changed become a step (already done, so it is
    // not applied again); when none changed the step is dropped. Without an open edit, nothing.
    void EndEdit();
    bool editing() const { return depth_ > 0; }

    bool CanUndo() const { return stack_.canUndo(); }
    bool CanRedo() const { return stack_.canRedo(); }
    void Undo() { stack_.undo(); }
    void Redo() { stack_.redo(); }
    // "&Undo <step>\tCtrl+Z" and "&Redo <step>\tCtrl+Shift+Z"; without a step "&Undo\tCtrl+Z" and
    // "&Redo\tCtrl+Shift+Z".
    std::string UndoMenuText() const;
    std::string RedoMenuText() const;
    // Whether a document differs from its last save: the steps between the save and now change
    // it, or it was marked modified (recovered work, or modified when the steps were forgotten).
    // `modified()` asks for the project and every scene it holds.
    bool modified() const;
    bool SceneModified(const scene::Scene& scene) const;
    bool ProjectModified() const;
    // The document was written to its file: it counts as saved from now on.
    void MarkSceneSaved(const scene::Scene& scene);
    void MarkProjectSaved();
    // The project and every scene it holds.
    void MarkSaved();
    // The document differs from its file whatever the steps say, until it is saved.
    void MarkSceneModified(const scene::Scene& scene);
    void MarkProjectModified();
    // Forgets every step, and drops an edit that is open; documents that were modified stay
    // modified until they are saved.
    void Clear();
    // The current scene was replaced by a file or a new scene (New, Open, Import): the steps go,
    // the scene counts as saved, the other documents keep their marks.
    void SceneReplaced(const scene::Scene& scene);
    // The whole project was replaced (New All, Open Project): the steps go, nothing is modified.
    void ProjectReplaced();
    const QUndoStack& stack() const { return stack_; }

    // Called with the scene a step was applied to, after undo and redo (the windows refresh).
    void SetRefreshHook(std::function<void(scene::Scene&)> hook) { refresh_ = std::move(hook); }

    // The audit is on when ORV_HISTORY_AUDIT=1 at construction; tests may switch it.
    bool auditing() const { return audit_; }
    void SetAudit(bool on) { audit_ = on; }
    using AuditFailure = std::function<void(const std::string& message)>;
    void SetAuditFailureHandler(AuditFailure handler);

private:
    friend class EditStep;
    struct OpenEdit;

    // Applies records to the scene `slot` (which must still hold `scene`) and to the project;
    // `heldRecords` are those the scene holds now (the step's other side).
    void Apply(int32_t slot, const scene::Scene* scene, const RecordMap& sceneRecords, const RecordMap& heldRecords,
               const RecordMap& projectRecords);
    // The audit of a step just pushed: `before` and `after` are whole images of the stores.
    void Audit(const std::string& text, const RecordMap& changedScene, const RecordMap& changedProject,
               const std::pair<RecordMap, RecordMap>& before);
    std::pair<RecordMap, RecordMap> Image() const;

    // Where a document was last saved: the stack index then, or modified whatever the steps say.
    struct SaveMark {
        int index = 0;
        bool modified = false;
    };
    // Whether a step in [from, to) or [to, from) changes the scene (null: the project).
    bool Changes(const scene::Scene* scene, int from, int to) const;
    bool Modified(const scene::Scene* scene, const SaveMark& mark) const;
    SaveMark Mark(const scene::Scene* scene) const;
    // Before a step is pushed at the stack's index: saves above it whose steps go are kept as
    // "modified"; true when a save sits at the index (the step must not merge into the one below).
    bool SettleMarks();

    project::Project& project_;
    QUndoStack stack_;
    std::function<void(scene::Scene&)> refresh_;
    AuditFailure auditFailure_;
    bool audit_ = false;
    bool applying_ = false;
    int depth_ = 0;
    std::unique_ptr<OpenEdit> open_;
    std::map<const scene::Scene*, SaveMark> sceneMarks_;  // a scene without one: saved at index 0
    SaveMark projectMark_;
};

// Brackets an edit for the lifetime of the scope: BeginEdit on construction, EndEdit at the end.
class EditScope {
public:
    EditScope(EditHistory& history, std::string text, EditTarget target = EditTarget::Everything(),
              int32_t mergeId = -1)
        : history_(history) {
        history_.BeginEdit(std::move(text), std::move(target), mergeId);
    }
    ~EditScope() { history_.EndEdit(); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    EditHistory& history_;
};

// Records the editor's commands in `history`: Undo and Redo run it (enabled while there is a
// step), a command that changes a document becomes one step named after its menu text, and a
// command that replaces a document (New, Open, Import) empties the history. `changed` is called
// after every command (the title shows "*" while modified).
void RecordCommands(CommandDispatcher& dispatcher, EditHistory& history, std::function<void()> changed = {});

}  // namespace orv::app
