// app/editor_commands.h
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::project {
class Project;
}
namespace orv::platform {
class Prompter;
}
namespace orv::scene {
class ObjectDrawer;
class Scene;
}

namespace orv::app {

class EditorSettings;

// Command ids of the editor.
namespace cmd {
inline constexpr int32_t kRecordAnimation = 32774;
inline constexpr int32_t kToggleGrid = 32772;
inline constexpr int32_t kNextCamera = 32773;
inline constexpr int32_t kNewScene = 32777;
inline constexpr int32_t kOpenScene = 32776;
inline constexpr int32_t kFirstKey = 32782;
inline constexpr int32_t kPrevKey = 32783;
inline constexpr int32_t kNextKey = 32784;
inline constexpr int32_t kLastKey = 32785;
inline constexpr int32_t kPlayOnce = 32786;
inline constexpr int32_t kPlayPingPong = 32787;
inline constexpr int32_t kPlayLoop = 32788;
inline constexpr int32_t kStop = 32789;
inline constexpr int32_t kLoadObject = 32790;
inline constexpr int32_t kDirectionalLight = 32791;
inline constexpr int32_t kPointLight = 32792;
inline constexpr int32_t kSpotLight = 32793;
inline constexpr int32_t kDelete = 32794;
inline constexpr int32_t kLightBoxes = 32796;
inline constexpr int32_t kCameraBoxes = 32797;
inline constexpr int32_t kObjectBoxes = 32798;
inline constexpr int32_t kNewCamera = 32799;
inline constexpr int32_t kParticleSystem = 32801;
inline constexpr int32_t kPlaneMirror = 32802;
inline constexpr int32_t kText3D = 32803;
inline constexpr int32_t kPropertiesWindow = 32816;
inline constexpr int32_t kAnimToolBar = 32817;
inline constexpr int32_t kTransformationsBar = 32818;
inline constexpr int32_t kSceneTree = 32819;
inline constexpr int32_t kEditMaterials = 32820;
inline constexpr int32_t kSaveScene = 32821;
inline constexpr int32_t kImportScene = 32822;
inline constexpr int32_t kLensFlare = 32826;
inline constexpr int32_t kNewAll = 32834;
inline constexpr int32_t kOpenProject = 32839;
inline constexpr int32_t kSaveProject = 32840;
inline constexpr int32_t kClone = 32841;
inline constexpr int32_t kSkinnedMesh = 32844;
inline constexpr int32_t kSceneAsObject = 32845;
inline constexpr int32_t kSaveProjectAs = 32848;
inline constexpr int32_t kSaveAll = 32849;
inline constexpr int32_t kSequenceSetup = 32850;
inline constexpr int32_t kSetupGrid = 32851;
inline constexpr int32_t kDirectories = 32855;
inline constexpr int32_t kTimelineBar = 32856;
inline constexpr int32_t kHelp = 32863;
inline constexpr int32_t kColorPicker = 32864;
inline constexpr int32_t kTimelineWindow = 32865;
inline constexpr int32_t kPlayMusic = 32866;
inline constexpr int32_t kFullScreen = 32867;
inline constexpr int32_t kAquarium = 32868;
inline constexpr int32_t kWorm = 32869;
inline constexpr int32_t kKupus = 32870;
inline constexpr int32_t kPlant = 32871;
inline constexpr int32_t kClam = 32872;
inline constexpr int32_t kRun = 40010;
inline constexpr int32_t kRecentFile1 = 57616;  // the recent files take 57616..57619
inline constexpr int32_t kUndo = 57643;
inline constexpr int32_t kRedo = 57644;
inline constexpr int32_t kAbout = 57664;
inline constexpr int32_t kExit = 57665;
}  // namespace cmd

// One command: its id, its text in the main menu and the keys that send it. Texts are in their
// C form: "&" before a mnemonic, "\t" before the key the menu prints. Keys are in Qt's portable
// form ("Ctrl+Del", "Alt+F4"); `viewKey` is a key the viewport answers with the same action
// while it has the focus, which is not bound elsewhere.
struct CommandInfo {
    int32_t id;
    const char* text;                  // "" for a command sent only by a key or a window
    std::array<const char*, 2> keys;   // null entries unused
    const char* viewKey;               // "" none
    bool grayed;                       // shown disabled wherever the main menu holds it
};

// Every command, in the order of the menus.
std::span<const CommandInfo> Commands();
// The row of `id`; null for an id that is no command.
const CommandInfo* FindCommand(int32_t id);
// A menu text as scripts name it: without "&" and without the tab and the key after it.
std::string CommandName(std::string_view text);
// The keys of `id` (empty for none).
std::vector<std::string> CommandKeys(int32_t id);

// An item of a menu: a command (id > 0), a separator (id 0, no items) or a submenu (id 0, its
// title in `text`, its items in `items`).
struct MenuItem {
    int32_t id = 0;
    std::string text;
    std::vector<std::string> keys;
    std::string viewKey;
    bool grayed = false;
    std::vector<MenuItem> items;

