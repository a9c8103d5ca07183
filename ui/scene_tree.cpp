// ui/scene_tree.cpp
#include "ui/scene_tree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "project/project.h"
#include "scene/scene.h"
#include "ui/editor_menus.h"

namespace orv::ui {

namespace {

// Shows the project's scenes and the current scene's objects, frame hierarchy, lights, cameras,
// textures and cube textures as a tree, with each item carrying its ItemRef in item data roles.
// Rebuild recreates all items from the model and reselects the previous item. Selection changes
// reach onItemSelected except while rebuilding_ is set. Context menus, double clicks and Up/Down
// on objects change the model directly, through Edit, or by running a dispatcher command, and then
// rebuild. The showMenu, onItemSelected, changed, showTexture and history hooks are each checked
// for being set before use.
constexpr int kKindRole = Qt::UserRole, kSlotRole = Qt::UserRole + 1;
constexpr int32_t kProjectSceneBase = 10000;

// Context menu commands the tree answers itself.
namespace menu {
// These are the context-menu ids the tree handles itself; any other chosen id is passed to the
// command dispatcher.
inline constexpr int32_t kLoadOther = 32811, kShow = 32812, kSetActive = 32813, kDelete = 32814,
                         kSceneActive = 32833, kOpenNew = 32837, kOpenOther = 32838, kLoadNewObject = 32858;
}

}  // namespace

// Indices outside 0 to 9 use the nearest end colour. Odd indices draw a circle and even ones a
// square, so 5 is a cyan circle and 4 a dark cyan square.
QIcon TreeIcon(int index) {
    static const QColor colours[10] = {Qt::darkGray, Qt::blue,     Qt::yellow, Qt::darkGreen, Qt::darkCyan,
                                       Qt::cyan,     Qt::darkRed,  Qt::red,    Qt::magenta,   Qt::darkMagenta};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(colours[std::clamp(index, 0, 9)]);
    painter.setPen(Qt::black);
    if (index % 2) painter.drawEllipse(2, 2, 11, 11);
    else painter.drawRect(2, 2, 11, 11);
    return QIcon(pixmap);
}

SceneTree::SceneTree(project::Project& project, app::CommandDispatcher& dispatcher, QWidget* parent)
    : QTreeWidget(parent), project_(project), dispatcher_(dispatcher) {
    setObjectName("d133.c1000");
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    // By default menus come from ContextMenu; a script driver can replace this hook to answer
    // menus without showing them.
    showMenu = [](int32_t id, QPoint at) { return ContextMenu(id, at); };
    for (int i = 0; i < int(icons_.size()); ++i) icons_[size_t(i)] = TreeIcon(i);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Rebuild clears and refills the tree, which would otherwise report every passing current
        // item to the panels.
        if (!rebuilding_ && onItemSelected) onItemSelected(Ref(item));
    });
    Rebuild();
}

// The items go without telling anyone: the panels may be gone already.
SceneTree::~SceneTree() { disconnect(this, nullptr, this, nullptr); }

ItemRef SceneTree::Ref(const QTreeWidgetItem* item) {
    if (!item) return {};
    // Reads back the kind and slot stored by AddItem. A null item gives the default ref, kind None
    // and slot -1.
    return {ItemKind(item->data(0, kKindRole).toInt()), item->data(0, kSlotRole).toInt()};
}

QTreeWidgetItem* SceneTree::AddItem(QTreeWidgetItem* parent, const QString& text, ItemRef ref, int image) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    // image indexes icons_ directly; the callers here pass 2, 4, 5, 6 or 8.
    item->setIcon(0, icons_[size_t(image)]);
    item->setData(0, kKindRole, int(ref.kind));
    item->setData(0, kSlotRole, ref.slot);
    return item;
}

void SceneTree::AddFrames(QTreeWidgetItem* parent, const scene::Frame* first, int32_t slot) {
    for (const scene::Frame* frame = first; frame; frame = frame->next()) {
        QTreeWidgetItem* item = AddItem(parent, QString::fromStdString(frame->frameName()),
                                        {ItemKind::MeshPart, slot}, frame->mesh() ? 5 : 4);
        AddFrames(item, frame->child(), slot);
    }
}

