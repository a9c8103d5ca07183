// saver/saver_reader.cpp
#include "saver/saver_reader.h"

#include "saver/saver_builder.h"

namespace orv::saver {

Status OpenSaver(std::span<const uint8_t> file, const std::string& fileName, OpenedSaver& saver) {
    // Each step needs the one before: the package yields the archive chunk, and the archive holds
    // the project block. Errors are prefixed with fileName, except ReadProjectStore's, which is
    // given fileName itself and passed on as it is.
    auto location = LocatePackage(file);
    if (!location.ok()) return Error{fileName + ": " + location.error().message};
    // location is stored before the package is checked, so a failed open can leave saver partly
    // filled.
    saver.location = *location;
    if (Status attached = saver.package.Attach(location->container); !attached.ok())
        return Error{fileName + ": " + attached.error().message};
    const auto archive = saver.package.FindChunk(kArchiveChunk);
    if (!archive) return Error{fileName + ": the package has no \"scrdata\" chunk"};
    if (Status opened = saver.archive.Open(*archive); !opened.ok()) return Error{fileName + ": " + opened.error().message};
    const auto project = saver.archive.Project();
    if (!project) return Error{fileName + ": the media archive holds no project"};
    if (Status read = project::ReadProjectStore(saver.project, *project, fileName); !read.ok()) return read.error();
    return {};
}

}  // namespace orv::saver
