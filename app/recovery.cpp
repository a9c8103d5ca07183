// app/recovery.cpp
#include "app/recovery.h"

#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "app/edit_history.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "scene/scene_file.h"

namespace orv::app {
namespace fs = std::filesystem;

namespace {

// Fixed names inside every session folder; WriteSnapshot keeps these two and the scene copies it
// writes, and deletes any other regular file there.
constexpr const char* kManifestFile = "manifest.json";
constexpr const char* kProjectCopy = "project.p3";
// ReadManifest rejects any manifest whose "version" differs from this, and OfferRecovery then
// treats that session as holding no work.
constexpr int kManifestVersion = 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// One copy name per slot, at least two digits: slot 3 gives "scene03.x2" and slot 12 gives
// "scene12.x2". A later save of the same slot overwrites its earlier copy.
std::string SceneCopyName(int32_t slot) {
    char name[32];
    std::snprintf(name, sizeof name, "scene%02d.x2", slot);
    return name;
}

// The lock sits beside the session folder, not inside it, so emptying the folder (Discard) leaves
// it in place: ".../recovery/X" is locked through ".../recovery/X.lock".
std::string LockPath(const std::string& folder) { return folder + ".lock"; }

}  // namespace

// Example: XDG_STATE_HOME=/s gives /s/.../recovery. An unset, empty or relative value falls back
// to $HOME/.local/state, and with HOME also unset or empty, to /tmp/.local/state.
std::string RecoveryRoot() {
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path base;
    if (state && *state && fs::path(state).is_absolute()) {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".local" / "state";
    }
    return (base / "OrvaneDorurV2" / "recovery").string();
}

// --- manifest ---

std::string ManifestJson(const RecoveryManifest& manifest) {
    // The project's "file" is always the fixed copy name and not a field of the manifest, so
    // ReadManifest never reads it back.
    QJsonArray scenes;
    for (const RecoveredScene& s : manifest.scenes) {
        scenes.append(QJsonObject{{"slot", s.slot},
                                  {"path", Q(s.path)},
                                  {"name", Q(s.name)},
                                  {"modified", s.modified},
                                  {"file", Q(s.file)}});
    }
    const QJsonObject root{{"version", kManifestVersion},
                           {"saved", Q(manifest.saved)},
                           {"currentSlot", manifest.currentSlot},
                           {"project", QJsonObject{{"path", Q(manifest.projectPath)},
                                                   {"modified", manifest.projectModified},
                                                   {"file", kProjectCopy}}},
                           {"scenes", scenes}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

Result<RecoveryManifest> ReadManifest(const std::string& folder) {
    const std::string path = (fs::path(folder) / kManifestFile).string();
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.ok()) return bytes.error();
    // A parse error, a root that is not an object and a wrong version all give the same error.
    // Missing fields in a valid manifest read as empty strings, 0 and false.
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())), &error);
    const QJsonObject root = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || root.value("version").toInt() != kManifestVersion)
        return Error{path + ": not a recovery manifest"};
    RecoveryManifest manifest;
    manifest.saved = root.value("saved").toString().toStdString();
    manifest.currentSlot = root.value("currentSlot").toInt();
    const QJsonObject project = root.value("project").toObject();
    manifest.projectPath = project.value("path").toString().toStdString();
    manifest.projectModified = project.value("modified").toBool();
    // Slots already accepted; a second entry for the same slot rejects the whole manifest.
    std::set<int32_t> seen;
    for (const QJsonValue& v : root.value("scenes").toArray()) {
        const QJsonObject o = v.toObject();
        RecoveredScene s;
        // A missing or non-numeric slot reads as -1, which the range check below rejects.
        s.slot = o.value("slot").toInt(-1);
        s.path = o.value("path").toString().toStdString();
        s.name = o.value("name").toString().toStdString();
        s.modified = o.value("modified").toBool();
        s.file = o.value("file").toString().toStdString();
        // A copy is a plain file name inside the session folder.
        if (s.slot < 0 || s.slot >= project::kSceneSlots || !seen.insert(s.slot).second ||
            (s.modified && (s.file.empty() || fs::path(s.file).filename().string() != s.file)))
            return Error{path + ": a scene entry is damaged"};
        manifest.scenes.push_back(std::move(s));
    }
    return manifest;
}

