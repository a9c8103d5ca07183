// scene/test/object_record_test.cpp
#include "scene/object_record.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/lens_flare.h"
#include "scene/plane_mirror.h"
#include "scene/record_bytes.h"
#include "scene/scene_context.h"
#include "scene/test/matchers.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A model file as the loader would read it: frames in file order.
struct Model {
    // Becomes the frame's name and, when `mesh` is set, also the name of its LoggedMesh.
    std::string name;
    // A frame without a mesh stands for a bare transform frame, such as Leg in kTree.
    bool mesh = true;
    // Listed in file order; Build inserts them one by one.
    std::vector<Model> children;
};

// Recursively adds every child of `model` under `parent`, using MeshFrame for a frame with a mesh
// and a bare Frame otherwise. Each insertion goes to the front, so siblings end up in reverse file
// order, which is why FrameNames lists Leg before Arm.
void Build(Frame& parent, const Model& model) {
    for (const Model& m : model.children) {
        Frame& frame = parent.InsertChild(m.mesh ? MeshFrame(m.name) : std::make_unique<Frame>(m.name));
        Build(frame, m);
    }
}

// A loader over models held in memory, keyed by path.
MeshLoader LoaderOf(std::map<std::string, Model> files) {
    // The map is moved into the lambda, so the loader owns its models for as long as it is kept.
    return [files = std::move(files)](Frame& root, const std::string& path) -> Status {
        const auto it = files.find(path);
        // The message quotes the path, which the tests then look for in the error from
        // LoadObjectRecord.
        if (it == files.end()) return Error{"\"" + path + "\" was not found."};
        // Mirrors a real load: the root takes the model's name and mesh, and the children are
        // built under it.
        root.SetFrameName(it->second.name);
        if (it->second.mesh) root.SetMesh(std::make_unique<LoggedMesh>(it->second.name, nullptr));
        Build(root, it->second);
        return {};
    };
}

// Five frames: tree.x with a mesh, Arm holding Hand holding Finger, all with meshes, and Leg
// without one. In pre-order after loading they are tree.x 0, Leg 1, Arm 2, Hand 3 and Finger 4.
const Model kTree{"tree.x", true, {{"Arm", true, {{"Hand", true, {{"Finger", true, {}}}}}}, {"Leg", false, {}}}};

// Collects the names in the order ForEach visits the frames, which is the pre-order the tests
// compare against.
std::vector<std::string> FrameNames(const Frame& root) {
    std::vector<std::string> names;
    root.ForEach([&](const Frame& f) { names.push_back(f.frameName()); });
    return names;
}

class ObjectRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RecordMode is global and other tests set it, so each test here starts with it off.
        anim::RecordMode = false;
    }
    // An object loaded from `path` as the scene adds one.
    std::unique_ptr<Frame> Load(const std::string& path, const MeshLoader& loader) {
        // The record holds only the source path, as it does for an object the scene has just
        // added.
        persist::BlockStore record;
        std::vector<uint8_t> block(path.begin(), path.end());
        // Pads with zeros up to kSourcePathSize; a longer path still gets one terminating NUL.
        block.resize(std::max(kSourcePathSize, path.size() + 1), 0);
        record.Put(kSourcePathId, block);
        auto root = std::make_unique<Frame>();
        // The status goes to last_ instead of being asserted, so a test can inspect a refused load
        // and the frame it left.
        last_ = LoadObjectRecord(*root, record.Serialize(), loader, records_);
        return root;
    }

    // Serves only media/tree.x; any other path fails as not found.
    MeshLoader loader_ = LoaderOf({{"media/tree.x", kTree}});
    RecordContext records_;
    Status last_;
};

