// app/editor_settings.cpp
#include "app/editor_settings.h"

#include <QSettings>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "project/project.h"

namespace orv::app {
namespace {

// The integer under `key`; nullopt when missing or not a number.
std::optional<int64_t> ReadInteger(const QSettings& store, const QString& key) {
    // Any stored type that QVariant can turn into a whole number counts. A missing key, or text
    // such as "abc" that fails toLongLong, yields nullopt, so the caller keeps the field's
    // default.
    const QVariant value = store.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(n);
}

// Saturates rather than wraps. For example, a stored 5000000000 becomes 2147483647, and
// -5000000000 becomes the int32 minimum.
int32_t ToInt32(int64_t n) {
    return int32_t(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A float as the store keeps it: truncated toward zero; a value that is not finite as 0.
int32_t Truncated(float f) {
    // NaN and the infinities would make the clamp and cast meaningless, so they are written as 0.
    if (!std::isfinite(f)) return 0;
    // The clamp runs in double so the bounds are exact. The final cast truncates toward zero: 15.7
    // is stored as 15 and -2.5 as -2.
    return int32_t(std::clamp<double>(f, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// `channel` must be 0, 1 or 2 (red, green, blue). Load and Save both pass only these.
QString ColorKey(int channel) {
    static constexpr const char* kKeys[] = {"Ed/GridColorR", "Ed/GridColorG", "Ed/GridColorB"};
    return kKeys[channel];
}

// `i` is zero-based, while the keys count from one: i = 0 gives "Recent File List/File1" and i = 3
// gives "File4".
QString RecentKey(int i) { return QStringLiteral("Recent File List/File%1").arg(i + 1); }

}  // namespace

EditorSettings::EditorSettings()
    : owned_(std::make_unique<QSettings>(kSettingsOrganization, kSettingsApplication)), store_(owned_.get()) {}

EditorSettings::EditorSettings(const QString& path)
    : owned_(std::make_unique<QSettings>(path, QSettings::IniFormat)), store_(owned_.get()) {}

EditorSettings::EditorSettings(QSettings& store) : store_(&store) {}

EditorSettings::~EditorSettings() = default;

void EditorSettings::Load() {
    // In saver mode every field keeps its compiled default, whatever the store holds.
    if (project::SaverMode()) return;
    const QSettings& s = *store_;
    // The value goes through uint16_t, so only its low 16 bits reach the mask.
    if (auto n = ReadInteger(s, "Ed/Box")) boxMask = uint16_t(*n);
    if (auto n = ReadInteger(s, "Ed/UseGrid")) useGrid = *n != 0;
    // Grid size and distance are kept as integers, so a loaded value always has no fraction. A
    // stored 100 becomes 100.0f.
    if (auto n = ReadInteger(s, "Ed/GridSize")) gridSize = float(ToInt32(*n));
    if (auto n = ReadInteger(s, "Ed/GridCount")) gridCount = ToInt32(*n);
    if (auto n = ReadInteger(s, "Ed/GridDist")) gridDist = float(ToInt32(*n));
    float* channels[] = {&gridColor.r, &gridColor.g, &gridColor.b};
    for (int c = 0; c < 3; ++c) {
        // The value is masked to one byte, then scaled to 0..1. A stored 180 gives about 0.706,
        // and a stored 300 masks to 44, giving about 0.173.
        if (auto n = ReadInteger(s, ColorKey(c))) *channels[c] = float(*n & 0xff) / 255.0f;
    }
    // Negative intervals are raised to 0, which turns recovery saves off.
    if (auto n = ReadInteger(s, "Ed/RecoverySeconds")) recoverySeconds = std::max(0, ToInt32(*n));

    bool anyDirectory = false;
    // Existence of any single "Dirs" key decides whether the store's folders are used at all.
    for (int i = 0; i < persist::kMediaDirectoryCount; ++i) anyDirectory |= s.contains(QStringLiteral("Dirs/%1").arg(i));
    if (anyDirectory) {
        // Once any slot is present, every slot is replaced. An absent slot reads as an empty
        // string and so becomes unused.
        for (int i = 0; i < persist::kMediaDirectoryCount; ++i)
            directories[size_t(i)] = s.value(QStringLiteral("Dirs/%1").arg(i)).toString().toStdString();
    }

    // The list is cleared first so entries from an earlier Load do not linger.
    recentFiles = {};
    size_t next = 0;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string path = s.value(RecentKey(i)).toString().toStdString();
        // Non-empty entries are packed to the front in key order. With File1 empty and File2 =
        // "a", recentFiles[0] becomes "a" and the rest stay empty.
        if (!path.empty()) recentFiles[next++] = path;
    }

    // A missing key gives an empty QByteArray, which means no layout was saved.
    barState = s.value("BarState/State").toByteArray();
    barGeometry = s.value("BarState/Geometry").toByteArray();
}

bool EditorSettings::Save() {
    // Nothing is written, and the call still reports success so callers treat saver mode as a
    // normal save.
    if (project::SaverMode()) return true;
    QSettings& s = *store_;
    s.setValue("Ed/Box", int(boxMask));
    s.setValue("Ed/UseGrid", useGrid ? 1 : 0);
    s.setValue("Ed/GridSize", Truncated(gridSize));
    s.setValue("Ed/GridCount", gridCount);
    s.setValue("Ed/GridDist", Truncated(gridDist));
    const float channels[] = {gridColor.r, gridColor.g, gridColor.b};
    for (int c = 0; c < 3; ++c) s.setValue(ColorKey(c), int(math::ColorByte(channels[c])));
    s.setValue("Ed/RecoverySeconds", recoverySeconds);
    for (int i = 0; i < persist::kMediaDirectoryCount; ++i)
        s.setValue(QStringLiteral("Dirs/%1").arg(i), QString::fromStdString(directories[size_t(i)]));
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string& path = recentFiles[size_t(i)];
        if (path.empty()) {
            // An emptied slot is removed rather than written as "". Load skips empties either way,
            // but this keeps the key absent.
            s.remove(RecentKey(i));
        } else {
            s.setValue(RecentKey(i), QString::fromStdString(path));
        }
    }
    s.setValue("BarState/State", barState);
    s.setValue("BarState/Geometry", barGeometry);
    // Flushes to disk now, so status() reflects whether the write actually succeeded.
    s.sync();
    return s.status() == QSettings::NoError;
}

void EditorSettings::AddRecentFile(const std::string& path) {
    if (path.empty()) return;
    std::array<std::string, kRecentFileCount> list;
    list[0] = path;
    size_t next = 1;
    // Keeps older entries in order, dropping empties and any copy of `path`, until four are taken.
    // Adding "a" to {b, a, c, d} gives {a, b, c, d}; adding "e" to {a, b, c, d} gives {e, a, b,
    // c}, and "d" falls off.
    for (const std::string& old : recentFiles) {
        if (next < list.size() && !old.empty() && old != path) list[next++] = old;
    }
    recentFiles = list;
}

render::EditorDisplay EditorSettings::Display() const {
    // Only the grid and outline fields go to the renderer. Folders, recent files, layout and the
    // recovery interval stay here.
    render::EditorDisplay d;
    d.boxMask = boxMask;
    d.useGrid = useGrid;
    d.gridSize = gridSize;
    d.gridCount = gridCount;
    d.gridDist = gridDist;
    d.gridColor = gridColor;
    return d;
}

}  // namespace orv::app
