// app/editor_commands.cpp
#include "app/editor_commands.h"

#include <algorithm>
#include <optional>

#include "anim/animation_clock.h"
#include "app/editor_settings.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/json_text.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/editor_overlays.h"
#include "scene/model_mesh.h"
#include "scene/object_kind.h"
#include "scene/object_record.h"
#include "scene/scene_file.h"
#include "scene/skinned_model.h"

namespace orv::app {
namespace {

constexpr std::array<const char*, 2> kNoKeys{};

// Menu order: File, Edit, Create, Play, View, Help, then the commands no menu of the bar holds.
constexpr CommandInfo kCommands[] = {
    {cmd::kNewAll, "New All", kNoKeys, "", false},
    {cmd::kOpenProject, "Open Project", kNoKeys, "", false},
    {cmd::kSaveProject, "Save Project", kNoKeys, "", false},
    {cmd::kSaveProjectAs, "Save Project As", kNoKeys, "", false},
    {cmd::kSaveAll, "Save All", kNoKeys, "", false},
    {cmd::kNewScene, "&New Scene\t", kNoKeys, "", false},
    {cmd::kOpenScene, "&Open Scene\tF2", {"F2"}, "", false},
    {cmd::kSaveScene, "&Save Scene\tF3", {"F3"}, "", false},
    {cmd::kImportScene, "&Import Scene v0.92", kNoKeys, "", true},
    {cmd::kLoadObject, "Load Object\tF4", {"F4"}, "", false},
    {cmd::kSkinnedMesh, "Load Skined Mesh", kNoKeys, "", true},
    {cmd::kSceneAsObject, "Load Scene As Object", kNoKeys, "", true},
    {cmd::kDirectories, "Directories", kNoKeys, "", false},
    {cmd::kExit, "E&xit\tALT+F4", {"Alt+F4"}, "", false},

    {cmd::kUndo, "&Undo %s\tCtrl+Z", {"Ctrl+Z", "Alt+Backspace"}, "", false},
    {cmd::kRedo, "&Redo %s\tCtrl+Shift+Z", {"Ctrl+Shift+Z", "Ctrl+Y"}, "", false},
    {cmd::kDelete, "Delete\tSHIFT+Del", {"Ctrl+Del", "Shift+Del"}, "", false},
    {cmd::kClone, "Clone\tCTRL+C", {"Ctrl+C"}, "", false},
    {cmd::kEditMaterials, "Edit Materials\tF12", {"F12"}, "", false},
    {cmd::kSetupGrid, "Setup Grid", kNoKeys, "", false},

    {cmd::kNewCamera, "New Camera", kNoKeys, "", false},
    {cmd::kDirectionalLight, "Directional Light", kNoKeys, "", false},
    {cmd::kPointLight, "Point Light", kNoKeys, "", false},
    {cmd::kSpotLight, "Spot Light", kNoKeys, "", false},
    {cmd::kParticleSystem, "Particle System", kNoKeys, "", false},
    {cmd::kText3D, "3D Text", kNoKeys, "", false},
    {cmd::kLensFlare, "Lens Flare", kNoKeys, "", false},
    {cmd::kPlaneMirror, "Plane Mirror", kNoKeys, "", true},
    {cmd::kAquarium, "Aquarium", kNoKeys, "", false},
    {cmd::kWorm, "Worm", kNoKeys, "", false},
    {cmd::kKupus, "Kupus", kNoKeys, "", false},
    {cmd::kPlant, "Plant", kNoKeys, "", false},
    {cmd::kClam, "Clam", kNoKeys, "", false},

    {cmd::kRecordAnimation, "Record Animation\tALT+A", {"Alt+A"}, "", false},
    {cmd::kFirstKey, "First Key\tW", kNoKeys, "W", false},
    {cmd::kPrevKey, "Prev. Key\tE", kNoKeys, "E", false},
    {cmd::kNextKey, "Next Key\tR", kNoKeys, "R", false},
    {cmd::kLastKey, "Last Key\tT", kNoKeys, "T", false},
    {cmd::kPlayOnce, "Play Once\tU", kNoKeys, "U", false},
    {cmd::kPlayPingPong, "Play PingPong\tI", kNoKeys, "", false},
    {cmd::kPlayLoop, "Play Loop\tO", kNoKeys, "", false},
    {cmd::kStop, "Stop\\Continue\tY", kNoKeys, "", false},
    {cmd::kSequenceSetup, "Setup", kNoKeys, "", false},

    {cmd::kAnimToolBar, "Anim. ToolBar", kNoKeys, "", false},
    {cmd::kTransformationsBar, "Transformations ToolBar", kNoKeys, "", false},
    {cmd::kSceneTree, "Scene Tree", kNoKeys, "", false},
    {cmd::kPropertiesWindow, "Properties Window", kNoKeys, "", false},
    {cmd::kTimelineWindow, "Timeline Window", kNoKeys, "", false},
    {cmd::kColorPicker, "Color Picker Window", kNoKeys, "", false},
    {cmd::kLightBoxes, "Light", kNoKeys, "", false},
    {cmd::kCameraBoxes, "Camera", kNoKeys, "", false},
    {cmd::kObjectBoxes, "Objects", kNoKeys, "", false},

    {cmd::kHelp, "Help\t F1", {"F1"}, "", false},
    {cmd::kAbout, "&About Orvane Dorur...", kNoKeys, "", false},

    {cmd::kToggleGrid, "", {"Alt+G"}, "", false},
    {cmd::kNextCamera, "", {"Shift+C"}, "", false},
    {cmd::kPlayMusic, "", {"M"}, "", false},
    {cmd::kFullScreen, "", {"F11"}, "", false},
    // The timeline bar's own toggle and the frame's start command are sent by windows.
    {cmd::kTimelineBar, "Timeline Window", kNoKeys, "", false},
    {cmd::kRun, "RUN", kNoKeys, "", false},
};

// Builds a menu-bar item from the command table: text, keys, view key and grayed state all come
// from the entry for id. FindCommand gives null for an id that is not in kCommands, and the result
// is read directly, so every id passed here must be one of the table's ids.
MenuItem Item(int32_t id) {
    const CommandInfo* c = FindCommand(id);
    MenuItem item;
    item.id = id;
    item.text = c->text;
    item.keys = CommandKeys(id);
    item.viewKey = c->viewKey;
    item.grayed = c->grayed;
    return item;
}

// A command shown with a text (and grayed state) of its own.
MenuItem Item(int32_t id, const char* text, bool grayed) {
    // Starts from the table entry so the keys and view key stay those of the command; only the
    // text and the grayed state are replaced.
    MenuItem item = Item(id);
    item.text = text;
    item.grayed = grayed;
    return item;
}

// A default-constructed item, placed between groups of commands. ItemJson checks separator()
// before anything else and writes such an item as a bare separator object.
MenuItem Separator() { return {}; }

// A submenu item keeps the default id and carries its title and children. ItemJson writes it as a
// title with a nested items array instead of a command.
MenuItem Submenu(const char* title, std::vector<MenuItem> items) {
    MenuItem item;
    item.text = title;
    item.items = std::move(items);
    return item;
}

// A context-menu item: a command id and its text there.
MenuItem Popup(int32_t id, const char* text) {
    // Unlike Item, this reads neither text nor grayed state from the command table, so context
    // menus can use ids that kCommands lacks; CommandKeys then gives them an empty key list.
    MenuItem item;
    item.id = id;
    item.text = text;
    item.keys = CommandKeys(id);
    return item;
}

// Numbers the non-empty paths in order, so skipped empties leave no gaps. For example, paths {"a",
// "", "b"} give id kRecentFile1 with "&1 a" and id kRecentFile1+1 with "&2 b".
std::vector<MenuItem> RecentItems(std::span<const std::string> recentFiles) {
    std::vector<MenuItem> items;
    for (const std::string& path : recentFiles) {
        // Once kRecentFileCount items exist, the loop keeps walking the list but adds nothing, so
        // later paths are dropped.
        if (path.empty() || items.size() == size_t(kRecentFileCount)) continue;
        MenuItem item;
        item.id = cmd::kRecentFile1 + int32_t(items.size());
        // The '&' before the number marks that digit as the item's accelerator.
        item.text = "&" + std::to_string(items.size() + 1) + " " + path;
        items.push_back(std::move(item));
    }
    // With no usable path the section still shows one grayed placeholder under the first recent
    // id, so the caller always gets at least one item.
    if (items.empty()) {
        MenuItem none;
        none.id = cmd::kRecentFile1;
        none.text = "Recent File";
        none.grayed = true;
        items.push_back(std::move(none));
    }
    return items;
}

// Built on the first call as a function-local static and kept for the life of the program, so
// ContextMenus and FindContextMenu can hand out spans and pointers into it. The numbers are menu
// ids and command ids, passed through as they stand. The same command id may appear in several
// menus with different text.
const std::vector<Menu>& ContextMenuList() {
    static const std::vector<Menu> menus = {
        {139, "Texture", {Popup(32811, "Load Other "), Popup(32812, "Show")}},
        {140, "Camera", {Popup(32813, "Set Active"), Popup(32814, "Delete"), Popup(32799, "Add New Camera")}},
        {141, "Light",
         {Popup(32814, "Delete"), Popup(32791, "Add Directional Light"), Popup(32792, "Add Point Light"),
          Popup(32793, "Add Spot Light")}},
        {142, "Material",
         {Popup(32823, "Add New\t[ Ins ] "), Popup(32814, "Delete\t[ Del ] "), Popup(32825, "Make Copy"),
          Popup(32843, "Save Materials"), Popup(32842, "Merge Materials"), Popup(32861, "New All")}},
        {143, "Material", {Popup(32823, "Add New Material"), Popup(32814, "Delete All ")}},
        {144, "Camera", {Popup(32799, "Add New Camera")}},
        {145, "Light",
         {Popup(32791, "Add Directional Light"), Popup(32792, "Add Point Light"), Popup(32793, "Add Spot Light")}},
        {146, "Keys",
         {Popup(32828, "Copy"), Popup(32829, "Insert"), Popup(32831, "Move Here"), Popup(32854, "Delete"),
          Popup(32814, "Clear Selected"), Popup(32852, "Clear Row"), Popup(32853, "Clear ALL")}},
        {147, "Scenes",
         {Popup(32833, "Set Active"), Popup(32814, "Delete"), Popup(32837, "Open New"), Popup(32838, "Open Other"),
          Popup(32834, "New Project"), Popup(32839, "Open Project"), Popup(32840, "Save Project")}},
        {148, "Material", {Popup(32860, "Add\t[Ins]"), Popup(32814, "Delete\t[Del]")}},
        {150, "Object", {Popup(32814, "Delete"), Popup(32858, "Load Object")}},
        {151, "Object", {Popup(32858, "Load New Object")}},
        {152, "Material", {Popup(32823, "Add New"), Popup(32842, "Load Materials")}},
        {153, "Material", {Popup(32860, "Add\t[Ins]")}},
    };
    return menus;
}

// --- JSON ---

using platform::JsonQuoted;

// Writes the keys as a JSON array of quoted strings separated by ", "; an empty vector gives "[]".
void KeysJson(std::string& out, const std::vector<std::string>& keys) {
    out += '[';
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        JsonQuoted(out, keys[i]);
    }
    out += ']';
}

// Declared ahead because ItemJson and ItemsJson call each other for nested submenus.
void ItemsJson(std::string& out, const std::vector<MenuItem>& items, const std::string& indent);

// Writes one item as a single-line JSON object. Separators and submenus return early, so id, keys,
// viewKey and grayed are written only for command items. viewKey is left out when it is empty.
void ItemJson(std::string& out, const MenuItem& item, const std::string& indent) {
    if (item.separator()) {
        out += "{\"separator\": true}";
        return;
    }
    if (item.submenu()) {
        out += "{\"title\": ";
        JsonQuoted(out, item.text);
        out += ", \"items\": ";
        // Each nesting level adds two spaces, so nested items line up under their own submenu.
        ItemsJson(out, item.items, indent + "  ");
        out += '}';
        return;
    }
    out += "{\"id\": " + std::to_string(item.id) + ", \"text\": ";
    JsonQuoted(out, item.text);
    out += ", \"keys\": ";
    KeysJson(out, item.keys);
    if (!item.viewKey.empty()) {
        out += ", \"viewKey\": ";
        JsonQuoted(out, item.viewKey);
    }
    out += item.grayed ? ", \"grayed\": true}" : ", \"grayed\": false}";
}

// Writes one item per line, each indented two spaces past indent. Commas go between items but not
// after the last one, and the closing bracket goes back to indent. An empty list gives "[", a
// newline, indent and "]".
void ItemsJson(std::string& out, const std::vector<MenuItem>& items, const std::string& indent) {
    out += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += indent + "  ";
        ItemJson(out, items[i], indent);
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    out += indent + ']';
}

// withIds is false for the menu bar, whose menus all carry id 0. It is true for context menus,
// which are looked up by id.
void MenusJson(std::string& out, const std::vector<Menu>& menus, bool withIds) {
    out += "[\n";
    for (size_t i = 0; i < menus.size(); ++i) {
        out += "    {";
        if (withIds) out += "\"id\": " + std::to_string(menus[i].id) + ", ";
        out += "\"title\": ";
        JsonQuoted(out, menus[i].title);
        out += ", \"items\": ";
        ItemsJson(out, menus[i].items, "    ");
        out += i + 1 < menus.size() ? "},\n" : "}\n";
    }
    // The closing bracket is indented two spaces because the array is a value inside the top-level
    // object written by the public MenusJson.
    out += "  ]";
}

}  // namespace

