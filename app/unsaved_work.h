// app/unsaved_work.h
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orv::platform {
class Prompter;
}
namespace orv::project {
class Project;
}
namespace orv::scene {
class Scene;
}

namespace orv::app {

class EditHistory;
struct CommandModel;

inline constexpr const char* kSaveChangesCaption = "Orvane Dorur";

// Before modified work is dropped: asks "Save changes to <name>?" (Yes/No/Cancel) when
// `modified`. Yes runs `saveAll`, which says whether everything is saved now; only then does it
// go on. No goes on without saving; Cancel (or no answer) stays. True: go on.
bool ConfirmUnsaved(platform::Prompter& prompter, std::string_view name, bool modified,
                    const std::function<bool()>& saveAll);

// The name the question gives a document: the project's file name or "Untitled"; a scene's file
// name, or its own name while it has no file.
std::string DocumentName(const project::Project& project);
std::string DocumentName(const scene::Scene& scene);

// Keeps `history`'s save marks as `model`'s commands save and replace documents (a cancelled
// save marks nothing), and asks before New All and Open Project drop modified documents and
// before New Scene and Open Scene replace a modified current scene; Yes runs Save All. Both must
void GuardUnsavedWork(CommandModel& model, EditHistory& history);

// The question before the editor ends: true when nothing is modified, or the user saved or
// dropped the work.
bool MayQuit(CommandModel& model, EditHistory& history);

}  // namespace orv::app
