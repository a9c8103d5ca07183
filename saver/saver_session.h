// saver/saver_session.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "persist/media_lookup.h"
#include "platform/result.h"
#include "saver/saver_reader.h"
#include "saver/saver_settings.h"

namespace orv::saver {

// The package a saver runs from: the file mapped read-only, its archive and project, and what
// the project's saver identifier makes of the run (aquarium mode, variant, settings key).
class SaverSession {
public:
    SaverSession() = default;
    ~SaverSession();
    SaverSession(const SaverSession&) = delete;
    SaverSession& operator=(const SaverSession&) = delete;

    // Maps `path` (the running program, or a "/f" file) and opens its package. The error is the
    // detail line shown under "error 007 (5438)".
    Status Open(const std::string& path);

    const OpenedSaver& opened() const { return opened_; }
    const std::string& path() const { return path_; }
    // 1 or 2 for the aquarium identifiers x763 / x764, 0 otherwise.
    int variant() const { return variant_; }
    bool aquarium() const { return aquarium_; }
    // Aquarium mode from elsewhere: a program file named like the aquarium savers.
    void SetAquarium() { aquarium_ = true; }
    // Where the settings live: 3764 for variant 2, 3763 for every other saver.
    int32_t settingsKey() const { return variant_ == 2 ? kSecondVariantKey : kSettingsKey; }

    // Writes the files that players need (not meshes or pictures) and the project into `folder`;
    // gives the project's path there.
    Result<std::string> Unpack(const std::string& folder) const;

private:
    std::string path_;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    OpenedSaver opened_;
    int variant_ = 0;
    bool aquarium_ = false;
};

// The archive of a session that `owner` keeps alive, for the media lookup.
std::shared_ptr<const persist::MediaArchive> ArchiveOf(const std::shared_ptr<SaverSession>& owner);

}  // namespace orv::saver