// A span over the static table, so it stays valid for the whole program.
std::span<const CommandInfo> Commands() { return kCommands; }

// Linear search; the first entry with a matching id wins, and the result is null when none
// matches.
const CommandInfo* FindCommand(int32_t id) {
    for (const CommandInfo& c : kCommands) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Drops everything from the first tab on and every '&', not only the first one. For example,
// "&Open Scene\tF2" gives "Open Scene". Without a tab, find returns npos and substr keeps the
// whole text.
std::string CommandName(std::string_view text) {
    std::string name;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') name += c;
    return name;
}

// Copies the non-null entries of the command's two key slots. An unknown id, or an entry using
// kNoKeys, gives an empty vector.
std::vector<std::string> CommandKeys(int32_t id) {
    std::vector<std::string> keys;
    if (const CommandInfo* c = FindCommand(id)) {
        for (const char* key : c->keys) {
            if (key) keys.emplace_back(key);
        }
    }
    return keys;
}

// Rebuilt on each call so the recent-file entries follow the list passed in. The File menu is
// assembled separately because the recent items go between the Directories separator and Exit.
std::vector<Menu> MenuBar(std::span<const std::string> recentFiles) {
    std::vector<MenuItem> file = {
        Item(cmd::kNewAll), Item(cmd::kOpenProject), Item(cmd::kSaveProject), Item(cmd::kSaveProjectAs),
        Item(cmd::kSaveAll), Separator(),
        Item(cmd::kNewScene), Item(cmd::kOpenScene), Item(cmd::kSaveScene), Item(cmd::kImportScene), Separator(),
        Item(cmd::kLoadObject), Item(cmd::kSkinnedMesh), Item(cmd::kSceneAsObject), Separator(),
        Item(cmd::kDirectories), Separator(),
    };
    // RecentItems always returns at least one item, so this section is never empty.
    for (MenuItem& recent : RecentItems(recentFiles)) file.push_back(std::move(recent));
    file.push_back(Separator());
    file.push_back(Item(cmd::kExit));
    // The Create menu's "Skinned Mesh" reuses the File menu's command id with its own text and
    // ungrayed, so both entries run the same registered handler.
    return {
        {0, "&File", std::move(file)},
        {0, "&Edit",
         {Item(cmd::kUndo), Item(cmd::kRedo), Separator(), Item(cmd::kDelete), Item(cmd::kClone), Separator(),
          Item(cmd::kEditMaterials), Item(cmd::kSetupGrid)}},
        {0, "&Create",
         {Item(cmd::kNewCamera), Separator(),
          Item(cmd::kDirectionalLight), Item(cmd::kPointLight), Item(cmd::kSpotLight), Separator(),
          Item(cmd::kParticleSystem), Item(cmd::kText3D), Item(cmd::kLensFlare), Item(cmd::kPlaneMirror),
          Item(cmd::kSkinnedMesh, "Skinned Mesh", false), Separator(),
          Item(cmd::kAquarium), Item(cmd::kWorm), Item(cmd::kKupus), Item(cmd::kPlant), Item(cmd::kClam)}},
        {0, "&Play",
         {Item(cmd::kRecordAnimation), Separator(),
          Item(cmd::kFirstKey), Item(cmd::kPrevKey), Item(cmd::kNextKey), Item(cmd::kLastKey), Separator(),
          Item(cmd::kPlayOnce), Item(cmd::kPlayPingPong), Item(cmd::kPlayLoop), Item(cmd::kStop),
          Item(cmd::kPlayLoop, "Play Music\tM", false), Separator(),
          Item(cmd::kSequenceSetup)}},
        {0, "&View",
         {Item(cmd::kAnimToolBar), Item(cmd::kTransformationsBar), Separator(),
          Item(cmd::kSceneTree), Item(cmd::kPropertiesWindow), Item(cmd::kTimelineWindow), Item(cmd::kColorPicker),
          Separator(),
          Submenu("Bounding Boxes", {Item(cmd::kLightBoxes), Item(cmd::kCameraBoxes), Item(cmd::kObjectBoxes)})}},
        {0, "&Help", {Item(cmd::kHelp), Separator(), Item(cmd::kAbout)}},
    };
}

// Converts the static vector to a span without copying it.
std::span<const Menu> ContextMenus() { return ContextMenuList(); }

// Linear search by menu id; the result is null when no context menu has that id.
const Menu* FindContextMenu(int32_t id) {
    for (const Menu& menu : ContextMenuList()) {
        if (menu.id == id) return &menu;
    }
    return nullptr;
}

// Writes one JSON object holding three arrays: the menu bar without ids, the context menus with
// ids, and the key-only commands.
std::string MenusJson(std::span<const std::string> recentFiles) {
    std::string out = "{\n  \"menuBar\": ";
    MenusJson(out, MenuBar(recentFiles), false);
    out += ",\n  \"contextMenus\": ";
    MenusJson(out, ContextMenuList(), true);
    out += ",\n  \"keyCommands\": [\n";
    bool first = true;
    for (const CommandInfo& c : kCommands) {
        // Lists only commands with empty menu text that have at least one key. For example,
        // kToggleGrid with "Alt+G" is listed, while kTimelineBar (text, no keys) and kOpenScene
        // (text and "F2") are not. Commands that have text already carry their keys in their menu
        // items.
        if (*c.text || !c.keys[0]) continue;
        // first keeps a comma from appearing before the first entry.
        out += first ? "    " : ",\n    ";
        first = false;
        out += "{\"id\": " + std::to_string(c.id) + ", \"keys\": ";
        KeysJson(out, CommandKeys(c.id));
        out += '}';
    }
    out += "\n  ]\n}\n";
    return out;
}

// --- dispatcher ---

void CommandDispatcher::Register(int32_t id, Handler handler) {
    // A handler without run removes any existing registration, so Enabled reports false for that
    // id afterwards.
    if (!handler.run) {
        handlers_.erase(id);
        return;
    }
    // A second registration for the same id replaces the first.
    handlers_[id] = std::move(handler);
}

// A registered handler with no enabled predicate counts as always enabled; an unregistered id is
// never enabled.
bool CommandDispatcher::Enabled(int32_t id) const {
    const auto it = handlers_.find(id);
    return it != handlers_.end() && (!it->second.enabled || it->second.enabled());
}

// Unlike Enabled, a missing checked predicate means the command is not checked.
bool CommandDispatcher::Checked(int32_t id) const {
    const auto it = handlers_.find(id);
    return it != handlers_.end() && it->second.checked && it->second.checked();
}

// Gives an empty string both for an unregistered id and for a handler without a text callback.
std::string CommandDispatcher::MenuText(int32_t id) const {
    const auto it = handlers_.find(id);
    return it != handlers_.end() && it->second.text ? it->second.text() : std::string();
}

bool CommandDispatcher::Run(int32_t id) {
    // Returns false without running anything when the command is unregistered or disabled. Passing
    // this check guarantees that at() below finds the entry.
    if (!Enabled(id)) return false;
    // The handler may register or remove handlers; it runs from a copy.
    const std::function<void()> run = handlers_.at(id).run;
    // When around_ is set it receives the id and the copied callable in place of the direct call.
    // Run returns true either way.
    if (around_) around_(id, run);
    else run();
    return true;
}

// --- the model's commands ---

namespace {

constexpr const char* kLoadObjectTitle = "Load X-Files";
// The filters are pairs of description and pattern separated by '|', with "||" at the end.
constexpr const char* kLoadObjectFilter = "X-Files (*.X)|*.X;*.x|3D Models (*.x *.gltf *.glb *.obj)|*.x;*.X;*.gltf;*.glb;*.obj||";
constexpr const char* kLoadSkinnedTitle = "Load Skinned Mesh";
constexpr const char* kLoadSkinnedFilter =
    "X -Files (*.X)|*.X;*.x|3D Models (*.x *.gltf *.glb *.obj)|*.x;*.X;*.gltf;*.glb;*.obj||";
constexpr const char* kSaveSceneTitle = "Save Scene";
// The Help command appends this path directly to the program folder.
constexpr const char* kHelpFile = "help/Help.html";

// A kind counts as available when CreateExtension returns non-null for its number; the enabled
// predicates check this each time they are asked.
bool KindAvailable(scene::ObjectKind kind) { return scene::CreateExtension(int32_t(kind)) != nullptr; }

// A file the user picked that exists; nullopt when cancelled or missing.
std::optional<std::string> PickExisting(platform::Prompter& prompter, std::string_view title,
                                        std::string_view filter) {
    // The dialog opens with no initial file name.
    std::optional<std::string> path = prompter.OpenFileName(title, filter, "");
    // An empty path is treated the same as a cancel.
    if (!path || path->empty() || !platform::FileExists(*path)) return std::nullopt;
    return path;
}

// The keys per second a key step of `clock` follows: the project's for the project clock, the
// current scene's otherwise.
double KeysPerSecondOf(const project::Project& project, const anim::AnimationClock& clock) {
    // Compares addresses, so only the project's own clock object uses the project setting.
    return &clock == &project.clock ? project.settings.keysPerSecond : project.current().keysPerSecond();
}

// The next camera slot after the active one that holds a camera, wrapping from the last slot to
// 0; the active slot itself when it is the only one; -1 without any camera.
int32_t NextCameraSlot(const scene::Scene& scene) {
    // Example with four slots, the active camera in slot 2 and the only other camera in slot 0:
    // the loop tries slot 3, then slot 0, and returns 0. An active slot of -1 starts the search at
    // slot 0, since (-1 + 1) % n is 0.
    int32_t slot = scene.activeCamera();
    for (int32_t step = 0; step < scene::kCameraSlots; ++step) {
        slot = (slot + 1) % scene::kCameraSlots;
        if (scene.camera(slot)) return slot;
    }
    return -1;
}

// Cloning needs an Object selection, or any selection kind of 100 or above, and the selected index
// must hold an object.
bool Clonable(const scene::Scene& scene) {
    const int32_t kind = scene.selectionKind();
    return (kind == int32_t(scene::SelectionKind::Object) || kind >= 100) && scene.object(scene.selectedIndex());
}

}  // namespace

// Every handler captures the model by pointer, so the model must outlive the dispatcher's
// handlers. The dispatcher and the local helpers are captured by reference only while registering.
void RegisterModelCommands(CommandDispatcher& dispatcher, CommandModel& model) {
    CommandModel* m = &model;
    // Every optional hook on the model is tested before it is called, so an unset hook is skipped.
    auto changed = [m](int32_t id) {
        if (m->changed) m->changed(id);
    };
    // A command that changes the model and reports it.
    auto add = [&dispatcher, changed](int32_t id, std::function<void()> run, std::function<bool()> enabled = {},
                                      std::function<bool()> checked = {}) {
        // changed runs after each run with the command's id, even when run returned early without
        // changing anything.
        dispatcher.Register(id, [run = std::move(run), changed, id] { run(); changed(id); }, std::move(enabled),
                            std::move(checked));
    };
    // The current scene is looked up on every call, so a command acts on whichever scene is
    // current when it runs.
    auto current = [m]() -> scene::Scene& { return m->project.current(); };

    // Project and scene files. A command that replaces documents asks first (after its file
    // dialog, so a cancelled one asks nothing) and reports what it replaced and what it saved.
    auto mayReplace = [m](const scene::Scene* s) { return !m->mayReplace || m->mayReplace(s); };
    auto replaced = [m](const scene::Scene* s) {
        if (m->replaced) m->replaced(s);
    };
    auto saved = [m](const scene::Scene* s) {
        if (m->saved) m->saved(s);
    };
    // With no path, this asks for one; a cancel or an empty name saves nothing. saved gets
    // nullptr, meaning the project as a whole, and only after a successful save.
    auto saveProject = [m, saved](std::optional<std::string> path) {
        if (!path) path = m->prompter.SaveFileName("Save Project", project::kProjectFilter, "");
        if (path && !path->empty() && m->project.SaveProject(path).ok()) saved(nullptr);
    };
    add(cmd::kNewAll, [m, mayReplace, replaced] {
        if (!mayReplace(nullptr)) return;
        m->project.NewProject();
        // The new project is untitled: saving it never writes over the file it replaced.
        m->project.projectPath.clear();
        persist::Media().projectPath.clear();
        replaced(nullptr);
    });
    add(cmd::kOpenProject, [m, mayReplace, replaced] {
        const std::optional<std::string> path = PickExisting(m->prompter, "Load Project", project::kProjectFilter);
        if (!path || !mayReplace(nullptr)) return;
        // replaced is reported only when the load succeeds; a failed load after the user agreed
        // reports nothing.
        if (m->project.LoadProject(path).ok()) replaced(nullptr);
    });
    add(cmd::kSaveProject, [m, saveProject] {
        const std::string& path = m->project.projectPath;
        // Falls back to the Save As dialog when the project has no path or its file no longer
        // exists.
        saveProject(!path.empty() && platform::FileExists(path) ? std::optional(path) : std::nullopt);
    });
    add(cmd::kSaveProjectAs, [saveProject] { saveProject(std::nullopt); });
    // SaveAllScenes reports each save through saved; its overall status is discarded.
    add(cmd::kSaveAll, [m, saved] { (void)m->project.SaveAllScenes(saved); });
    // A new scene is untitled: saving it never writes over the file it replaced.
    add(cmd::kNewScene, [current, mayReplace, replaced] {
        if (!mayReplace(&current())) return;
        // Reset comes before clearing the path, so the emptied scene is the one reported as
        // replaced.
        current().Reset();
        current().SetPath("");
        replaced(&current());
    });
    add(cmd::kOpenScene, [m, current, mayReplace, replaced] {
        const std::optional<std::string> path = PickExisting(m->prompter, "Load Scene", scene::kSceneFilter);
        if (!path || !mayReplace(&current())) return;
        // OpenOtherScene gives a negative value on failure. current() is read again after opening,
        // so the report names the scene that is current at that point.
        if (m->project.OpenOtherScene(path) >= 0) replaced(&current());
    });
    add(cmd::kSaveScene, [m, current, saved] {
        // Always asks for a file name rather than reusing the scene's own path. A failed save
        // shows the error; only a successful one is reported.
        const std::optional<std::string> path = m->prompter.SaveFileName(kSaveSceneTitle, scene::kSceneFilter, "");
        if (!path || path->empty()) return;
        if (Status written = scene::SaveScene(current(), *path); !written.ok())
            platform::ShowEditorMessage(m->prompter, written.error().message, platform::MessageIcon::Error);
        else
            saved(&current());
    });

    // Adding to the current scene.
    add(cmd::kLoadObject, [m, current] {
        const std::optional<std::string> path = PickExisting(m->prompter, kLoadObjectTitle, kLoadObjectFilter);
        if (!path) return;
        Status loaded;
        // The error is shown only when AddMeshObject returns a slot of zero or more while the load
        // status holds an error. A negative result shows nothing.
        if (current().AddMeshObject(*path, -1, &loaded) >= 0 && !loaded.ok())
            platform::ShowEditorMessage(m->prompter, loaded.error().message, platform::MessageIcon::Error);
    });
    add(cmd::kNewCamera, [current] { current().AddCamera(); });
    add(cmd::kDirectionalLight, [current] { current().AddLight(gfx::LightType::Directional); });
    add(cmd::kPointLight, [current] { current().AddLight(gfx::LightType::Point); });
    add(cmd::kSpotLight, [current] { current().AddLight(gfx::LightType::Spot); });
    const std::pair<int32_t, scene::ObjectKind> specials[] = {
        {cmd::kParticleSystem, scene::ObjectKind::ParticleSystem},
        {cmd::kText3D, scene::ObjectKind::Text3D},
        {cmd::kLensFlare, scene::ObjectKind::LensFlare},
        {cmd::kAquarium, scene::ObjectKind::Aquarium},
    };
    for (const auto& [id, kind] : specials) {
        add(
            id,
            [m, current, kind] {
                // The drawer is fetched when the command runs; without one the command does
                // nothing. The enabled predicate requires it as well.
                scene::ObjectDrawer* drawer = m->drawer ? m->drawer() : nullptr;
                if (!drawer) return;
                scene::Scene& s = current();
                // Negative clock times are clamped to zero: a time of -1.5 starts the object at
                // 0.0.
                s.AddSpecialObject(int32_t(kind), *drawer, anim::FrameTime{std::max(0.0, s.clock().time), 0.0});
            },
            [m, kind] { return KindAvailable(kind) && m->drawer && m->drawer(); });
    }
    // Skinned kinds: a model file, then the kind's own loading. "Worm" has no kind of its own:
    // it comes with the decor kinds and only asks for its file.
    // The skinned mesh: the file goes into the new object before its first build, which loads
    // it; the object starts at a fifth of its size, standing up.
    add(
        cmd::kSkinnedMesh,
        [m, current] {
            const std::optional<std::string> path = PickExisting(m->prompter, kLoadSkinnedTitle, kLoadSkinnedFilter);
            if (!path) return;
            // When the model supplies addSkinnedObject, that hook does all the work and the object
            // is not built here.
            if (m->addSkinnedObject) {
                m->addSkinnedObject(int32_t(scene::ObjectKind::SkinnedMesh), *path);
                return;
            }
            scene::ObjectDrawer* drawer = m->drawer ? m->drawer() : nullptr;
            if (!drawer) return;
            scene::Scene& s = current();
            const int32_t slot = s.AddSpecialObject(int32_t(scene::ObjectKind::SkinnedMesh), *drawer,
                                                    anim::FrameTime{std::max(0.0, s.clock().time), 0.0});
            scene::Frame* object = s.object(slot);
            // The cast yields null when the slot is empty or its extension is not a skinned mesh,
            // and the command then stops without setting the file.
            auto* skinned = object ? dynamic_cast<scene::SkinnedMeshObject*>(object->extension()) : nullptr;
            if (!skinned) return;
            skinned->SetFile(*path);
            object->SetScale(0.2f, 0.2f, 0.2f);
            object->SetDirectionAndUp({0, 1, 0}, {1, 0, 1});
        },
        [m] { return KindAvailable(scene::ObjectKind::SkinnedMesh) && (m->addSkinnedObject || (m->drawer && m->drawer())); });
    const std::pair<int32_t, scene::ObjectKind> skinned[] = {
        {cmd::kKupus, scene::ObjectKind::Kupus},
        {cmd::kPlant, scene::ObjectKind::Plant},
        {cmd::kClam, scene::ObjectKind::Clam},
    };
    for (const auto& [id, kind] : skinned) {
        add(
            id,
            [m, kind] {
                // These kinds are created only through addSkinnedObject. Their enabled predicate
                // requires that hook, and the run checks it again.
                const std::optional<std::string> path = PickExisting(m->prompter, kLoadSkinnedTitle, kLoadSkinnedFilter);
                if (path && m->addSkinnedObject) m->addSkinnedObject(int32_t(kind), *path);
            },
            [m, kind] { return KindAvailable(kind) && bool(m->addSkinnedObject); });
    }
    add(
        cmd::kWorm, [m] { (void)m->prompter.OpenFileName(kLoadSkinnedTitle, kLoadSkinnedFilter, ""); },
        [] { return KindAvailable(scene::ObjectKind::Kupus); });

    // Selection.
    add(cmd::kDelete, [m, current] {
        // The timeline is cleared before the selection is deleted, and the picked frame is reset
        // after it.
        if (m->clearTimeline) m->clearTimeline();
        current().DeleteSelected();
        current().SetPickedFrame(nullptr);
    });
    add(
        cmd::kClone,
        [current] {
            scene::Scene& s = current();
            if (!Clonable(s)) return;
            // The copy goes into the first empty object slot; when every slot is full, nothing is
            // cloned.
            const std::array<scene::Frame*, scene::kObjectSlots> objects = s.Objects();
            const auto empty = std::find(objects.begin(), objects.end(), nullptr);
            if (empty == objects.end()) return;
            std::unique_ptr<scene::Frame> copy =
                scene::CloneObject(*s.object(s.selectedIndex()), scene::XFileLoader(s.resources()), s.recordContext());
            // The slot number is the iterator's distance from the start of the slot array.
            s.PutObject(int32_t(empty - objects.begin()), std::move(copy));
        },
        [current] { return Clonable(current()); });
    add(cmd::kNextCamera, [current] {
        scene::Scene& s = current();
        // A result of -1 (no camera at all) leaves the active camera unchanged.
        if (const int32_t slot = NextCameraSlot(s); slot >= 0) s.SetActiveCamera(slot);
    });

    // Playing the clock the timeline shows.
    auto clock = [m]() { return m->project.clockTarget; };
    auto onClock = [&add, m, clock](int32_t id, std::function<void(anim::AnimationClock&, double)> action) {
        add(
            id,
            [m, clock, action] {
                // The keys per second are resolved for the clock actually targeted; First, Last,
                // the Play modes and Stop ignore the value.
                if (anim::AnimationClock* c = clock()) action(*c, KeysPerSecondOf(m->project, *c));
            },
            [clock] { return clock() != nullptr; });
    };
    onClock(cmd::kFirstKey, [](anim::AnimationClock& c, double) { c.First(); });
    onClock(cmd::kPrevKey, [](anim::AnimationClock& c, double kps) { c.Prev(kps); });
    onClock(cmd::kNextKey, [](anim::AnimationClock& c, double kps) { c.Next(kps); });
    onClock(cmd::kLastKey, [](anim::AnimationClock& c, double) { c.Last(); });
    onClock(cmd::kPlayOnce, [](anim::AnimationClock& c, double) { c.Play(anim::PlayMode::Once); });
    onClock(cmd::kPlayPingPong, [](anim::AnimationClock& c, double) { c.Play(anim::PlayMode::PingPong); });
    onClock(cmd::kPlayLoop, [](anim::AnimationClock& c, double) { c.Play(anim::PlayMode::Loop); });
    onClock(cmd::kStop, [](anim::AnimationClock& c, double) { c.Stop(); });
    // The music hook runs first, if set, and the clock then plays in loop mode.
    onClock(cmd::kPlayMusic, [m](anim::AnimationClock& c, double) {
        if (m->playMusic) m->playMusic();
        c.Play(anim::PlayMode::Loop);
    });
    // Toggles a global flag; with no enabled predicate the command is always enabled, and its
    // checked state mirrors the flag.
    add(cmd::kRecordAnimation, [] { anim::RecordMode = !anim::RecordMode; }, {}, [] { return anim::RecordMode; });

    // What the viewport shows.
    const std::pair<int32_t, render::DisplayFlag> boxes[] = {
        {cmd::kLightBoxes, render::DisplayFlag::LightSymbols},
        {cmd::kCameraBoxes, render::DisplayFlag::CameraSymbols},
        {cmd::kObjectBoxes, render::DisplayFlag::SelectionBox},
    };
    for (const auto& [id, flag] : boxes) {
        // XOR flips only this flag's bit in boxMask, leaving the other display flags as they were.
        add(id, [m, flag] { m->settings.boxMask ^= uint16_t(flag); }, {},
            [m, flag] { return (m->settings.boxMask & uint16_t(flag)) != 0; });
    }
    add(cmd::kToggleGrid, [m] { m->settings.useGrid = !m->settings.useGrid; }, {}, [m] { return m->settings.useGrid; });

    // Registered directly rather than through add, so opening help never triggers the model's
    // changed hook.
    dispatcher.Register(cmd::kHelp, [m] { m->prompter.OpenUrl(persist::Media().programFolder + kHelpFile); });
}

}  // namespace orv::app
