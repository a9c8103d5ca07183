// app/recovery.h
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "persist/block_store.h"
#include "platform/result.h"

class QLockFile;
class QTimer;

namespace orv::platform {
class Prompter;
}
namespace orv::project {
class Project;
}

namespace orv::app {

class EditHistory;

inline constexpr const char* kRecoveryQuestion =
    "Orvane Dorur did not close normally. Recover the work saved at %s?";

// The folder recovery sessions live in: $XDG_STATE_HOME/OrvaneDorurV2/recovery, with
// ~/.local/state standing in for an unset or relative XDG_STATE_HOME.
std::string RecoveryRoot();

// A scene slot of the project as a recovery save lists it.
struct RecoveredScene {
    int32_t slot = 0;
    std::string path;  // the scene's own file; empty while it has none
    std::string name;
    bool modified = false;
    std::string file;  // the copy in the session folder (modified scenes only)
};

// The manifest.json of a recovery save: when it was made and the documents it holds.
struct RecoveryManifest {
    std::string saved;  // local time, "yyyy-MM-dd hh:mm:ss"
    int32_t currentSlot = 0;
    std::string projectPath;  // empty: untitled
    bool projectModified = false;
    std::vector<RecoveredScene> scenes;
};

std::string ManifestJson(const RecoveryManifest& manifest);
// The manifest in `folder`; an Error naming the file when it is missing or not a manifest.
Result<RecoveryManifest> ReadManifest(const std::string& folder);

// What one recovery save writes, taken on the UI thread: the manifest, the plain stores of the
// modified scenes (by file name) and the project file that lays the slots out again.
struct RecoverySnapshot {
    RecoveryManifest manifest;
    std::vector<std::pair<std::string, persist::BlockStore>> scenes;
    std::vector<uint8_t> project;
};

// Serialises the modified documents of `project` (as `history` marks them) for a save into
// `folder`. Nothing is packed or written here.
RecoverySnapshot TakeSnapshot(const project::Project& project, const EditHistory& history,
                              const std::string& folder);
// Packs and writes a snapshot into `folder`: every file atomically, the manifest last, then the
// copies an earlier save left that this one does not list are removed.
Status WriteSnapshot(const std::string& folder, const RecoverySnapshot& snapshot);

// Loads a recovery save over `project`: the scenes of the manifest in their slots (modified ones
// from their copies, the others from their own files), each under its own path and name, the
// project's settings, its path and current scene. What was modified is marked modified in
// `history`, the rest saved.
Status RestoreSession(project::Project& project, EditHistory& history, const std::string& folder,
                      const RecoveryManifest& manifest);

// The recovery session of a running editor: `<root>/<session>/` holding the latest recovery
// save, owned through the lock file `<root>/<session>.lock` (taken before the folder exists, so
// another editor never sees a live session unlocked). Saves are packed and written by a worker
// thread; a save handed over while one waits replaces it.
class RecoverySession {
public:
    explicit RecoverySession(std::string root);
    // Waits for the worker and leaves the folder as it is.
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    // Creates the session folder under a new lock; an Error when either cannot be made.
    Status Open();
    bool open() const { return lock_ != nullptr; }
    const std::string& folder() const { return folder_; }

    // Hands a snapshot to the worker.
    void Save(RecoverySnapshot snapshot);
    // Waits until everything handed over is written.
    void Flush();
    // Nothing is left to recover: the saved files go (the folder and the lock stay).
    void Discard();
    // Ends the session: waits for the worker, removes the folder unless `keep`, releases the lock.
    void Close(bool keep);
    // Number of saves written, and the last write's error (empty when it succeeded).
    int written() const;
    std::string lastError() const;

private:
    void Work();

    std::string root_;
    std::string folder_;
    std::unique_ptr<QLockFile> lock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::optional<RecoverySnapshot> pending_;
    bool busy_ = false;
    bool stop_ = false;
    int written_ = 0;
    std::string lastError_;
    std::thread worker_;
};

// A session whose editor is gone, with its lock now held by the caller.
struct StaleSession {
    std::string folder;
    std::shared_ptr<QLockFile> lock;
};
// The sessions under `root` whose lock nobody holds, oldest first; the caller holds their locks
// until it drops them. `own` (a folder) is skipped.
std::vector<StaleSession> FindStaleSessions(const std::string& root, const std::string& own = {});
// Removes a stale session's folder and its lock.
void RemoveSession(StaleSession& session);

// At start: offers the work of each stale session under `root` with kRecoveryQuestion. Yes loads
// it (RestoreSession) and stops offering, No deletes the session, no answer keeps it for the next
// start. A session without work is removed without asking. The session recovered, still locked:
// the caller removes it once the work is safe in its own session.
std::optional<StaleSession> OfferRecovery(platform::Prompter& prompter, project::Project& project, EditHistory& history,
                          const std::string& root);

// Keeps the modified documents of a running editor in its recovery session: every `seconds`
// (0: never by itself), and when asked.
class RecoveryKeeper {
public:
    RecoveryKeeper(project::Project& project, EditHistory& history, std::string root, int32_t seconds);
    ~RecoveryKeeper();

    // Opens the session and starts the timer; false (with the reason on stderr) when the
    // session cannot be made, and the keeper does nothing then.
    bool Start();
    RecoverySession& session() { return session_; }

    // Saves the modified documents now (with none, the session's files go); `wait` waits until
    // they are written.
    void SaveNow(bool wait);
    // The editor ends: with `keepWork` and something modified, the work is saved and kept for the
    // next start (true); otherwise the session is removed (false).
    bool Finish(bool keepWork);

private:
    project::Project& project_;
    EditHistory& history_;
    RecoverySession session_;
    int32_t seconds_;
    std::unique_ptr<QTimer> timer_;
    bool holdsWork_ = false;
};

}  // namespace orv::app
