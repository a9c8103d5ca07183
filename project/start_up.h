// project/start_up.h
#pragma once

#include <string>

#include "persist/media_lookup.h"
#include "platform/result.h"

namespace orv::project {

// The folder private temporary folders are made in: $XDG_RUNTIME_DIR when it names a folder,
// else /tmp. Ends with '/'.
std::string TempParentFolder();

// Makes this run's private temporary folder in `parent` ("orvm-XXXXXX", mode 0700, holding a file
// "pid" with this process's id), after removing the folders of that pattern, of this user, whose
// pid file names a process that is gone. Nothing else in `parent` is touched. The folder ends
// with '/'; an error names `parent` when none can be made.
Result<std::string> MakePrivateTempFolder(const std::string& parent);

// The folders of a run, for the editor and the saver runtime alike: the program folder from the
// running file, a private temporary folder, the scene folder at the program folder and the media
// slots "Textures/" and "Objects/" with the rest empty. The saver flag and archive stay.
Status SetUpStartFolders(persist::MediaFolders& folders, const std::string& tempParent = TempParentFolder());

}  // namespace orv::project
