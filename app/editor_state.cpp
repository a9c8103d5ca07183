// app/editor_state.cpp
#include "app/editor_state.h"

#include <QJsonArray>

#include "app/edit_history.h"
#include "app/editor_settings.h"
#include "project/project.h"
#include "scene/frame.h"

namespace orv::app {
namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Mirrors the store's "Ed" form rather than the in-memory floats. The int casts drop fractions
// (15.7 shows as 15), and colours appear as the bytes Save would write.
QJsonObject SettingsJson(const EditorSettings& s) {
    QJsonObject ed;
    ed["Box"] = int(s.boxMask);
    ed["UseGrid"] = s.useGrid ? 1 : 0;
    ed["GridSize"] = int(s.gridSize);
    ed["GridCount"] = s.gridCount;
    ed["GridDist"] = int(s.gridDist);
    ed["GridColorR"] = int(math::ColorByte(s.gridColor.r));
    ed["GridColorG"] = int(math::ColorByte(s.gridColor.g));
    ed["GridColorB"] = int(math::ColorByte(s.gridColor.b));
    ed["RecoverySeconds"] = s.recoverySeconds;
    QJsonArray dirs;
    // Every slot is listed, empty ones as "", so array positions match the folder and recent-file
    // slot numbers.
    for (const std::string& d : s.directories) dirs.append(Text(d));
    QJsonArray recent;
    for (const std::string& r : s.recentFiles) recent.append(Text(r));
    return QJsonObject{{"Ed", ed}, {"Dirs", dirs}, {"recentFiles", recent}};
}

QJsonObject HistoryJson(const EditHistory& history) {
    const QUndoStack& stack = history.stack();
    QJsonArray texts;
    // Lists every step on the stack, including those above the index that Redo would replay.
    for (int i = 0; i < stack.count(); ++i) texts.append(stack.text(i));
    // "index" is the stack position: steps below it are applied. "clean" tells whether that
    // position matches the last saved state.
    return QJsonObject{{"count", stack.count()},
                       {"index", stack.index()},
                       {"texts", texts},
                       {"clean", stack.isClean()},
                       {"undoText", Text(history.UndoMenuText())},
                       {"redoText", Text(history.RedoMenuText())}};
}

QJsonObject DocumentsJson(const project::Project& project, bool modified) {
    QJsonArray scenes;
    // Only occupied slots appear, so a project with scenes in slots 0 and 2 gives two entries,
    // each carrying its slot number.
    for (int slot = 0; slot < project::kSceneSlots; ++slot) {
        if (const scene::Scene* s = project.scene(slot))
            scenes.append(QJsonObject{{"slot", slot}, {"path", Text(s->path())}, {"name", Text(s->name())}});
    }
    return QJsonObject{{"scenes", scenes},
                       {"currentSlot", project.currentSlot()},
                       {"projectPath", Text(project.projectPath)},
                       {"modified", modified}};
}

}  // namespace

void AddModelState(QJsonObject& dump, const project::Project& project, const EditorSettings& settings,
                   const EditHistory* history, const std::vector<std::string>& prompterLog) {
    dump["settings"] = SettingsJson(settings);
    // With no history the dump has no "history" key at all.
    if (history) dump["history"] = HistoryJson(*history);
    const scene::Scene& scene = project.current();
    dump["selection"] = QJsonObject{{"kind", scene.selectionKind()},
                                    {"index", scene.selectedIndex()},
                                    {"pickedFrame", scene.pickedFrame() ? Text(scene.pickedFrame()->frameName()) : QString()},
                                    {"activeCamera", scene.activeCamera()}};
    // Without a history the documents always report modified as false.
    dump["documents"] = DocumentsJson(project, history && history->modified());
    QJsonArray log;
    for (const std::string& line : prompterLog) log.append(Text(line));
    dump["prompter"] = log;
}

}  // namespace orv::app