TEST_F(ObjectRecordTest, AHierarchySavesLoadsAndSavesTheSameBytes) {
    auto root = Load("media/tree.x", loader_);
    // defaultWrap lives in the context rather than in a frame, and is expected to travel through
    // the saved record into loadedRecords.
    records_.defaultWrap = {1, 2, 3, 4};
    ASSERT_TRUE(last_.ok());
    // Leg comes before Arm because children are inserted at the front.
    EXPECT_THAT(FrameNames(*root), ElementsAre("tree.x", "Leg", "Arm", "Hand", "Finger"));
    root->SetRenderOrder(int32_t(RenderOrder::Last));
    root->SetObjectSpin(0, 1, 0);
    root->positionTrack().SetKey(12, Vec4(1, 2, 3, 0));
    root->Binding().slot = 2;
    root->Binding().use = 1;
    // Two material blocks under ids 11 and 113; they come back listed in that order.
    root->Binding().LoadBlock(11, std::vector<uint8_t>{9, 9});
    root->Binding().LoadBlock(113, std::vector<uint8_t>{7});
    // Leg is the first child, so Arm is its next sibling.
    Frame& arm = *root->child()->next();
    Frame& hand = *arm.child();
    hand.SetFacingMode(FacingMode::Camera);
    hand.SetScale(2, 3, 4);
    hand.directionTrack().SetKey(3, Vec4(1, 0, 0, 0));
    hand.upTrack().SetKey(3, Vec4(0, 1, 0, 0));
    hand.Binding().slot = 5;
    arm.SetFrameName("Renamed arm");
    // A spin of 1 about y over the 0.25 in this time turns the direction by 0.25 radians, to (sin
    // 0.25, 0, cos 0.25), which is checked after loading.
    root->UpdateCombinedMatrices({0, {1.0, 0.25}}, Matrix::Identity(), true);
    const std::vector<uint8_t> saved = SaveObjectRecord(*root, records_);

    RecordContext loadedRecords;
    Frame loaded;
    ASSERT_TRUE(LoadObjectRecord(loaded, saved, loader_, loadedRecords).ok());
    // Saving the loaded object must give the same bytes, so anything the load drops or alters
    // shows up here.
    EXPECT_EQ(SaveObjectRecord(loaded, loadedRecords), saved);
    EXPECT_THAT(FrameNames(loaded), ElementsAre("tree.x", "Leg", "Renamed arm", "Hand", "Finger"));
    EXPECT_THAT(loadedRecords.defaultWrap, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(loaded.renderOrder(), RenderOrder::Last);
    EXPECT_TRUE(loaded.objectSpinning());
    ExpectNear(loaded.direction(), {std::sin(0.25f), 0, std::cos(0.25f)});
    const Frame& loadedHand = *loaded.child()->next()->child();
    EXPECT_EQ(loadedHand.facingMode(), FacingMode::Camera);
    EXPECT_EQ(loadedHand.materialBinding()->slot, 5);
    // Hand is third in pre-order, after tree.x 0, Leg 1 and Arm 2.
    EXPECT_EQ(loadedHand.frameId(), 3);
    EXPECT_EQ(loaded.materialBinding()->Records().Ids(), (std::vector<int32_t>{11, 113}));

    // The object record holds each frame under its pre-order number, then the path.
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(saved), persist::LoadError::None);
    // Ids 0 to 4 hold the five frames and 1000 holds the path, which at 12 characters keeps the
    // fixed size.
    EXPECT_THAT(store.Ids(), ElementsAre(0, 1, 2, 3, 4, 1000));
    EXPECT_EQ(store.Get(1000)->size(), kSourcePathSize);
}

TEST_F(ObjectRecordTest, AMissingModelKeepsItsRecordAndWritesItBack) {
    auto root = Load("media/tree.x", loader_);
    Frame& hand = *root->child()->next()->child();
    hand.SetPosition(4, 5, 6);
    root->SetObjectSpin(0, 2, 0);
    // A plane mirror extension, so the test can check that it survives a load whose model is
    // missing.
    root->SetExtension(MakePlaneMirror());
    const std::vector<uint8_t> saved = SaveObjectRecord(*root, records_);

    // A loader with no models, so every path fails.
    const MeshLoader offline = LoaderOf({});
    Frame missing;
    // The load fails but keeps the root's path, spin and extension, and writes the record back
    // unchanged, so the hand's position 4, 5, 6 is not lost.
    const Status status = LoadObjectRecord(missing, saved, offline, records_);
    ASSERT_FALSE(status.ok());
    EXPECT_THAT(status.error().message, HasSubstr("media/tree.x"));
    EXPECT_EQ(missing.mesh(), nullptr);
    EXPECT_EQ(missing.child(), nullptr);
    EXPECT_EQ(missing.sourcePath(), "media/tree.x");
    EXPECT_TRUE(missing.objectSpinning());
    ASSERT_NE(missing.extension(), nullptr);
    EXPECT_EQ(SaveObjectRecord(missing, records_), saved);

    // Edits of the root are saved; the frames of the missing model come back unchanged.
    missing.SetPosition(7, 7, 7);
    Status cloned;
    // Cloning goes through the record and the same offline loader, so it reports the failure in
    // `cloned` while still copying the root's new position.
    auto clone = CloneObject(missing, offline, records_, &cloned);
    EXPECT_FALSE(cloned.ok());
    ExpectNear(clone->position(), {7, 7, 7});
    ASSERT_NE(clone->extension(), nullptr);
    EXPECT_EQ(SaveObjectRecord(*clone, records_), SaveObjectRecord(missing, records_));

    // Once the file is back, everything is there.
    Frame back;
    // The clone's record still carries the hand's earlier edit, which reaches the hand once the
    // model loads.
    ASSERT_TRUE(LoadObjectRecord(back, SaveObjectRecord(*clone, records_), loader_, records_).ok());
    ExpectNear(back.position(), {7, 7, 7});
    ExpectNear(back.child()->next()->child()->position(), {4, 5, 6});
}