    bool separator() const { return id == 0 && items.empty(); }
    bool submenu() const { return id == 0 && !items.empty(); }
};

// A menu: a title of the menu bar, or a context menu (its resource id and popup title).
struct Menu {
    int32_t id = 0;
    std::string title;
    std::vector<MenuItem> items;
};

// The menu bar: File, Edit, Create, Play, View, Help. The recent files (most recent first,
// empty entries skipped) appear as "&1 <path>" .. "&4 <path>" under ids 57616..57619; with none,
// one grayed "Recent File" item stands in their place.
std::vector<Menu> MenuBar(std::span<const std::string> recentFiles = {});
// The context menus the windows show (139..153).
std::span<const Menu> ContextMenus();
// The context menu `id`; null when there is none.
const Menu* FindContextMenu(int32_t id);

// The menu bar and the context menus as JSON: {"menuBar": [menu...], "contextMenus": [menu...],
// "keyCommands": [...]}; a menu is {"id"?, "title", "items"}, an item {"id", "text", "keys",
// "grayed"} (plus "viewKey" when it has one), a separator {"separator": true}, a submenu
// {"title", "items"}; keyCommands lists the commands sent only by keys as {"id", "keys"}.
std::string MenusJson(std::span<const std::string> recentFiles = {});

// Runs commands by id through the handlers the application registers: the model's commands
// below, and the windows' and dialogs' own. A command without a handler is disabled and does
// nothing. Items the table marks grayed stay disabled whatever Enabled says.
class CommandDispatcher {
public:
    struct Handler {
        std::function<void()> run;
        std::function<bool()> enabled;  // empty: always enabled
        std::function<bool()> checked;  // empty: never checked
        // The menu text for the state now, in the table's form ("&Undo Clone\tCtrl+Z"); empty:
        // the table's text.
        std::function<std::string()> text = {};
    };

    // Installs (or replaces) the handler of `id`; one without `run` removes it.
    void Register(int32_t id, Handler handler);
    void Remove(int32_t id) { handlers_.erase(id); }
    void Register(int32_t id, std::function<void()> run, std::function<bool()> enabled = {},
                  std::function<bool()> checked = {}) {
        Register(id, Handler{std::move(run), std::move(enabled), std::move(checked)});
    }
    bool Has(int32_t id) const { return handlers_.count(id) != 0; }
    // Wraps every command run (the edit history records the ones that change a document).
    using Around = std::function<void(int32_t id, const std::function<void()>& run)>;
    void SetAround(Around around) { around_ = std::move(around); }

    bool Enabled(int32_t id) const;
    bool Checked(int32_t id) const;
    // The handler's menu text now; empty when it has none of its own.
    std::string MenuText(int32_t id) const;
    // Runs `id` when it is enabled; false when it did not run.
    bool Run(int32_t id);

private:
    std::unordered_map<int32_t, Handler> handlers_;
    Around around_;
};

// What the model's commands work on, and how they let the windows know.
struct CommandModel {
    project::Project& project;
    EditorSettings& settings;
    platform::Prompter& prompter;
    // The drawer special objects are made with; null (or unset) while there is none.
    std::function<scene::ObjectDrawer*()> drawer{};
    // Makes an object of a skinned kind (105, 112..114) from the model file at `path` in the
    // current scene, placed and scaled as the kind wants; its slot or -1. Unset: those kinds
    // cannot be made.
    std::function<int32_t(int32_t kind, const std::string& path)> addSkinnedObject{};
    // Starts the project's music.
    std::function<void()> playMusic{};
    // Clears the timeline window before a deletion.
    std::function<void()> clearTimeline{};
    // Asked before a command replaces documents: the current scene (New Scene, Open Scene), or
    // with null the whole project (New All, Open Project); false stops the command. Unset: go on.
    std::function<bool(const scene::Scene* scene)> mayReplace{};
    // A command replaced the current scene, or (null) the whole project.
    std::function<void(const scene::Scene* scene)> replaced{};
    // A command wrote a scene, or (null) the project, to its file.
    std::function<void(const scene::Scene* scene)> saved{};
    // After a command that may have changed the model (`id` the command): the scene's slots or
    // selection, the project, the display settings.
    std::function<void(int32_t id)> changed{};
};

// Registers the commands that need only the model: the project and scene files, Load Object,
// New Camera, the lights, the special objects whose kind is registered, Delete, Clone, the
// camera cycle, the play commands on the project's clock target, Record Animation, the grid and
// outline toggles (on `model.settings`) and Help. `model` must outlive the dispatcher's use.
void RegisterModelCommands(CommandDispatcher& dispatcher, CommandModel& model);

}  // namespace orv::app
