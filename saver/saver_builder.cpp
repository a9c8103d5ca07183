// saver/saver_builder.cpp
#include "saver/saver_builder.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "project/project.h"
#include "saver/media_archive.h"
#include "saver/saver_file_list.h"
#include "saver/saver_marker.h"
#include "saver/saver_package.h"
#include "scene/object_kind.h"
#include "scene/scene_file.h"
#include "saver/write_all.h"

namespace orv::saver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// These are the id ranges scanned in a scene: object records 1000..1499, and texture records
// 100..1099 in the texture table. A texture record no longer than kTextureNameAt bytes has no
// stored name and is skipped.
constexpr int32_t kFirstObject = 1000, kLastObject = 1499;
constexpr int32_t kFirstTexture = 100, kLastTexture = 1099;
constexpr size_t kTextureNameAt = 255;
// When the project's scrId equals any of these, the build packs the aquarium data folder and a
// thumbs chunk.
constexpr std::string_view kAquariumIds[] = {"1763", "1764", "2763", "2764", "3763", "3764"};

// The text of a stored string: up to its NUL or the end of the bytes.
std::string StoredText(std::span<const uint8_t> bytes) {
    // strnlen limits the scan to the span's size, so text without a NUL ends at the last byte.
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    return std::string(text, strnlen(text, bytes.size()));
}

// Device and inode identify a file however its path is spelt; stat follows symbolic links. These
// ids let the build refuse an output that is one of its own inputs.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// Returns nullopt when stat fails, for example when nothing exists at the path.
std::optional<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The lengths are compared first, so strncasecmp covers all of both strings. "Tex.png" and
    // "tex.PNG" match, but "tex.png" and "tex.pn" do not.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    // Relative paths are resolved against the current directory. lexically_normal then folds "."
    // and ".." without touching the disk. The result is empty when absolute fails.
    return fs::absolute(path, ec).lexically_normal().string();
}

// The name and kind of an object from its root frame's header (or the older header).
struct ObjectHeader {
    std::string name;
    int32_t kind = 0;
};
// Object block 0 is read as the root frame store. Header block 1 is preferred, with the name at
// its start and the kind at byte 524. Otherwise the older header in block 0 is used, with the name
// at byte 12 and the kind at byte 552. When neither header is large enough, the result is an empty
// name with kind 0.
ObjectHeader ReadObjectHeader(const persist::BlockStore& object) {
    persist::BlockStore root;
    const auto frame = object.Get(0);
    if (!frame || root.Deserialize(*frame) != persist::LoadError::None) return {};
    if (auto h = root.Get(1); h && h->size() >= scene::kFrameHeaderSize)
        return {StoredText(h->first(scene::kFrameNameSize)), platform::LoadI32(h->data() + 524)};
    if (auto h = root.Get(0); h && h->size() >= scene::kOldFrameHeaderSize)
        return {StoredText(h->subspan(12, scene::kFrameNameSize)), platform::LoadI32(h->data() + 552)};
    return {};
}

// Gathers the files to pack and their bytes, in the order they are listed.
class Collector {
public:
    // `contents_` runs parallel to `list_`'s paths, and `files_` gets one report row for each
    // added file. Any entry in `failures_` makes BuildSaverFile fail.
    Collector(const BuildOptions& options, persist::MediaFolders folders) : options_(options), folders_(std::move(folders)) {}

    // Lists an existing file for `user`, reading it now; a file of a listed name is passed over.
    void AddFile(const std::string& path, const std::string& user) {
        // Once something has failed and missing files are not allowed, the build is already lost,
        // so no further files are read.
        if (!failures_.empty() && !options_.allowMissing) return;
        auto bytes = platform::ReadWholeFile(path);
        if (!bytes.ok()) return Missing(path, user, bytes.error().message);
        // The id is recorded for every file read, even one that Add then drops as a duplicate name
        // or a full list. These ids feed the output overlap check.
        if (auto id = IdOf(path)) inputs_.push_back(*id);
        Add(path, user, std::move(*bytes));
    }