TEST_F(ObjectRecordTest, LongPathsAreKeptWhole) {
    // 6 + 300 + 7 characters make a 313-character path, which must come back whole from the
    // record.
    const std::string path = "media/" + std::string(300, 'd') + "/tree.x";
    auto root = Load(path, LoaderOf({{path, kTree}}));
    ASSERT_TRUE(last_.ok());
    EXPECT_EQ(root->sourcePath(), path);
    Frame again;
    ASSERT_TRUE(LoadObjectRecord(again, SaveObjectRecord(*root, records_), LoaderOf({{path, kTree}}), records_).ok());
    EXPECT_EQ(again.sourcePath(), path);
    EXPECT_EQ(again.CountFrames(), 5);
}

TEST_F(ObjectRecordTest, AModelWithTooManyFramesIsRefused) {
    Model big{"big.x", true, {}};
    // With the root, `big` has exactly kMaxFramesPerObject frames, and the frame counter reports
    // that many.
    big.children.resize(kMaxFramesPerObject - 1, Model{"part", false, {}});
    Model bigger = big;
    // One child more; the refusal message counts 1000 frames, which is one over the limit.
    bigger.children.push_back(Model{"one too many", false, {}});
    const MeshLoader loader = LoaderOf({{"big.x", big}, {"bigger.x", bigger}});

    auto fits = Load("big.x", loader);
    EXPECT_TRUE(last_.ok());
    EXPECT_EQ(fits->frameCounter(), kMaxFramesPerObject);

    auto refused = Load("bigger.x", loader);
    ASSERT_FALSE(last_.ok());
    EXPECT_THAT(last_.error().message, HasSubstr("\"bigger.x\" has 1000 frames"));
    // A refused model leaves the root bare but keeps its source path.
    EXPECT_EQ(refused->child(), nullptr);
    EXPECT_EQ(refused->mesh(), nullptr);
    EXPECT_EQ(refused->sourcePath(), "bigger.x");
}

// A frame record built by hand: `header` under `headerId`, plus `extra` blocks.
std::vector<uint8_t> FrameRecord(int32_t headerId, std::vector<uint8_t> header,
                                 std::vector<std::pair<int32_t, std::vector<uint8_t>>> extra = {}) {
    persist::BlockStore store;
    store.Put(headerId, header);
    for (auto& [id, bytes] : extra) store.Put(id, bytes);
    return store.Serialize();
}

// Builds a frame header in either layout: the older one puts the name at byte 12 and the fields at
// 540, the newer one puts the name at 0 and the fields at 512. The fields are use, slot, render
// order and kind, each a little-endian 32-bit integer, so in the newer header the order is at 520
// and the kind at 524.
std::vector<uint8_t> Header(const char* name, int32_t use, int32_t slot, int32_t order, int32_t kind, bool old) {
    const size_t base = old ? 12 : 0, fields = old ? 540 : 512;
    std::vector<uint8_t> h(old ? kOldFrameHeaderSize : kFrameHeaderSize, 0);
    StoreFixedString(&h[base], kFrameNameSize, name);
    platform::StoreI32(&h[fields], use);
    platform::StoreI32(&h[fields + 4], slot);
    platform::StoreI32(&h[fields + 8], order);
    platform::StoreI32(&h[fields + 12], kind);
    return h;
}