void SceneTree::Rebuild() {
    // The selection is read before the items are cleared, so it can be restored by kind and slot
    // after they are recreated.
    const ItemRef keep = selected();
    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    QTreeWidgetItem* projectRoot = AddItem(nullptr, "Project", {ItemKind::ProjectRoot, 0}, 4);
    QTreeWidgetItem* sceneRoot = AddItem(nullptr, "Scene", {ItemKind::SceneRoot, 0}, 4);
    QTreeWidgetItem* lightsRoot = AddItem(nullptr, "Lights", {ItemKind::LightsRoot, 0}, 2);
    QTreeWidgetItem* camerasRoot = AddItem(nullptr, "Cameras", {ItemKind::CamerasRoot, 0}, 6);
    QTreeWidgetItem* texturesRoot = AddItem(nullptr, "Textures", {ItemKind::TexturesRoot, 0}, 8);
    for (int slot = 0; slot < project::kSceneSlots; ++slot) {
        if (const scene::Scene* s = project_.scene(slot))
            AddItem(projectRoot, QString::fromStdString(s->name()), {ItemKind::ProjectScene, slot}, 4);
    }
    scene::Scene& scene = project_.current();
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot) {
        const scene::Frame* object = scene.object(slot);
        if (!object) continue;
        QString text = QString::fromStdString(object->name());
        if (const scene::MaterialBinding* binding = object->materialBinding()) {
            // A material slot of 0 or below appends no name. An object bound to a named material
            // shows as "name - material".
            const scene::Material* material = binding->slot > 0 ? scene.materials().at(binding->slot) : nullptr;
            if (material && !material->name().empty()) text += " - " + QString::fromStdString(material->name());
        }
        QTreeWidgetItem* item = AddItem(sceneRoot, text, {ItemKind::Object, slot}, 4);
        AddFrames(item, object->child(), slot);
    }
    for (int32_t slot = 0; slot < scene::kLightSlots; ++slot) {
        if (const scene::Light* light = scene.light(slot))
            AddItem(lightsRoot, QString::fromStdString(light->DisplayName()), {ItemKind::Light, slot}, 2);
    }
    for (int32_t slot = 0; slot < scene::kCameraSlots; ++slot) {
        if (const scene::Camera* camera = scene.camera(slot))
            AddItem(camerasRoot, QString::fromStdString(camera->name()), {ItemKind::Camera, slot}, 6);
    }
    scene::TextureList& textures = scene.resources().textures();
    // File texture ids run from 1 through kMaxFileId inclusive; cube textures use their own id
    // range below.
    for (int32_t id = 1; id <= scene::TextureList::kMaxFileId; ++id) {
        if (const scene::TextureEntry* entry = textures.Entry(id)) {
            // The stored name is shown in preference to the file name whenever it is set.
            const std::string& name = entry->storedName.empty() ? entry->fileName : entry->storedName;
            AddItem(texturesRoot, QString::fromStdString(name), {ItemKind::Texture, id}, 8);
        }
    }
    for (int32_t id = scene::TextureList::kFirstCubeId;
         id < scene::TextureList::kFirstCubeId + scene::TextureList::kCubeCount; ++id) {
        if (const scene::RenderTextureEntry* entry = textures.RenderTexture(id))
            AddItem(texturesRoot, QString::fromStdString(entry->name) + " (Cube Texture)", {ItemKind::CubeTexture, id}, 8);
    }
    expandAll();
    QTreeWidgetItem* again = Find(keep);
    // The item is reselected while rebuilding_ is still true, so the panels are not told about a
    // selection they already show.
    if (again) setCurrentItem(again);
    setUpdatesEnabled(true);
    rebuilding_ = false;
    // The selected item went: nothing is selected any more.
    if (keep.kind != ItemKind::None && !again && onItemSelected) onItemSelected({});
}

