// app/editor_state.h
#pragma once

#include <QJsonObject>
#include <string>
#include <vector>

namespace orv::project {
class Project;
}

namespace orv::app {

class EditHistory;
class EditorSettings;

// The editor's model as a script's dump shows it, added to `dump` under "settings" (the "Ed"
// values as stored), "history" (count, index, step texts, clean, the Undo and Redo texts),
// "selection" (of the current scene), "documents" (scene paths by slot, the current slot, the
// project path, modified) and "prompter" (the questions asked, in order). `history` may be null.
void AddModelState(QJsonObject& dump, const project::Project& project, const EditorSettings& settings,
                   const EditHistory* history, const std::vector<std::string>& prompterLog);

}  // namespace orv::app