TEST_F(ObjectRecordTest, FrameRecordsOfEveryLayoutAndKind) {
    {
        SCOPED_TRACE("older header with its stage records");
        Frame root;
        // Header id 0 is used with the older layout and id 1 with the newer one throughout these
        // cases.
        ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(0, Header("Old", 1, 7, 2, 102, true),
                                                     {{21, {5}}, {26, {6}}}),
                                    records_));
        EXPECT_EQ(root.frameName(), "Old");
        EXPECT_EQ(root.materialBinding()->use, 1);
        EXPECT_EQ(root.materialBinding()->slot, 7);
        // A stored order of 2 loads as Last on a root, and kind 102 makes a plane mirror.
        EXPECT_EQ(root.renderOrder(), RenderOrder::Last);
        ASSERT_NE(root.extension(), nullptr);
        EXPECT_EQ(root.extension()->kind(), ObjectKind::PlaneMirror);
        // The stage records 21 and 26 come back under the binding ids 101 and 130.
        EXPECT_EQ(root.materialBinding()->Records().Ids(), (std::vector<int32_t>{101, 130}));
    }
    {
        SCOPED_TRACE("both headers: the newer wins");
        Frame root;
        persist::BlockStore store;
        store.Put(0, Header("Old", 1, 7, 2, 0, true));
        store.Put(1, Header("New", 0, 0, 1, 0, false));
        // With both headers present, the name, binding and order of the newer one are taken, and
        // its use of 0 leaves no material binding.
        ASSERT_TRUE(LoadFrameRecord(root, store.Serialize(), records_));
        EXPECT_EQ(root.frameName(), "New");
        EXPECT_EQ(root.materialBinding(), nullptr);
        EXPECT_EQ(root.renderOrder(), RenderOrder::First);
    }
    {
        SCOPED_TRACE("a child keeps render order 0 and gets no extension");
        Frame root;
        Frame& child = root.InsertChild(std::make_unique<Frame>());
        // The order 2 and kind 102 that give a root Last and a mirror give a child Middle and no
        // extension.
        ASSERT_TRUE(LoadFrameRecord(child, FrameRecord(1, Header("Child", 0, 0, 2, 102, false)), records_));
        EXPECT_EQ(child.renderOrder(), RenderOrder::Middle);
        EXPECT_EQ(child.extension(), nullptr);
    }
}

// The header field at `offset` of the frame record `bytes`.
int32_t SavedHeaderField(std::span<const uint8_t> bytes, size_t offset) {
    persist::BlockStore store;
    EXPECT_EQ(store.Deserialize(bytes), persist::LoadError::None);
    const auto header = store.Get(1);
    return header && header->size() >= kFrameHeaderSize ? platform::LoadI32(header->data() + offset) : -12345;
}

TEST_F(ObjectRecordTest, RenderOrdersOutsideTheirRangeLoadAsMiddle) {
    // Codes 1 and 2 load as First and Last; -1, 0, 3 and INT_MIN all load as Middle, in both
    // layouts, and the saved header carries the loaded value.
    struct Case { int32_t stored; RenderOrder loaded; };
    const Case cases[] = {
        {-1, RenderOrder::Middle}, {0, RenderOrder::Middle}, {1, RenderOrder::First},
        {2, RenderOrder::Last},    {3, RenderOrder::Middle}, {INT_MIN, RenderOrder::Middle},
    };
    for (const auto& c : cases) {
        for (bool old : {false, true}) {
            SCOPED_TRACE(std::to_string(c.stored) + (old ? " in the older header" : ""));
            Frame root;
            // Starts from First, so a load that left the order alone would show up.
            root.SetRenderOrder(int32_t(RenderOrder::First));
            ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(old ? 0 : 1, Header("Ordered", 0, 0, c.stored, 0, old)),
                                        records_));
            EXPECT_EQ(root.renderOrderCode(), int32_t(c.loaded));
            // 520 is the order field: 512 plus the 4-byte use and slot fields.
            EXPECT_EQ(SavedHeaderField(SaveFrameRecord(root, records_), 520), int32_t(c.loaded));
        }
    }
}

