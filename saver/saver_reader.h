// saver/saver_reader.h
#pragma once

#include <span>
#include <string>

#include "platform/result.h"
#include "project/project_file.h"
#include "saver/media_archive.h"
#include "saver/saver_package.h"

namespace orv::saver {

// A saver file's package, media archive and project, read in place from the file's bytes
// (which must outlive it).
struct OpenedSaver {
    PackageLocation location;
    SaverPackage package;
    MediaArchive archive;
    project::ProjectFile project;
};

// Locates and checks the package, opens "scrdata" and reads the project block. The error is the
// detail line that follows "error 007 (5438)", naming `fileName`.
Status OpenSaver(std::span<const uint8_t> file, const std::string& fileName, OpenedSaver& saver);

}  // namespace orv::saver
