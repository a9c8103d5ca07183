// saver/saver_install.h
#pragma once

#include <string>

#include "platform/result.h"

namespace orv::saver {

// What installing a saver did.
struct Installed {
    std::string target;        // the installed copy
    bool copied = false;       // false: it was there already, byte for byte
    std::string entry;         // the screen-saver host's program line
    bool entryAdded = false;   // the line was added to the host's settings
    bool entryPresent = false; // the host's settings name the copy (added now or before)
};

// The folder installed savers live in: $XDG_DATA_HOME/OrvaneDorurV2/savers/ (~/.local/share when
// unset), ending with '/'.
std::string SaversFolder();

// Installs `program` as `fileName` in `folder` (atomic copy, mode 0755) unless that file holds the
// same bytes already, then adds `GL: "<saverName>" '<target>' -root` to the `programs:` list of
// `hostSettings` (~/.xscreensaver) through a rename, leaving the rest of it unchanged; a missing
// file, or one without that list, is left alone. The error names the file that failed.
Result<Installed> InstallSaver(const std::string& program, const std::string& folder, const std::string& fileName,
                               const std::string& saverName, const std::string& hostSettings);

}  // namespace orv::saver