TEST_F(ObjectRecordTest, KindsThatCannotBeMadeKeepTheirCodeAndSettings) {
    const std::vector<uint8_t> settings = {1, 2, 3, 4, 5};
    // 110 and 112 have display names (their layer registers them), 111 is no kind at all, the others lie
    // outside the table.
    for (int32_t kind : {110, 112, 111, -5, 99999}) {
        SCOPED_TRACE(kind);
        Frame root;
        ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(1, Header("Kept", 0, 0, 0, kind, false), {{9, settings}}),
                                    records_));
        ASSERT_NE(root.extension(), nullptr);
        // The code itself is kept as the kind, even where no kind exists for it.
        EXPECT_EQ(int32_t(root.extension()->kind()), kind);
        EXPECT_EQ(root.frameName(), "Kept");
        const std::vector<uint8_t> before = SaveFrameRecord(root, records_);
        // 524 is the kind field, after use, slot and order from 512.
        EXPECT_EQ(SavedHeaderField(before, 524), kind);
        persist::BlockStore store;
        ASSERT_EQ(store.Deserialize(before), persist::LoadError::None);
        ASSERT_TRUE(store.Get(9));
        EXPECT_EQ(std::vector<uint8_t>(store.Get(9)->begin(), store.Get(9)->end()), settings);

        // Settings of any size are taken, so an edit is undone by loading the earlier record.
        ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(1, Header("Kept", 0, 0, 0, kind, false),
                                                     {{9, std::vector<uint8_t>(300, 7)}}),
                                    records_));
        // The 300-byte settings replace the earlier five bytes as they are.
        EXPECT_EQ(root.extension()->SaveSettings(), std::vector<uint8_t>(300, 7));
        // Loading the earlier record brings the five bytes back.
        ASSERT_TRUE(LoadFrameRecord(root, before, records_));
        EXPECT_EQ(SaveFrameRecord(root, records_), before);

        // A record of no kind drops it.
        ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(1, Header("Plain", 0, 0, 0, 0, false)), records_));
        // Kind 0 removes the extension.
        EXPECT_EQ(root.extension(), nullptr);
    }
}

TEST_F(ObjectRecordTest, LoadingARecordOverAFrameRestoresIt) {
    Frame root;
    root.SetExtension(MakePlaneMirror());
    // Kept so the test can check that loading a record of the same kind reuses this very object.
    const ObjectExtension* mirror = root.extension();
    root.SetPosition(1, 2, 3);
    const std::vector<uint8_t> before = SaveFrameRecord(root, records_);

    root.SetPosition(4, 5, 6);
    root.Binding().slot = 3;
    root.Binding().LoadBlock(100, std::vector<uint8_t>{1});
    root.SetRenderOrder(2);
    root.SetFrameName("edited");
    // Loading resets every field the record holds and drops the binding, which the record lacks.
    ASSERT_TRUE(LoadFrameRecord(root, before, records_));
    EXPECT_EQ(SaveFrameRecord(root, records_), before);
    EXPECT_EQ(root.materialBinding(), nullptr);
    EXPECT_EQ(root.extension(), mirror);  // the same kind stays

    // The default wrap comes back through the context: a record without one leaves it.
    const std::vector<uint8_t> wrapped = SaveFrameRecord(root, RecordContext{{5, 6}});
    RecordContext context{{1}};
    ASSERT_TRUE(LoadFrameRecord(root, before, context));
    EXPECT_THAT(context.defaultWrap, ElementsAre(1));
    // The record made with {5, 6} replaces the context's wrap.
    ASSERT_TRUE(LoadFrameRecord(root, wrapped, context));
    EXPECT_THAT(context.defaultWrap, ElementsAre(5, 6));
}

