// fuzz/x_model_fuzz.cpp
// Loads arbitrary bytes as an .X model from the media archive into an object's frame tree, as a
// saver does: a model either loads (its meshes draw on a device) or fails naming the file and
// leaving the root bare; textures it names are acquired and released again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "persist/media_lookup.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "scene/model_mesh.h"

namespace {

class OneFileArchive : public orv::persist::MediaArchive {
public:
    std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
        if (orv::persist::FileNamePart(name) != "fuzz.x") return std::nullopt;
        return bytes;
    }
    std::span<const uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto archive = std::make_shared<OneFileArchive>();
    static orv::gfx::NullDevice device;
    archive->bytes = std::span<const uint8_t>(data, size);
    auto& media = orv::persist::Media();
    media = {};
    media.mediaDirectories = {};
    media.saverMode = true;
    media.archive = archive;

    orv::platform::ScriptedPrompter prompter;
    orv::scene::DeviceResources resources(prompter);
    (void)resources.DeviceCreated(device);
    const orv::scene::TextureList& textures = resources.textures();
    {
        orv::scene::Frame root;
        const orv::Status status = orv::scene::LoadXFile(root, "fuzz.x", resources);
        if (!status.ok()) {
            if (status.error().message.find("fuzz.x") == std::string::npos) std::abort();
            if (root.child() != nullptr || root.mesh() != nullptr) std::abort();
        } else {
            root.RestoreDeviceObjects();
            root.ForEachWithMesh([](orv::scene::Frame& frame) {
                static_cast<orv::scene::ModelMesh*>(frame.mesh())->Draw(device, {}, true, true);
            });
        }
        root.Destroy();
    }
    if (textures.count() != 1) std::abort();
    device.ClearCalls();
    return 0;
}
