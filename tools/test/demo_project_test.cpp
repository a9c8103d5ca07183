// tools/test/demo_project_test.cpp
// The demo project that mkmedia writes: it loads without a message from a copy of its folder
// (so nothing it needs lies elsewhere), its track switches scenes, each scene holds what the
// showcase shows, and its music plays.
#include "tools/mkmedia/demo_project.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "audio/music_player.h"
#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/audio_out/module_decoder.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "project/project.h"
#include "scene/model_mesh.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"
#include "tools/mkmedia/demo_music.h"

namespace orv::mkmedia {
namespace {

namespace fs = std::filesystem;
using scene::Frame;
using scene::Scene;

// The stage-0 fixed-function state of the material bound to `frame`; null without one.
const scene::TextureShader* BoundShader(const Scene& scene, const Frame& frame) {
    // Returns null when the frame has no binding, the binding is unused, the material slot is
    // empty, or the material has no pass 0.
    const scene::MaterialBinding* binding = frame.materialBinding();
    if (!binding || !binding->use) return nullptr;
    const scene::Material* material = scene.materials().at(binding->slot);
    return material && material->pass(0) ? material->pass(0)->fixedFunction() : nullptr;
}

// Every frame of the scene's objects that holds a model mesh.
std::vector<const Frame*> MeshFrames(const Scene& scene) {
    // Walks each non-null object root with ForEach and keeps only frames whose mesh is a
    // ModelMesh. Other mesh kinds and frames without a mesh are skipped.
    std::vector<const Frame*> frames;
    for (const Frame* root : scene.Objects())
        if (root) root->ForEach([&](const Frame& f) {
            if (dynamic_cast<const scene::ModelMesh*>(f.mesh())) frames.push_back(&f);
        });
    return frames;
}

size_t Triangles(const Scene& scene) {
    size_t faces = 0;
    // The static_cast is sound because MeshFrames admitted only frames whose mesh passed the
    // dynamic_cast to ModelMesh.
    for (const Frame* f : MeshFrames(scene)) faces += static_cast<const scene::ModelMesh*>(f->mesh())->systemMesh().FaceCount();
    return faces;
}

bool Inside(const fs::path& folder, const std::string& path) {
    // True only when the file lies directly in the folder, not in a subfolder. weakly_canonical
    // lets both sides be compared even if part of the path does not exist.
    return fs::weakly_canonical(path).parent_path() == fs::weakly_canonical(folder);
}

// The demo folder copied into a private folder, the media folders pointing nowhere else, and the
// project loaded from there.
class DemoProject : public ::testing::Test {
protected:
    // Saves the global media settings and clears them, pointing the program folder at an empty
    // temporary folder. This way any file found must come from the copied demo folder, and the
    // project load must succeed.
    void SetUp() override {
        saved_ = persist::Media();
        persist::Media() = {};
        persist::Media().mediaDirectories = {};
        // Appending an empty path gives the folder a trailing separator.
        persist::Media().programFolder = (empty_.path() / "").string();
        fs::copy(fs::path(ORV_MEDIA_DIR) / kDemoFolder, demo_);
        ASSERT_TRUE(project_.LoadProject((demo_ / kDemoProjectFile).string()).ok());
    }
    // Restores the global media settings so other tests see them unchanged.
    void TearDown() override { persist::Media() = saved_; }

    // An empty slot is reported as a test failure through EXPECT_NE.
    Scene& SceneIn(int slot) {
        Scene* scene = project_.scene(slot);
        EXPECT_NE(scene, nullptr);
        return *scene;
    }