TEST_F(ObjectRecordTest, ARecordOfTheSameModelAppliesOverTheObjectKeepingItsMeshes) {
    MeshLoader loader = LoaderOf({{"media/tree.x", kTree}, {"media/other.x", {"other.x", true, {}}}});
    auto root = Load("media/tree.x", loader);
    Frame& hand = *root->child()->next()->child();
    const Mesh* mesh = hand.mesh();
    const std::vector<uint8_t> before = SaveObjectRecord(*root, records_);
    hand.SetPosition(4, 5, 6);
    root->Binding().slot = 3;
    // Applying the unedited record restores the hand's position and the root's binding without
    // reloading, so the hand keeps its mesh object.
    ASSERT_TRUE(ApplyObjectRecord(*root, before, records_));
    EXPECT_EQ(SaveObjectRecord(*root, records_), before);
    EXPECT_EQ(hand.mesh(), mesh);

    // Records that do not fit the object change nothing.
    std::unique_ptr<Frame> mirrored = Load("media/tree.x", loader);
    mirrored->SetExtension(MakePlaneMirror());
    const std::vector<uint8_t> otherKind = SaveObjectRecord(*mirrored, records_);
    const std::vector<uint8_t> otherModel = SaveObjectRecord(*Load("media/other.x", loader), records_);
    persist::BlockStore fewer;  // the same model without its last frame
    ASSERT_EQ(fewer.Deserialize(before), persist::LoadError::None);
    persist::BlockStore shortened;
    for (const auto& block : fewer.Blocks())
        if (block.id != 4) shortened.Put(block.id, block.bytes);
    const std::vector<uint8_t> fewerFrames = shortened.Serialize();
    hand.SetPosition(1, 1, 1);
    const std::vector<uint8_t> edited = SaveObjectRecord(*root, records_);
    // Each record differs in kind, model or frame count, so applying it must fail and leave the
    // edited state as it was.
    for (const auto* record : {&otherKind, &otherModel, &fewerFrames}) {
        EXPECT_FALSE(ApplyObjectRecord(*root, *record, records_));
        EXPECT_EQ(SaveObjectRecord(*root, records_), edited);
    }
    // Bytes that are not a record at all are refused too.
    EXPECT_FALSE(ApplyObjectRecord(*root, std::vector<uint8_t>{1, 2, 3}, records_));
}

TEST(ObjectKinds, TheTableNamesEveryKindAndNoOther) {
    EXPECT_EQ(Kinds().size(), 10u);
    EXPECT_EQ(FindKind(111), nullptr);  // "Worm" has a command but no kind
    EXPECT_EQ(FindKind(0), nullptr);
    ASSERT_NE(FindKind(102), nullptr);
    EXPECT_STREQ(FindKind(102)->menuCommand, "Plane Mirror");
    EXPECT_EQ(FindKind(102)->displayName, nullptr);
    EXPECT_STREQ(FindKind(105)->menuCommand, "Load Skined Mesh");
    EXPECT_STREQ(FindKind(106)->displayName, "Scene: not specified");
    // The `provides` mask of an entry tells which optional parts a kind supplies: 110 has no
    // settings, 104 has no track list and 103 has one.
    EXPECT_EQ(FindKind(110)->provides & kSaveSettings, 0);
    EXPECT_EQ(FindKind(104)->provides & kListTracks, 0);
    EXPECT_NE(FindKind(103)->provides & kListTracks, 0);
    // Only kinds with a registered factory can be created.
    EXPECT_NE(CreateExtension(102), nullptr);
    EXPECT_EQ(CreateExtension(113), nullptr);  // until its layer registers it
}

// A kind whose settings record is 24 bytes.
struct SizedSettings final : ObjectExtension {
    // The settings are fixed at 24 bytes; LoadSettings refuses any other size and keeps the old
    // bytes.
    std::vector<uint8_t> settings = std::vector<uint8_t>(24, 0);
    // Reporting LensFlare lets the test register this class in place of the normal factory for
    // that kind.
    ObjectKind kind() const override { return ObjectKind::LensFlare; }
    std::vector<uint8_t> SaveSettings() const override { return settings; }
    bool LoadSettings(std::span<const uint8_t> record) override {
        if (record.size() != settings.size()) return false;
        settings.assign(record.begin(), record.end());
        return true;
    }
};

TEST_F(ObjectRecordTest, SettingsOfTheWrongSizeAreRefused) {
    // Registration is global, so the normal factory is registered again at the end for the tests
    // that follow.
    RegisterKind(ObjectKind::LensFlare, [] { return std::unique_ptr<ObjectExtension>(new SizedSettings); });
    // Sizes on both sides of 24, and none at all, all leave the zeros.
    for (size_t size : {0, 10, 23, 25, 4000}) {
        SCOPED_TRACE(size);
        Frame root;
        ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(1, Header("Flare", 0, 0, 0, 104, false),
                                                     {{9, std::vector<uint8_t>(size, 0xab)}}),
                                    records_));
        ASSERT_NE(root.extension(), nullptr);
        EXPECT_EQ(static_cast<SizedSettings*>(root.extension())->settings, std::vector<uint8_t>(24, 0));
    }
    Frame root;
    ASSERT_TRUE(LoadFrameRecord(root, FrameRecord(1, Header("Flare", 0, 0, 0, 104, false),
                                                 {{9, std::vector<uint8_t>(24, 0xab)}}),
                                records_));
    EXPECT_EQ(static_cast<SizedSettings*>(root.extension())->settings, std::vector<uint8_t>(24, 0xab));
    // Cloning through the record gives the same bytes, so the accepted settings survive a save and
    // reload.
    EXPECT_EQ(SaveObjectRecord(root, records_), SaveObjectRecord(*CloneObject(root, loader_, records_), records_));
    RegisterKind(ObjectKind::LensFlare, &MakeLensFlare);
}