// --- saving ---

RecoverySnapshot TakeSnapshot(const project::Project& project, const EditHistory& history, const std::string& folder) {
    RecoverySnapshot snapshot;
    RecoveryManifest& manifest = snapshot.manifest;
    // Local time as text, only shown in the recovery question and never parsed back.
    manifest.saved = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString();
    manifest.currentSlot = project.currentSlot();
    manifest.projectPath = project.projectPath;
    manifest.projectModified = history.ProjectModified();
    // The file starts from the project's own layout, and only modified slots are redirected to
    // their copies. Slot 2 modified gives scenePaths[2] = <folder>/scene02.x2, so a restore loads
    // the unmodified scenes from their own files.
    project::ProjectFile file = project.ToFile();
    for (int32_t slot = 0; slot < project::kSceneSlots; ++slot) {
        const scene::Scene* s = project.scene(slot);
        // Empty slots get no manifest entry.
        if (!s) continue;
        RecoveredScene entry{slot, s->path(), s->name(), history.SceneModified(*s), ""};
        if (entry.modified) {
            entry.file = SceneCopyName(slot);
            file.scenePaths[slot] = (fs::path(folder) / entry.file).string();
            // Only the block store is built here; WriteSnapshot packs it into bytes on the worker
            // thread.
            snapshot.scenes.emplace_back(entry.file, scene::WriteSceneBlocks(*s));
        }
        manifest.scenes.push_back(std::move(entry));
    }
    // Written after the loop, so it carries the redirected scene paths.
    snapshot.project = project::WriteProjectStore(file);
    return snapshot;
}

Status WriteSnapshot(const std::string& folder, const RecoverySnapshot& snapshot) {
    const fs::path dir(folder);
    std::set<std::string> keep = {kManifestFile, kProjectCopy};
    for (const auto& [name, store] : snapshot.scenes) {
        // Scene copies come first, then the project copy, then the manifest, so an earlier
        // manifest stays until every file the new one names is written. On the first failed write
        // the function returns and the old files are not swept.
        if (Status written = platform::WriteWholeFile(dir / name, store.Pack()); !written.ok()) return written;
        keep.insert(name);
    }
    if (Status written = platform::WriteWholeFile(dir / kProjectCopy, snapshot.project); !written.ok()) return written;
    const std::string json = ManifestJson(snapshot.manifest);
    if (Status written = platform::WriteWholeFile(
            dir / kManifestFile, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
        !written.ok())
        return written;
    // Listing and removal errors are swallowed through ec and the save still succeeds. Subfolders
    // are left alone because only regular files are removed.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!keep.contains(name) && entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
    }
    return {};
}

// --- restoring ---

Status RestoreSession(project::Project& project, EditHistory& history, const std::string& folder,
                      const RecoveryManifest& manifest) {
    // The copy's scene paths point at the session's copies for modified slots and at the scenes'
    // own files for the rest.
    const std::string copy = (fs::path(folder) / kProjectCopy).string();
    if (!platform::FileExists(copy)) return Error{copy + ": file not found"};
    if (Status loaded = project.LoadProject(copy); !loaded.ok()) return loaded;
    // The copy was loaded from the session folder, so the project path the manifest recorded is
    // put back on the project and on the media lookup.
    project.projectPath = manifest.projectPath;
    persist::Media().projectPath = manifest.projectPath;
    // The freshly loaded project counts as saved first; only what the manifest lists as modified
    // is then marked.
    history.ProjectReplaced();
    if (manifest.projectModified) history.MarkProjectModified();
    for (const RecoveredScene& entry : manifest.scenes) {
        scene::Scene* s = project.scene(entry.slot);
        // Unmodified scenes were loaded from their own files and already carry their own path and
        // name.
        if (!s || !entry.modified) continue;
        s->SetPath(entry.path);
        s->SetName(entry.name);
        history.MarkSceneModified(*s);
    }
    project.SetActiveScene(manifest.currentSlot);
    // Read after SetActiveScene, so the scene folder follows the restored current slot.
    persist::Media().sceneFolder = std::string(persist::FolderPart(project.current().path()));
    return {};
}