    // Resolves a stored media name as the saver's lookup would and lists what it finds.
    void AddMedia(const std::string& stored, const std::string& user) {
        if (stored.empty()) return;
        if (auto found = persist::FindMediaFile(folders_, stored)) return AddFile(Absolute(*found), user);
        Missing(stored, user, std::string(persist::FileNamePart(stored)) + " not found");
    }

    // The scene file itself is packed first, then read a second time to parse it. A file that
    // reads but does not unpack is still listed, and it records a failure.
    void AddScene(const std::string& stored, int slot) {
        const std::string user = "project scene slot " + std::to_string(slot);
        auto found = persist::FindMediaFile(folders_, stored);
        if (!found) return Missing(stored, user, std::string(persist::FileNamePart(stored)) + " not found");
        found = Absolute(*found);
        AddFile(*found, user);
        auto bytes = platform::ReadWholeFile(*found);
        persist::BlockStore scene;
        if (!bytes.ok() || scene.Unpack(*bytes) != persist::LoadError::None) {
            failures_.push_back(*found + ": not a scene file");
            return;
        }
        // Later media lookups, including those of any later scene until it replaces these values,
        // search this scene's path and folder.
        folders_.scenePath = *found;
        folders_.sceneFolder = std::string(persist::FolderPart(*found));
        const std::string sceneName = "scene " + std::string(persist::FileNamePart(*found));
        // Every id in the range is tried and gaps are skipped. The label counts from the first id,
        // so id 1003 is "object 3".
        for (int32_t id = kFirstObject; id <= kLastObject; ++id) {
            const auto record = scene.Get(id);
            persist::BlockStore object;
            if (!record || object.Deserialize(*record) != persist::LoadError::None) continue;
            const ObjectHeader header = ReadObjectHeader(object);
            // Any object of the aquarium kind turns on aquarium packing, even when scrId is not in
            // the list.
            if (header.kind == int32_t(scene::ObjectKind::Aquarium)) aquarium_ = true;
            if (auto source = object.Get(scene::kSourcePathId))
                AddMedia(StoredText(*source),
                         sceneName + ", object " + std::to_string(id - kFirstObject) + " \"" + header.name + "\"");
        }
        persist::BlockStore attached;
        if (auto list = scene.Get(scene::kMediaPathsBlock); list && attached.Deserialize(*list) == persist::LoadError::None)
            for (const auto& block : attached.Blocks()) {
                const std::string path = StoredText(block.bytes);
                // Attached paths are used exactly as stored, without the media lookup. Those that
                // do not exist are skipped without a warning or failure.
                if (platform::FileExists(path)) AddFile(path, sceneName + ", attached files");
            }
        persist::BlockStore textures;
        if (auto table = scene.Get(scene::kTextureTableBlock); table && textures.Deserialize(*table) == persist::LoadError::None)
            for (int32_t id = kFirstTexture; id <= kLastTexture; ++id)
                if (auto record = textures.Get(id); record && record->size() > kTextureNameAt)
                    AddMedia(StoredText(record->subspan(kTextureNameAt)), sceneName + ", texture " + std::to_string(id - kFirstTexture));
    }

    // Every regular file under `folder` but its "thumbs" folder, in name order.
    void AddFolder(const fs::path& folder, const std::string& user) {
        // Thumbs folders are left out here because BuildSaverFile packs the thumbs folder on its
        // own as an uncompressed chunk.
        for (const fs::path& file : FilesUnder(folder, true)) AddFile(file.string(), user);
    }

    // The walk is recursive, and a folder named "thumbs" at any depth is pruned when asked. It
    // stops at the first iterator error but keeps what it has found. The paths are sorted, so the
    // packing order does not depend on directory order.
    static std::vector<fs::path> FilesUnder(const fs::path& folder, bool skipThumbs) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (skipThumbs && it->is_directory() && it->path().filename() == "thumbs") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file()) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    bool aquarium() const { return aquarium_; }
    void SetAquarium() { aquarium_ = true; }
    const SaverFileList& list() const { return list_; }
    const std::vector<Bytes>& contents() const { return contents_; }
    std::vector<PackedFile>& files() { return files_; }
    std::vector<std::string>& warnings() { return warnings_; }
    const std::vector<std::string>& failures() const { return failures_; }
    const std::vector<FileId>& inputs() const { return inputs_; }

