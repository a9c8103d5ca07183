// app/unsaved_work.cpp
#include "app/unsaved_work.h"

#include <filesystem>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "persist/media_lookup.h"
#include "platform/prompter.h"
#include "project/project.h"

namespace orv::app {

// Returns true when the caller may go on; unmodified work goes on at once without a question.
bool ConfirmUnsaved(platform::Prompter& prompter, std::string_view name, bool modified,
                    const std::function<bool()>& saveAll) {
    if (!modified) return true;
    const std::string text = "Save changes to " + std::string(name) + "?";
    switch (prompter.ShowMessage(kSaveChangesCaption, text, platform::MessageIcon::Question,
                                 platform::MessageButtons::YesNoCancel)) {
    // An empty saveAll counts as not saved, so Yes then stays as Cancel would.
    case platform::MessageAnswer::Yes: return saveAll && saveAll();
    case platform::MessageAnswer::No: return true;
    // Cancel and any other answer, such as a closed dialog, keep the work.
    default: return false;
    }
}

// For example "/work/tank.prj" gives "tank.prj"; an empty path gives "Untitled".
std::string DocumentName(const project::Project& project) {
    return project.projectPath.empty() ? std::string("Untitled")
                                       : std::filesystem::path(project.projectPath).filename().string();
}

std::string DocumentName(const scene::Scene& scene) {
    return scene.path().empty() ? scene.name() : std::string(persist::FileNamePart(scene.path()));
}

namespace {

// Save All with the marks kept; true when nothing is left modified.
bool SaveAll(CommandModel& model, EditHistory& history) {
    (void)model.project.SaveAllScenes(model.saved);
    // The save call's own result is dropped; success is read from the history instead, which the
    // `saved` callback marks per document, so a cancelled or failed save leaves work modified and
    // the caller stays.
    return !history.modified();
}

}  // namespace

void GuardUnsavedWork(CommandModel& model, EditHistory& history) {
    // The lambdas below keep these raw pointers, so model and history must outlive the callbacks
    // stored on the model.
    CommandModel* m = &model;
    EditHistory* h = &history;
    // A null scene stands for the project itself, in both this callback and `replaced`.
    model.saved = [h](const scene::Scene* scene) {
        if (scene) h->MarkSceneSaved(*scene);
        else h->MarkProjectSaved();
    };
    model.replaced = [h](const scene::Scene* scene) {
        if (scene) h->SceneReplaced(*scene);
        else h->ProjectReplaced();
    };
    // For the whole project the question uses the history's overall modified flag; for one scene
    // only that scene's flag, though Yes still saves everything.
    model.mayReplace = [m, h](const scene::Scene* scene) {
        const auto saveAll = [m, h] { return SaveAll(*m, *h); };
        if (!scene) return ConfirmUnsaved(m->prompter, DocumentName(m->project), h->modified(), saveAll);
        return ConfirmUnsaved(m->prompter, DocumentName(*scene), h->SceneModified(*scene), saveAll);
    };
}

// Same question as before a replace, with the project's name and the overall flag.
bool MayQuit(CommandModel& model, EditHistory& history) {
    return ConfirmUnsaved(model.prompter, DocumentName(model.project), history.modified(),
                          [&] { return SaveAll(model, history); });
}

}  // namespace orv::app