// --- the running session ---

RecoverySession::RecoverySession(std::string root) : root_(std::move(root)) {}

// stop_ is set under the mutex so the worker's wait sees it. A snapshot still pending is written
// before the worker ends, because Work returns only when nothing is pending.
RecoverySession::~RecoverySession() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

Status RecoverySession::Open() {
    // A second Open while the lock is held does nothing.
    if (lock_) return {};
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) return Error{root_ + ": cannot create the recovery folder: " + ec.message()};
    const std::string stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-hhmmss").toStdString();
    // The time, the process and a random part: two sessions of one process never share a name.
    const std::string folder =
        (fs::path(root_) / (stamp + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}() % 100000)))
            .string();
    auto lock = std::make_unique<QLockFile>(Q(LockPath(folder)));
    lock->setStaleLockTime(0);
    // The lock is taken before the folder exists. If creating the folder then fails, the local
    // lock object is destroyed on return and folder_ stays unset.
    if (!lock->tryLock(0)) return Error{LockPath(folder) + ": cannot take the recovery lock"};
    fs::create_directories(folder, ec);
    if (ec) return Error{folder + ": cannot create the recovery session: " + ec.message()};
    folder_ = folder;
    lock_ = std::move(lock);
    // The worker starts only after folder_ is set, because Work reads folder_ without the mutex.
    worker_ = std::thread([this] { Work(); });
    return {};
}

void RecoverySession::Save(RecoverySnapshot snapshot) {
    // Before Open or after Close, snapshots are dropped.
    if (!lock_) return;
    {
        std::lock_guard lock(mutex_);
        // A snapshot still waiting is replaced, so at most one is queued and only the newest is
        // written. A write already in progress (busy_) goes on.
        pending_ = std::move(snapshot);
    }
    wake_.notify_all();
}

void RecoverySession::Flush() {
    std::unique_lock lock(mutex_);
    // Returns once nothing is queued and no write is in progress; the worker notifies idle_ after
    // each write.
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

void RecoverySession::Discard() {
    if (!lock_) return;
    {
        std::lock_guard lock(mutex_);
        // The queued snapshot is dropped first and then Flush waits out any write in progress, so
        // no save lands after the removal below.
        pending_.reset();
    }
    Flush();
    std::error_code ec;
    // Removes everything inside the folder, subfolders included, but keeps the folder and the lock
    // beside it.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) fs::remove_all(entry.path(), ec);
}

void RecoverySession::Close(bool keep) {
    if (!lock_) return;
    // Waits for the last snapshot handed over before the worker is stopped.
    Flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::error_code ec;
    if (!keep) fs::remove_all(folder_, ec);
    // The lock is released only after the folder is removed, so no other editor can take a
    // half-removed session as stale.
    lock_->unlock();
    lock_.reset();
}

int RecoverySession::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::string RecoverySession::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// The mutex is held except around WriteSnapshot, so Save can queue the next snapshot while files
// are written.
void RecoverySession::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        // Woken with stop_ set and nothing pending, the thread ends; a pending snapshot is written
        // first even when stopping.
        if (!pending_) return;
        RecoverySnapshot snapshot = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        const Status written = WriteSnapshot(folder_, snapshot);
        lock.lock();
        busy_ = false;
        // Counts every write attempt, failed or not.
        ++written_;
        lastError_ = written.error().message;
        idle_.notify_all();
    }
}

// --- stale sessions ---

std::vector<StaleSession> FindStaleSessions(const std::string& root, const std::string& own) {
    std::vector<std::string> folders;
    std::error_code ec;
    // Only folders count as sessions, so the .lock files beside them are skipped. A missing root
    // yields no sessions because the error goes into ec.
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory(ec) && entry.path().string() != own) folders.push_back(entry.path().string());
    // Folder names begin with the UTC time stamp, so name order puts the oldest session first.
    std::sort(folders.begin(), folders.end());
    std::vector<StaleSession> stale;
    for (const std::string& folder : folders) {
        auto lock = std::make_shared<QLockFile>(Q(LockPath(folder)));
        lock->setStaleLockTime(0);
        // Held by a live editor: its session is in use.
        if (!lock->tryLock(0)) continue;
        // The returned entry keeps the lock held, so another editor starting meanwhile skips this
        // session.
        stale.push_back({folder, std::move(lock)});
    }
    return stale;
}