private:
    void Add(const std::string& path, const std::string& user, Bytes bytes) {
        // On Full the file is recorded as a failure. On SameName it is not listed again, and a
        // warning is given only when both the path and the bytes differ from the first entry of
        // that name. Re-adding the same path is silent.
        switch (list_.Add(path)) {
            case SaverFileList::AddResult::Full:
                failures_.push_back(path + ": more than " + std::to_string(SaverFileList::kMaxFiles) + " files to pack");
                return;
            case SaverFileList::AddResult::SameName: {
                const int first = list_.IndexOfName(persist::FileNamePart(path));
                if (first >= 0 && contents_[size_t(first)] != bytes && list_.paths()[size_t(first)] != path)
                    warnings_.push_back(user + ": " + path + " has the name of " + list_.paths()[size_t(first)] +
                                        " but other contents; the saver uses the first");
                return;
            }
            case SaverFileList::AddResult::Added: break;
        }
        const std::string_view name = persist::FileNamePart(path);
        for (const std::string& other : list_.paths())
            if (persist::FileNamePart(other) != name && SameIgnoringCase(persist::FileNamePart(other), name)) {
                warnings_.push_back(user + ": " + path + " differs from " + other +
                                    " only in case; the saver finds the first for both");
                break;
            }
        // The id is the 1-based position in `files_`. This matches the archive's block numbering,
        // since only Add appends to `files_` and `contents_`, and it does so together.
        files_.push_back({int32_t(files_.size() + 1), path, bytes.size(), user});
        contents_.push_back(std::move(bytes));
    }

    // A missing file fails the build unless allowMissing is set. In that case it is listed with
    // empty bytes and a warning, so the saver still finds an entry of that name.
    void Missing(const std::string& path, const std::string& user, const std::string& what) {
        const std::string message = user + ": " + what;
        if (!options_.allowMissing) {
            failures_.push_back(message);
            return;
        }
        warnings_.push_back(message + "; stored empty");
        Add(path, user, {});
    }

    const BuildOptions& options_;
    persist::MediaFolders folders_;
    SaverFileList list_;
    std::vector<Bytes> contents_;
    std::vector<PackedFile> files_;
    std::vector<std::string> warnings_, failures_;
    std::vector<FileId> inputs_;
    bool aquarium_ = false;
};


