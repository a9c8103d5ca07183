// app/editor_settings.h
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "persist/media_lookup.h"
#include "platform/math/color.h"
#include "render/editor_overlays.h"

class QSettings;

namespace orv::app {

inline constexpr const char* kSettingsOrganization = "Tessivar";
inline constexpr const char* kSettingsApplication = "OrvaneDorurV2";
inline constexpr int kRecentFileCount = 4;
inline constexpr int32_t kDefaultRecoverySeconds = 60;

// The editor's settings kept between runs: the grid and the outlines shown ("Ed"), the media
// folders ("Dirs/0".."Dirs/19"), the recent files ("Recent File List/File1".."File4"), the window
// layout ("BarState") and how often unsaved work is kept for recovery. The fields hold the values
// in use; Load and Save move them from and to the store. In saver mode neither touches the store.
class EditorSettings {
public:
    // The user's store: QSettings("Tessivar", "OrvaneDorurV2").
    EditorSettings();
    // An INI file at `path` (tests, scripts).
    explicit EditorSettings(const QString& path);
    // A store the caller keeps alive.
    explicit EditorSettings(QSettings& store);
    ~EditorSettings();
    EditorSettings(const EditorSettings&) = delete;
    EditorSettings& operator=(const EditorSettings&) = delete;

    uint16_t boxMask = 7;  // render::DisplayFlag bits
    bool useGrid = false;
    float gridSize = 100.0f;
    int32_t gridCount = 30;
    float gridDist = 15.0f;
    // Red, green and blue are stored as bytes; alpha is kept in memory only.
    math::ColorValue gridColor{0.0f, 180.0f / 255.0f, 0.0f, 0.0f};
    // Media folder slots; an empty string is an unused slot.
    std::array<std::string, persist::kMediaDirectoryCount> directories = persist::MediaFolders{}.mediaDirectories;
    // Most recent first; empty entries are unused.
    std::array<std::string, kRecentFileCount> recentFiles;
    // The main window's dock layout and geometry, as the window saved them (empty: none saved).
    QByteArray barState;
    QByteArray barGeometry;
    // Seconds between recovery saves; 0 turns them off.
    int32_t recoverySeconds = kDefaultRecoverySeconds;

    // Reads every value; a missing or unreadable value keeps its default. Colour bytes are masked
    // to their low byte, other integers are taken whole. Written "Dirs" replace every slot (so a
    // slot emptied on purpose stays empty); without any, the default folders stay. Nothing is read
    // in saver mode.
    void Load();
    // Writes every value (every "Dirs" slot, empty ones as ""; the recent files present) and
    // flushes the store; false when the store could not be written. Nothing is written in saver
    // mode (true).
    bool Save();

    // Puts `path` first in the recent files, dropping an older entry of the same path and the
    // oldest when all are taken. An empty path changes nothing.
    void AddRecentFile(const std::string& path);

    // The media folders into `media`'s slots, and back.
    void ApplyDirectories(persist::MediaFolders& media) const { media.mediaDirectories = directories; }
    void TakeDirectories(const persist::MediaFolders& media) { directories = media.mediaDirectories; }

    // The display settings the renderer draws the grid and outlines with.
    render::EditorDisplay Display() const;

private:
    std::unique_ptr<QSettings> owned_;
    QSettings* store_;
};

}  // namespace orv::app