void RemoveSession(StaleSession& session) {
    std::error_code ec;
    // The folder is removed before the lock is released, so nobody can pick the session up halfway
    // through.
    fs::remove_all(session.folder, ec);
    if (session.lock) session.lock->unlock();
    session.lock.reset();
}

std::optional<StaleSession> OfferRecovery(platform::Prompter& prompter, project::Project& project, EditHistory& history,
                          const std::string& root) {
    // Returning moves one session out; the others in the temporary vector release their locks when
    // it is destroyed.
    for (StaleSession& session : FindStaleSessions(root)) {
        const Result<RecoveryManifest> manifest = ReadManifest(session.folder);
        // Nothing was saved there (or nothing readable): there is no work to offer.
        if (!manifest.ok()) {
            RemoveSession(session);
            continue;
        }
        std::string text = kRecoveryQuestion;
        // The saved time replaces the "%s" placeholder of the question.
        text.replace(text.find("%s"), 2, manifest->saved);
        switch (prompter.ShowMessage("Orvane Dorur", text, platform::MessageIcon::Question,
                                     platform::MessageButtons::YesNoCancel)) {
        case platform::MessageAnswer::Yes:
            if (Status restored = RestoreSession(project, history, session.folder, *manifest); !restored.ok()) {
                platform::ShowEditorMessage(prompter, restored.error().message, platform::MessageIcon::Error);
                // A failed restore shows its error and moves on. This session keeps its folder and
                // will be offered again at the next start.
                continue;
            }
            return std::move(session);
        case platform::MessageAnswer::No: RemoveSession(session); break;
        // Cancel, or any other answer, leaves the session for the next start.
        default: break;
        }
    }
    return std::nullopt;
}

// --- the keeper ---

RecoveryKeeper::RecoveryKeeper(project::Project& project, EditHistory& history, std::string root, int32_t seconds)
    : project_(project), history_(history), session_(std::move(root)), seconds_(seconds) {}

RecoveryKeeper::~RecoveryKeeper() = default;

bool RecoveryKeeper::Start() {
    if (Status opened = session_.Open(); !opened.ok()) {
        std::cerr << "orvane: recovery saves are off: " << opened.error().message << '\n';
        return false;
    }
    if (seconds_ > 0) {
        timer_ = std::make_unique<QTimer>();
        // Seconds become milliseconds in 64 bits, capped at INT32_MAX: 3,000,000 s would be 3e9 ms
        // and becomes 2147483647.
        timer_->setInterval(int(std::min<int64_t>(int64_t(seconds_) * 1000, INT32_MAX)));
        // Timer saves never wait for the worker, so a tick only costs the UI thread the snapshot.
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { SaveNow(false); });
        timer_->start();
    }
    return true;
}

void RecoveryKeeper::SaveNow(bool wait) {
    if (!session_.open()) return;
    // With nothing modified, a session that held work is emptied, so a crash then offers nothing.
    // holdsWork_ keeps Discard from running on every tick.
    if (history_.modified()) {
        session_.Save(TakeSnapshot(project_, history_, session_.folder()));
        holdsWork_ = true;
        if (wait) session_.Flush();
    } else if (holdsWork_) {
        session_.Discard();
        holdsWork_ = false;
    }
}

bool RecoveryKeeper::Finish(bool keepWork) {
    // Stopping the timer first keeps a tick from saving during shutdown.
    timer_.reset();
    if (!session_.open()) return false;
    // When there is work to keep, a final save is written and waited for before the error check
    // below.
    const bool keep = keepWork && history_.modified();
    if (keep) SaveNow(true);
    if (const std::string error = session_.lastError(); !error.empty())
        std::cerr << "orvane: the recovery save failed: " << error << '\n';
    // Removes the session folder unless the work is kept, then releases the lock.
    session_.Close(keep);
    return keep;
}

}  // namespace orv::app