TEST_F(ObjectRecordTest, DamagedRecordsLoadWithoutHarm) {
    auto root = Load("media/tree.x", loader_);
    const std::vector<uint8_t> good = SaveObjectRecord(*root, records_);
    persist::BlockStore damagedFrames;
    // Frame 0 gets a record too short to read.
    damagedFrames.Put(0, std::vector<uint8_t>{1, 2, 3});
    // Twelve bytes of path with no terminating NUL.
    damagedFrames.Put(1000, std::vector<uint8_t>{'m', 'e', 'd', 'i', 'a', '/', 't', 'r', 'e', 'e', '.', 'x'});
    // Frame 2's header is 100 bytes of 0xff, short of a full header, and block 10 holds the
    // largest 32-bit integer.
    damagedFrames.Put(2, FrameRecord(1, std::vector<uint8_t>(100, 0xff), {{10, {0xff, 0xff, 0xff, 0x7f}}}));
    struct Case { const char* what; std::vector<uint8_t> bytes; bool ok; };
    const Case cases[] = {
        {"empty", {}, false},
        {"not a block store", {0xff, 0xff, 0xff, 0xff, 1, 2, 3}, false},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), false},
        {"damaged frame records, path without its NUL", damagedFrames.Serialize(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame loaded;
        EXPECT_EQ(LoadObjectRecord(loaded, c.bytes, loader_, records_).ok(), c.ok);
        // Even a failed load leaves the root with a name.
        EXPECT_EQ(loaded.frameName().empty(), false);
        loaded.UpdateCombinedMatrices({}, Matrix::Identity(), true);
        // Every row of the combined matrix must stay finite, whatever the record held.
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(IsFinite(loaded.combined().Row(r)));
    }
}

// The fuzz target's models: a file name starting with 'x' is the tree, any other is missing.
Status LoadSeedModel(Frame& root, const std::string& path) {
    // find_last_of returns npos when there is no separator, and npos + 1 wraps to 0, so the whole
    // path becomes the name.
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    if (name.empty() || name[0] != 'x') return Error{"\"" + path + "\" was not found."};
    return LoaderOf({{path, kTree}})(root, path);
}

TEST_F(ObjectRecordTest, EverySeedOfTheObjectCorpusSavesStably) {
    std::map<std::string, std::vector<uint8_t>> seeds;
    // The seeds are read from the fuzz corpus beside the test data folder.
    const auto folder = std::filesystem::path(ORV_TEST_DATA_DIR) / ".." / "fuzz" / "corpus" / "scene_object";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    // Keeps an empty or misplaced corpus folder from passing without testing anything.
    ASSERT_GE(seeds.size(), 10u);
    std::map<std::string, std::vector<uint8_t>> firstSaves;
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        RecordContext first, second;
        Frame root, again;
        (void)LoadObjectRecord(root, bytes, LoadSeedModel, first);
        // Any seed may fail to load, so the status is ignored; the test is about what gets saved.
        const std::vector<uint8_t> saved = SaveObjectRecord(root, first);
        (void)LoadObjectRecord(again, saved, LoadSeedModel, second);
        // A second round must save the same bytes: after one save the record is stable.
        EXPECT_EQ(SaveObjectRecord(again, second), saved);
        EXPECT_EQ(second.defaultWrap, first.defaultWrap);
        firstSaves[name] = saved;
    }
    // Records in the form this program writes come back byte for byte, whatever their kind.
    for (const char* name : {"unknown-kind", "kind-without-factory", "plane-mirror", "missing-model"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(seeds.count(name));
        // These four seeds are already in saved form, so the first save must reproduce them
        // exactly.
        EXPECT_EQ(firstSaves[name], seeds[name]);
    }
}

}  // namespace
}  // namespace orv::scene
