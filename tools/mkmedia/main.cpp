// tools/mkmedia/main.cpp
// mkmedia: generates the stand-in media the demo, the tests and the examples use, so that no
// binary media lives in the repository.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "tools/mkmedia/aquarium_media.h"
#include "tools/mkmedia/demo_project.h"
#include "tools/mkmedia/effect_textures.h"
#include "tools/mkmedia/effects_media.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/textures.h"

namespace {

namespace fs = std::filesystem;
using orv::persist::BlockStore;

constexpr const char* kUsage =
    "usage: mkmedia --out FOLDER\n"
    "\n"
    "Writes the generated stand-in media into FOLDER (created if missing):\n"
    "  sample.store   a packed block store with nested records\n"
    "  *.x            models: cube, quad, sphere, torus, hierarchy, the symbols camera, spot and\n"
    "                 point; cube and hierarchy also as _bin, _bin64, _tzip and _bzip forms;\n"
    "                 skinned fixtures bar2bone (and _bin), onekey, matkeys, offcentre\n"
    "  other models   bar2bone.gltf and .glb; quad_redblue (.x, .gltf with the image inside, .obj\n"
    "                 with quad_redblue.mtl) textured redblue.png, red on top\n"
    "  textures       checker (.bmp .jpg .tga .png .dds, _dxt1.dds), ground.png, fire00..fire12.bmp\n"
    "  demo/          the demo project: demo.p3, its scenes intro.x2 and garden.x2, their models and\n"
    "                 textures and the music demo.mod\n"
    "  embed/         scenes shown as objects: embed.p3, scenes a.x2 .. d.x2 and their cubes\n"
    "  effects        spark.tga, flare.png and effects.x2 (particles and a lens flare)\n"
    "  aquarium/      the fish meshes and textures of the species table, species.json, caustics,\n"
    "                 water, sand, bubble and help pictures, and ssconf2_*.bin settings fixtures\n";

// Views the characters of `s` as bytes without copying, so the span is only usable while the
// string it views lives; the literals passed here live for the whole program.
std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A packed store shaped like a small scene: a header, a nested record of float fields and a few
// raw blocks.
BlockStore SampleStore() {
    // The inner store holds ids 0..3, each one float of 4 bytes as StoreF32 writes it: 0.25 × (i +
    // 1) gives 0.25, 0.5, 0.75 and 1.0.
    BlockStore record;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t value[4];
        orv::platform::StoreF32(value, 0.25f * float(i + 1));
        record.Put(i, value);
    }
    BlockStore store;
    store.Put(0, AsBytes("Orvane Dorur sample"));
    // The inner store is serialized and kept as the bytes of block 1, which gives readers a record
    // nested inside a record.
    store.Put(1, record.Serialize());
    store.Put(2, std::vector<uint8_t>(4096, 0));
    // Id 7 leaves ids 3..6 unused, so the ids are not contiguous.
    store.Put(7, AsBytes("a block that is not first in id order"));
    return store;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    // A later --out replaces an earlier one, and --help exits at once unless a bad argument came
    // before it.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // An --out that is the last argument has no folder after it, so it falls through to the
        // unexpected-argument error.
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        std::fprintf(stderr, "mkmedia: unexpected argument '%s'\n%s", argv[i], kUsage);
        // Usage errors exit with 2, and failures to create or write files exit with 1.
        return 2;
    }
    if (out.empty()) {
        std::fprintf(stderr, "mkmedia: --out FOLDER is required\n%s", kUsage);
        return 2;
    }
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so the tool can be run
    // again into the same folder.
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "mkmedia: %s: cannot create folder: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    // Each generator writes its files into the folder and reports the first failure.
    using Generator = bool (*)(const fs::path&);
    // The captureless lambda converts to the same function-pointer type as the named generators.
    // The loop runs them in this order and stops at the first that returns false. Files already
    // written stay in place.
    const Generator generators[] = {
        [](const fs::path& folder) { return orv::mkmedia::WriteMediaFile(folder / "sample.store", SampleStore().Pack()); },
        orv::mkmedia::WriteModels,
        orv::mkmedia::WriteTextures,
        orv::mkmedia::WriteEffectTextures,
        orv::mkmedia::WriteDemoProject,
        orv::mkmedia::WriteEmbedProject,
        orv::mkmedia::WriteEffectsMedia,
        orv::mkmedia::WriteAquariumMedia,
    };
    for (Generator generate : generators)
        if (!generate(out)) return 1;
    return 0;
}