QTreeWidgetItem* SceneTree::Find(ItemRef ref) const {
    if (ref.kind == ItemKind::None) return nullptr;
    // Walks the whole tree in order and returns the first item with the same kind and slot.
    for (QTreeWidgetItemIterator it(const_cast<SceneTree*>(this)); *it; ++it)
        if (Ref(*it) == ref) return *it;
    return nullptr;
}

QTreeWidgetItem* SceneTree::FindPath(const std::string& path) const {
    const QStringList parts = QString::fromStdString(path).split('/');
    QTreeWidgetItem* at = nullptr;
    for (const QString& part : parts) {
        QTreeWidgetItem* next = nullptr;
        const int count = at ? at->childCount() : topLevelItemCount();
        bool numbered = false;
        // A "#n" part picks the n-th child by position, and any other part matches trimmed item
        // text. For example, "Scene/#0" is the first object and "Lights/Sun" is a light whose item
        // text is Sun.
        const int index = part.startsWith('#') ? part.mid(1).toInt(&numbered) : -1;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* child = at ? at->child(i) : topLevelItem(i);
            if (numbered ? i == index : child->text(0).trimmed() == part.trimmed()) next = child;
        }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

ItemRef SceneTree::selected() const { return Ref(currentItem()); }

void SceneTree::Edit(const char* text, const app::EditTarget& target, const std::function<void()>& apply) {
    if (history) {
        // With a history, apply runs inside an EditScope on it, named by text and covering target;
        // without a history, apply runs alone. changed is called in both cases.
        app::EditScope edit(*history, text, target);
        apply();
    } else {
        apply();
    }
    if (changed) changed();
}

void SceneTree::RunCommand(int32_t id) { dispatcher_.Run(id); }

void SceneTree::DeleteItem(ItemRef ref) {
    scene::Scene& scene = project_.current();
    // Anything other than a camera or a light is selected as an object before the dispatcher's
    // delete command runs on the scene's selection.
    const scene::SelectionKind kind = ref.kind == ItemKind::Camera  ? scene::SelectionKind::Camera
                                      : ref.kind == ItemKind::Light ? scene::SelectionKind::Light
                                                                    : scene::SelectionKind::Object;
    // The return comes before the selection is set, so the scene's selection stays as it was.
    if (ref.kind == ItemKind::Camera && ref.slot == scene.activeCamera()) return;  // the active camera stays
    scene.Select(int32_t(kind), ref.slot);
    RunCommand(app::cmd::kDelete);
}

void SceneTree::RunContextMenu(QTreeWidgetItem* item, QPoint global) {
    if (!item) return;  // empty space
    // The item is made current first, so the panels show the item the menu acts on.
    setCurrentItem(item);
    const ItemRef ref = Ref(item);
    scene::Scene& scene = project_.current();
    int32_t menuId = 0;
    switch (ref.kind) {
    case ItemKind::CamerasRoot: menuId = 144; break;
    case ItemKind::SceneRoot: menuId = 151; break;
    case ItemKind::LightsRoot: menuId = 145; break;
    case ItemKind::ProjectScene: menuId = 147; break;
    case ItemKind::Camera: menuId = 140; break;
    case ItemKind::Light: menuId = 141; break;
    case ItemKind::Texture: menuId = 139; break;
    case ItemKind::Object: menuId = 150; break;
    // Other kinds, such as the project and textures roots, frame parts and cube textures, get no
    // menu.
    default: return;
    }
    const int32_t chosen = showMenu ? showMenu(menuId, global) : 0;
    // 0 means the menu was dismissed: nothing runs and the tree is not rebuilt.
    if (chosen == 0) return;
    switch (chosen) {
    case menu::kDelete:
        if (ref.kind == ItemKind::ProjectScene) {
            // A scene slot is removed from the project directly rather than through the
            // dispatcher's delete command.
            project_.DeleteScene(ref.slot);
            if (changed) changed();
        } else {
            DeleteItem(ref);
        }
        break;
    case menu::kSetActive:
        if (scene.activeCamera() != ref.slot)
            Edit("Set Active", app::EditTarget::SceneSettings(), [&] { scene.SetActiveCamera(ref.slot); });
        break;
    case menu::kSceneActive:
        project_.SetActiveScene(ref.slot);
        if (changed) changed();
        break;
    case menu::kOpenNew: project_.OpenNewScene(); break;
    case menu::kOpenOther: project_.OpenOtherScene(); break;
    case menu::kShow:
        if (showTexture) showTexture(ref.slot);
        break;
    case menu::kLoadOther: {
        scene::TextureList& textures = scene.resources().textures();
        const scene::TextureEntry* entry = textures.Entry(ref.slot);
        if (const auto path = scene::TextureList::SelectTextureFile(textures.prompter(), entry ? entry->filePath : "")) {
            // The old texture in the slot is released before the chosen file is acquired into the
            // same id. Cancelling the file prompt leaves the slot untouched.
            textures.Release(ref.slot);
            textures.Acquire(*path, ref.slot);
            if (showTexture) showTexture(ref.slot);
        }
        break;
    }
    case menu::kLoadNewObject: RunCommand(app::cmd::kLoadObject); break;
    default: RunCommand(chosen); break;  // the commands of the menus: add camera or light, project files
    }
    // Every handled choice rebuilds the tree, since any of them may add, remove or rename items.
    Rebuild();
}

void SceneTree::Activate(QTreeWidgetItem* item) {
    const ItemRef ref = Ref(item);
    scene::Scene& scene = project_.current();
    switch (ref.kind) {
    case ItemKind::ProjectScene:
        project_.SetActiveScene(ref.slot);
        if (changed) changed();
        Rebuild();
        break;
    case ItemKind::Camera:
        // Only an existing camera that is not already active is made active, through Edit.
        if (scene.activeCamera() != ref.slot && scene.camera(ref.slot))
            Edit("Set Active", app::EditTarget::SceneSettings(), [&] { scene.SetActiveCamera(ref.slot); });
        break;
    case ItemKind::Texture:
    case ItemKind::CubeTexture:
        if (showTexture) showTexture(ref.slot);
        break;
    default: break;
    }
}

void SceneTree::MoveObject(int direction) {
    QTreeWidgetItem* item = currentItem();
    const ItemRef ref = Ref(item);
    // Only Object items that have a parent move; frame parts and roots are ignored.
    if (ref.kind != ItemKind::Object || !item->parent()) return;
    QTreeWidgetItem* parent = item->parent();
    const int index = parent->indexOfChild(item) + direction;
    // Moving the third object up gives index 1. The first object going up gives -1 and the last
    // going down gives childCount, and both are refused.
    if (index < 0 || index >= parent->childCount()) return;  // the first going up, the last going down
    const ItemRef other = Ref(parent->child(index));
    app::EditTarget target;
    target.objects = {ref.slot, other.slot};
    // SwapObjects exchanges the two slots, so after the rebuild the moved object sits in
    // other.slot and is found there.
    Edit(direction < 0 ? "Move Up" : "Move Down", target,
         [&] { project_.current().SwapObjects(ref.slot, other.slot); });
    rebuilding_ = true;
    // Clearing the current item while rebuilding_ is set makes Rebuild keep nothing and notify
    // nothing. The final setCurrentItem then reports the moved object once.
    setCurrentItem(nullptr);
    rebuilding_ = false;
    Rebuild();
    if (QTreeWidgetItem* moved = Find({ItemKind::Object, other.slot})) setCurrentItem(moved);
}

void SceneTree::contextMenuEvent(QContextMenuEvent* event) {
    RunContextMenu(itemAt(event->pos()), event->globalPos());
}

void SceneTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so Qt's expand and collapse on double click still happen.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) Activate(item);
}

void SceneTree::keyPressEvent(QKeyEvent* event) {
    // Up and Down on a selected object reorder it instead of moving the selection; on other items
    // they navigate as usual.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && selected().kind == ItemKind::Object) {
        MoveObject(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace orv::ui