// The three parts, written beside `output`, synced, made 0755 and renamed over it.
Status WriteOutput(const std::string& output, std::span<const std::span<const uint8_t>> parts) {
    // The data goes to output + ".tmp" first. A leftover temp file is removed beforehand so that
    // the O_EXCL create does not fail on it.
    const std::string temp = output + ".tmp";
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return Error{temp + ": cannot remove a leftover file (" + std::strerror(errno) + ")"};
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return Error{output + ": cannot write (" + std::string(std::strerror(errno)) + ")"};
    bool ok = true;
    for (std::span<const uint8_t> part : parts) ok = ok && WriteAll(fd, part);
    // errno is captured right after a failure, before later calls can overwrite it. EIO is
    // reported when no error number was kept.
    int error = ok ? 0 : errno;
    // fsync runs before the rename so the renamed file already holds its data. fchmod sets 0755
    // even when the umask cleared bits from the open mode.
    if (ok && (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0)) ok = false, error = errno;
    // An error from close counts as a write failure, because buffered data may not have reached
    // the disk.
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), output.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return Error{output + ": cannot write (" + std::string(std::strerror(error ? error : EIO)) + ")"};
    }
    // After the rename, the parent folder is synced so the rename itself persists. A failure at
    // this step is ignored.
    if (const int dir = ::open(fs::path(output).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void Tell(const BuildProgress& progress, std::string_view step, double done) {
    // The callback may be empty. The build reports 0.0, 0.3, 0.9 and 1.0 as it goes.
    if (progress) progress(step, done);
}

}  // namespace

std::string DefaultProgramPath() {
    const std::string folder = persist::RunningProgramFolder();
    if (folder.empty()) return {};
    // The program is looked for directly in the running program's folder, then in "../app"
    // relative to it; the folder string is joined to each name directly. The result is empty when
    // no folder is known or neither file exists.
    for (const char* candidate : {"orvane", "../app/orvane"})
        if (platform::FileExists(folder + candidate)) return Absolute(folder + candidate);
    return {};
}

// The steps run in this order: resolve the output, load and check the program, collect media, stop
// on collection failures, refuse an output that is an input, build the chunks, check the size,
// write the file.
Result<BuildReport> BuildSaverFile(const project::ProjectFile& project, const BuildOptions& options,
                                   const BuildProgress& progress) {
    const project::ProjectSettings& settings = project.settings;
    persist::MediaFolders folders = persist::Media();
    folders.projectPath = options.projectPath;
    const std::string projectFolder(persist::FolderPart(Absolute(options.projectPath)));

    // The output and the program come first: a build that cannot be written fails before work.
    std::string output = options.outputPath.empty() ? settings.outputPath : options.outputPath;
    if (output.empty()) return Error{options.projectPath + ": the project names no output file"};
    // An output taken from the project settings is resolved against the project's folder. An
    // output given in the options is resolved against the current directory by Absolute.
    if (options.outputPath.empty() && fs::path(output).is_relative()) output = projectFolder + output;
    output = Absolute(output);
    const std::string program = options.programPath.empty() ? DefaultProgramPath() : options.programPath;
    if (program.empty()) return Error{"no orvane program found to build the saver from"};
    auto image = platform::ReadWholeFile(program);
    if (!image.ok()) return image.error();
    auto marker = FindMarkerSection(*image);
    if (!marker.ok()) return Error{program + ": cannot build a saver from this program: " + marker.error().message};
    // The three bytes at the marker section must read as the program marker. They are then
    // replaced with the saver marker in the in-memory image only; the program file on disk is not
    // changed.
    const std::string_view markerBytes(reinterpret_cast<const char*>(&(*image)[*marker]), 3);
    if (markerBytes != kProgramMarker)
        return Error{program + ": its marker reads \"" + std::string(markerBytes) + "\", not \"" +
                     std::string(kProgramMarker) + "\": it is not a plain orvane program"};
    std::memcpy(&(*image)[*marker], kSaverMarker.data(), 3);

    Tell(progress, "collecting media", 0.0);
    Collector collect(options, folders);
    // The aquarium flag from scrId is set before any scene is read. A scene object can still turn
    // it on later.
    for (std::string_view id : kAquariumIds)
        if (settings.scrId == id) collect.SetAquarium();
    collect.AddMedia(settings.musicPath, "project music");
    for (int slot = 0; slot < project::kSceneSlots; ++slot)
        if (!project.scenePaths[size_t(slot)].empty()) collect.AddScene(project.scenePaths[size_t(slot)], slot);
    fs::path aquariumFolder = options.aquariumDataFolder;
    // With no folder given, aquarium data is looked for at ../media/aquarium relative to the
    // running program.
    if (aquariumFolder.empty()) aquariumFolder = fs::path(persist::RunningProgramFolder()) / ".." / "media" / "aquarium";
    if (collect.aquarium()) {
        std::error_code ec;
        if (fs::is_directory(aquariumFolder, ec))
            collect.AddFolder(aquariumFolder, "aquarium data");
        else
            collect.warnings().push_back("aquarium data: " + aquariumFolder.string() + " is not a folder; nothing packed");
    }
    if (!collect.failures().empty()) {
        // The first failure is reported, with a count of the rest. Three failures give "first (and
        // 2 more)".
        std::string message = collect.failures().front();
        if (collect.failures().size() > 1)
            message += " (and " + std::to_string(collect.failures().size() - 1) + " more)";
        return Error{message};
    }

    // Never overwrite what the build reads.
    if (const auto target = IdOf(output)) {
        if (target == IdOf(program)) return Error{output + ": the output is the program the saver is built from"};
        if (target == IdOf(options.projectPath)) return Error{output + ": the output is the project file"};
        for (const FileId& input : collect.inputs())
            if (input == *target) return Error{output + ": the output is one of the files to pack"};
    }

    Tell(progress, "compressing the media archive", 0.3);
    const Bytes projectBytes = project::WriteProjectStore(project);
    // The archive holds the path list in block 0, the collected files as blocks 1..n and the
    // project in block 10001. An empty envelope is taken to mean that compression ran out of
    // memory.
    Bytes envelope = PackArchive(collect.list().pathStore(), collect.contents(), std::span<const uint8_t>(projectBytes));
    if (envelope.empty()) return Error{"out of memory while compressing the media archive"};
    SaverPackage package;
    package.AddChunk(std::move(envelope), kArchiveChunk);
    uint8_t imageSize[4];
    // The chunk stores the size of the marker-patched program image as a little-endian 32-bit
    // value.
    platform::StoreU32(imageSize, uint32_t(image->size()));
    package.AddChunk(imageSize, kImageSizeChunk);
    if (collect.aquarium()) {
        SaverFileList thumbs;
        std::vector<Bytes> contents;
        for (const fs::path& file : Collector::FilesUnder(aquariumFolder / "thumbs", false)) {
            auto bytes = platform::ReadWholeFile(file);
            // Thumbs files do not go through Collector. Unreadable files, files with the same name
            // and files past a full list are dropped without a warning. The archive is stored
            // uncompressed, in the form OpenPlain reads.
            if (bytes.ok() && thumbs.Add(file.string()) == SaverFileList::AddResult::Added) contents.push_back(std::move(*bytes));
        }
        package.AddChunk(SerializeArchive(thumbs.pathStore(), contents, std::nullopt), kThumbsChunk);
    }
    std::string setupFlash = settings.setupFlashPath;
    // When no setup flash is set, or the file is missing, the build uses ssetup.swf beside the
    // running program. The preview flash has no fallback. A missing file is skipped, but one that
    // exists and cannot be read fails the build.
    if (setupFlash.empty() || !platform::FileExists(setupFlash)) setupFlash = persist::RunningProgramFolder() + "ssetup.swf";
    for (const auto& [path, chunk] : {std::pair{setupFlash, kSetupFlashChunk}, std::pair{settings.previewFlashPath, kPreviewFlashChunk}}) {
        if (path.empty() || !platform::FileExists(path)) continue;
        auto bytes = platform::ReadWholeFile(path);
        if (!bytes.ok()) return bytes.error();
        package.AddChunk(*bytes, chunk);
    }
    // The size is estimated as the chunk bytes, plus a fixed overhead, plus one entry per chunk.
    // The sum is computed in 64 bits so it cannot wrap before the comparison.
    if (package.totalSize() + kPackageOverhead + kChunkEntrySize * uint64_t(package.chunkCount()) > kMaxPackageSize)
        return Error{output + ": the package would be larger than 2147483647 bytes"};

    Tell(progress, "writing the saver", 0.9);
    const Bytes container = package.Serialize();
    uint8_t trailer[4];
    platform::StoreU32(trailer, uint32_t(container.size()));
    // The file is laid out as the patched program image, then the container, then a little-endian
    // 32-bit trailer holding the container's byte count.
    const std::span<const uint8_t> parts[] = {*image, container, trailer};
    if (Status written = WriteOutput(output, parts); !written.ok()) return written.error();
    Tell(progress, "done", 1.0);

    BuildReport report;
    report.outputPath = output;
    // The reported size counts the image, the container and the 4 trailer bytes.
    report.size = image->size() + container.size() + 4;
    report.aquarium = collect.aquarium();
    // The file rows and warnings are moved out of `collect`, which is not used after this point.
    report.files = std::move(collect.files());
    report.warnings = std::move(collect.warnings());
    return report;
}

Result<BuildReport> BuildSaver(project::Project& project, BuildOptions options, const BuildProgress& progress) {
    // All scenes are saved first, so the packed scene files match the editor's state. A save
    // failure stops the build before anything is written.
    if (Status saved = project.SaveAllScenes(); !saved.ok()) return saved.error();
    // The project's own path replaces whatever projectPath the options carried.
    options.projectPath = project.projectPath;
    return BuildSaverFile(project.ToFile(), options, progress);
}

}  // namespace orv::saver
