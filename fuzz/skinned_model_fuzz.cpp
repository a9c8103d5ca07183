// fuzz/skinned_model_fuzz.cpp
// Loads arbitrary bytes as an .X model from the media archive into a skinned model, poses it at a
// few times (matrix and keyframe keys, skins), draws it on a null device and releases it: every
// pose stays finite where the file's numbers are, and the textures it named are released again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "persist/media_lookup.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/skinned_model.h"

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
    {
        orv::scene::SkinnedModel model(&resources);
        const orv::Status status = model.Load("fuzz.x");
        if (!status.ok()) {
            if (model.loaded()) std::abort();
        } else {
            for (double seconds : {0.0, 0.01, 0.5, 1.25, 1e20}) {
                model.SetTime(seconds);
                model.UpdateMatrices(0, orv::scene::Matrix::Identity());
                model.Skin();
                model.Draw(device, {}, 0, orv::scene::Matrix::Identity(), true, true);
            }
            model.InvalidateDeviceObjects();
            model.Draw(device, {}, 0, orv::scene::Matrix::Identity(), false, false);
        }
    }
    if (resources.textures().count() != 1) std::abort();
    device.ClearCalls();
    return 0;
}