    // Members are initialised in declaration order: copy_ before demo_, which is built from it,
    // and prompter_ before resources_ and project_, which take it.
    testing::TempDir copy_, empty_;
    fs::path demo_ = copy_ / "demo";
    persist::MediaFolders saved_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
};

TEST_F(DemoProject, LoadsItsTwoScenesFromItsOwnFolderWithoutAMessage) {
    // An empty prompter log means the load raised no message.
    EXPECT_TRUE(prompter_.Log().empty()) << prompter_.Log().front();
    ASSERT_NE(project_.scene(0), nullptr);
    ASSERT_NE(project_.scene(1), nullptr);
    EXPECT_EQ(project_.scene(2), nullptr);
    EXPECT_EQ(fs::path(project_.scene(0)->path()), demo_ / kIntroSceneFile);
    EXPECT_EQ(fs::path(project_.scene(1)->path()), demo_ / kGardenSceneFile);
    EXPECT_EQ(project_.settings.musicPath, kDemoMusicFile);
    EXPECT_EQ(project_.clock.end, kDemoSeconds);
    EXPECT_EQ(project_.clock.mode, int32_t(anim::PlayMode::Loop));
}

TEST_F(DemoProject, TheTrackPlaysTheIntroThenTheGardenThenTheIntroAgain) {
    // Slot 0 plays until 8 s, slot 1 from 8 s to 16 s, and slot 0 again from 16 s. The pairs just
    // before and at each switch pin the boundaries, for example 7.9 gives 0 and 8.0 gives 1.
    const std::pair<double, int> cases[] = {{0.0, 0}, {7.9, 0}, {8.0, 1}, {12.0, 1}, {15.9, 1}, {16.0, 0}, {19.9, 0}};
    for (const auto& [t, slot] : cases) {
        SCOPED_TRACE(t);
        project_.SetProjectTime(t);
        EXPECT_EQ(project_.currentSlot(), slot);
    }
}

TEST_F(DemoProject, EachSceneHoldsTheShowcase) {
    struct Case {
        int slot;
        int mirrors;              // plane mirrors
        bool showsCameraOutput;   // a screen shows a camera of its own that renders to its texture
        int shownScene;           // the project slot a screen shows through its render target; -1 none
    };
    // The intro (slot 0) has no mirror and shows both its own camera's output and scene slot 1;
    // the garden (slot 1) has one mirror and shows neither.
    const Case cases[] = {{0, 0, true, 1}, {1, 1, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Scene& scene = SceneIn(c.slot);

        std::set<gfx::LightType> lights;
        // Only enabled lights count. The set merges duplicates, so the check needs at least one of
        // each of the three types and no other type.
        for (const scene::Light* light : scene.Lights())
            if (light && light->enabled()) lights.insert(light->type());
        EXPECT_EQ(lights, (std::set<gfx::LightType>{gfx::LightType::Point, gfx::LightType::Spot, gfx::LightType::Directional}));

        EXPECT_TRUE(scene.applyFog());
        EXPECT_LT(scene.fogBegin(), scene.fogEnd());
        EXPECT_FALSE(scene.motionBlur());

        // The active camera flies one closed loop over the scene's clock, keyed at its key rate.
        scene::Camera& camera = *scene.camera(scene.activeCamera());
        const anim::KeyTrack* keys = camera.positionTrack().track();
        ASSERT_NE(keys, nullptr);
        EXPECT_GT(keys->size(), 4);
        // The last key sits at the clock's end times the key rate, so a 10 s clock at 30 keys a
        // second ends at key 300.
        EXPECT_EQ(keys->Highest(), int32_t(scene.clock().end * scene.keysPerSecond()));
        ASSERT_TRUE(camera.positionTrack().Evaluate(0));
        const glm::vec4 start = camera.positionTrack().value();
        // The camera is sampled at four seconds' worth of keys, and it must have moved more than 5
        // units from its start by then.
        ASSERT_TRUE(camera.positionTrack().Evaluate(scene.keysPerSecond() * 4));
        EXPECT_GT(glm::length(camera.positionTrack().value() - start), 5.0f);

        // Every model is drawn with a material of the list; one of them is half transparent,
        // blended by its alpha and sorted with the other translucent objects.
        int translucent = 0;
        std::set<int32_t> stageTextures;
        for (const Frame* frame : MeshFrames(scene)) {
            const scene::TextureShader* shader = BoundShader(scene, *frame);
            ASSERT_NE(shader, nullptr) << frame->frameName();
            stageTextures.insert(shader->stages[0].texture);
            // A frame counts as translucent only if alpha blending uses SrcAlpha and InvSrcAlpha,
            // diffuse alpha is exactly 0.5 with material colours in use, and sorting is not turned
            // off.
            if (shader->alphaBlend && shader->srcBlend == int32_t(gfx::Blend::SrcAlpha) &&
                shader->destBlend == int32_t(gfx::Blend::InvSrcAlpha) && shader->colors.use &&
                shader->colors.diffuse.a == 0.5f && !shader->noSort)
                ++translucent;
        }
        EXPECT_GE(translucent, 1);

        int mirrors = 0;
        for (const Frame* root : scene.Objects())
            if (root && root->extension() && root->extension()->kind() == scene::ObjectKind::PlaneMirror) ++mirrors;
        EXPECT_EQ(mirrors, c.mirrors);

        bool cameraShown = false;
        for (const scene::Camera* other : scene.Cameras())
            if (other && other->renderToTexture() && stageTextures.count(scene::kFirstCameraOutputId + other->slotIndex()))
                cameraShown = true;
        EXPECT_EQ(cameraShown, c.showsCameraOutput);
        if (c.shownScene >= 0) {
            // The render-target id of project slot s is kFirstSceneTargetId - 1 + s, so slot 1
            // maps to kFirstSceneTargetId itself.
            EXPECT_TRUE(stageTextures.count(scene::kFirstSceneTargetId - 1 + c.shownScene));
            EXPECT_TRUE(SceneIn(c.shownScene).renderToTexture());
        }

        // Light enough for the software rasterizer.
        const size_t triangles = Triangles(scene);
        std::printf("%s: %zu triangles in %zu meshes\n", scene.name().c_str(), triangles, MeshFrames(scene).size());
        // The triangle total is printed above and must stay at or below 20000.
        EXPECT_LE(triangles, 20000u);
    }
}

TEST_F(DemoProject, EveryModelAndTextureIsFoundInTheDemoFolderUnderItsBareName) {
    for (int slot : {0, 1}) {
        Scene& scene = SceneIn(slot);
        SCOPED_TRACE(scene.name());
        for (const Frame* root : scene.Objects()) {
            if (!root || root->sourcePath().empty()) continue;
            SCOPED_TRACE(root->sourcePath());
            // FileNamePart returning the whole path means the object was stored under a bare file
            // name with no folder.
            EXPECT_EQ(persist::FileNamePart(root->sourcePath()), root->sourcePath());
            int meshes = 0;  // the model loaded
            root->ForEach([&](const Frame& f) { meshes += f.mesh() != nullptr; });
            EXPECT_GT(meshes, 0);
            // Media directories were cleared in SetUp, so a file is found only where the project's
            // own folder leads.
            const auto found = persist::FindMediaFile(root->sourcePath());
            ASSERT_TRUE(found);
            EXPECT_TRUE(Inside(demo_, *found));
        }
        const std::vector<int32_t> used = scene::UsedTextures(scene);
        EXPECT_FALSE(used.empty());
        for (int32_t id : used) {
            const scene::TextureEntry* entry = resources_.textures().Entry(id);
            ASSERT_NE(entry, nullptr);
            SCOPED_TRACE(entry->fileName);
            EXPECT_TRUE(entry->found);
            EXPECT_TRUE(Inside(demo_, entry->filePath));
        }

        // The file's texture table and media path list name files, not folders of the machine
        // that wrote them.
        const auto packed = platform::ReadWholeFile(scene.path());
        ASSERT_TRUE(packed.ok());
        persist::BlockStore store, table, media;
        ASSERT_EQ(store.Unpack(*packed), persist::LoadError::None);
        // The texture table and media path list are nested block stores inside the scene file's
        // packed store and are unpacked separately.
        ASSERT_EQ(table.Deserialize(*store.Get(scene::kTextureTableBlock)), persist::LoadError::None);
        ASSERT_EQ(media.Deserialize(*store.Get(scene::kMediaPathsBlock)), persist::LoadError::None);
        EXPECT_GT(media.size(), 0);
        for (const auto& block : table.Blocks()) {
            // Blocks below kFirstTextureRecord are skipped. Each texture record holds its path as
            // a NUL-terminated string starting at offset kTextureStringSize.
            if (block.id < scene::kFirstTextureRecord) continue;
            const std::string path(reinterpret_cast<const char*>(&block.bytes[scene::kTextureStringSize]));
            EXPECT_EQ(persist::FileNamePart(path), path);
        }
        for (const auto& block : media.Blocks()) {
            const std::string path(reinterpret_cast<const char*>(block.bytes.data()));
            EXPECT_EQ(persist::FileNamePart(path), path);
        }
    }
}

TEST_F(DemoProject, TheMusicIsATrackerSongOfTheProjectsLengthThatThePlayerStarts) {
    const fs::path music = demo_ / project_.settings.musicPath;
    const auto bytes = platform::ReadWholeFile(music);
    ASSERT_TRUE(bytes.ok());
    auto decoder = audio_out::ModuleDecoder::Open(*bytes, music.string());
    ASSERT_TRUE(decoder.ok()) << decoder.error().message;
    // The buffer holds 4096 interleaved stereo frames. Read returns the number of frames filled,
    // so 2 * n samples are scanned.
    std::vector<float> buffer(2 * 4096);
    size_t frames = 0;
    float peak = 0;
    for (size_t n; (n = (*decoder)->Read(buffer)) > 0;) {
        frames += n;
        for (size_t i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(buffer[i]));
    }
    // The decoded length must be within 0.2 s of the song's length, which in turn must be within
    // 0.5 s of the project's clock.
    EXPECT_NEAR(double(frames) / audio_out::kSampleRate, kDemoSongSeconds, 0.2);
    EXPECT_NEAR(kDemoSongSeconds, kDemoSeconds, 0.5);
    EXPECT_GT(peak, 0.05f);

    audio_out::Mixer mixer;
    audio::MusicPlayer player(mixer, prompter_);
    // PlayMusic returns 1 on success, and LastError explains a failure.
    EXPECT_EQ(player.PlayMusic(music.string()), 1) << player.LastError();
    EXPECT_EQ(player.MusicState(), audio::kModulePlaying);
}

}  // namespace
}  // namespace orv::mkmedia
