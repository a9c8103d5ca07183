// scene/test/text3d_test.cpp
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "scene/text3d.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

// Each test gets a Frame carrying a new Text3D at position (1, 2, 3); text() casts the extension
// back, so it relies on the extension still being the one set here.
class Text3DTest : public ::testing::Test {
protected:
    Text3DTest() {
        owner.SetExtension(MakeText3D());
        owner.SetPosition(1, 2, 3);
    }
    Text3D& text() { return static_cast<Text3D&>(*owner.extension()); }
    void Draw() { owner.extension()->Update(drawer, DrawTime{}, 0, 1, 0); }
    // Starts from the current saved record so every other field keeps its value. It clears the
    // whole 256-byte text field before copying s, so the copy needs no terminator of its own as
    // long as s is under 256 bytes, and it replaces the 100-byte font field at 268 with "DejaVu
    // Sans".
    std::vector<uint8_t> WithText(const char* s) {
        std::vector<uint8_t> record = text().SaveSettings();
        std::memset(record.data(), 0, 256);
        std::memcpy(record.data(), s, std::strlen(s));
        std::memset(&record[268], 0, 100);
        std::memcpy(&record[268], "DejaVu Sans", 11);
        return record;
    }

    RecordingPainter painter;
    platform::ScriptedPrompter prompter;
    // Declared after painter and prompter, which it is built from, because members are constructed
    // in declaration order.
    ObjectDrawer drawer{painter, prompter};
    Frame owner;
};

TEST_F(Text3DTest, TheRecordIsItsSettingsIn376Bytes) {
    const std::vector<uint8_t> record = text().SaveSettings();
    // Layout: 256 text bytes, 4-byte numbers at 256, 260 and 264, 100 font bytes at 268, and
    // 4-byte numbers at 368 and 372, so 256 + 12 + 100 + 8 = 376.
    ASSERT_EQ(record.size(), 376u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[0]), "Your 3D Text Here");
    EXPECT_EQ(platform::LoadF32(&record[256]), 0.01f);
    EXPECT_EQ(platform::LoadF32(&record[260]), 0.5f);
    EXPECT_EQ(platform::LoadI32(&record[264]), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[268]), "Webdings");
    EXPECT_EQ(platform::LoadI32(&record[368]), 400);
    EXPECT_EQ(platform::LoadI32(&record[372]), 0);
    EXPECT_EQ(owner.frameName(), "3D Text Frame");

    // Strings end at their last byte, non-finite numbers keep their defaults, other sizes are refused.
    std::vector<uint8_t> odd(376, 'x');
    // The record is 'x' everywhere else, so neither string has a terminator inside its field.
    platform::StoreF32(&odd[256], std::numeric_limits<float>::quiet_NaN());
    platform::StoreF32(&odd[260], std::numeric_limits<float>::infinity());
    ASSERT_TRUE(text().LoadSettings(odd));
    // The text keeps 255 characters and its last byte becomes the terminator; the font keeps 99,
    // which is why saved[367] (268 + 99) is 0.
    EXPECT_EQ(std::strlen(text().settings().text.data()), 255u);
    EXPECT_EQ(std::strlen(text().settings().fontName.data()), 99u);
    EXPECT_EQ(text().settings().deviation, 0.01f);
    EXPECT_EQ(text().settings().extrusion, 0.5f);
    const std::vector<uint8_t> saved = text().SaveSettings();
    EXPECT_EQ(saved[255], 0);
    EXPECT_EQ(saved[367], 0);
    // Wrong sizes fail and leave the settings untouched, which the final comparison with saved
    // confirms.
    EXPECT_FALSE(text().LoadSettings(std::vector<uint8_t>(375)));
    EXPECT_FALSE(text().LoadSettings(std::vector<uint8_t>(377)));
    EXPECT_EQ(text().SaveSettings(), saved);
}

TEST_F(Text3DTest, TheFirstBuildPlacesTheObjectOnce) {
    ASSERT_TRUE(text().LoadSettings(WithText("Hi")));
    // A loaded object keeps its place.
    Draw();
    ASSERT_NE(owner.mesh(), nullptr);
    EXPECT_EQ(owner.mesh()->meshName, "Settings");
    EXPECT_EQ(owner.position(), Vec3(1, 2, 3));
    // The height of "Hi" in DejaVu Sans is checked loosely, within 0.003.
    EXPECT_NEAR(owner.bounds().max.y, 0.76f, 0.003f);

    // A new one turns and moves 3 units along z at its first build only.
    Frame fresh;
    fresh.SetExtension(MakeText3D());
    fresh.SetPosition(1, 2, 3);
    auto& t = static_cast<Text3D&>(*fresh.extension());
    // This is the first build of an object that was never loaded: z goes from 3 to 6 and the
    // direction becomes row 2 of a 1.57-radian yaw.
    fresh.extension()->Update(drawer, DrawTime{}, 0, 1, 0);
    EXPECT_EQ(fresh.position(), Vec3(1, 2, 6));
    const Matrix turn = RotationYawPitchRoll(1.57f, 0, 0);
    EXPECT_NEAR(glm::distance(fresh.direction(), turn.Row(2)), 0.0f, 1e-6f);
    // Loading and building again must not repeat the move, so z stays at 6.
    ASSERT_TRUE(t.LoadSettings(WithText("Again")));
    fresh.extension()->Update(drawer, DrawTime{}, 0, 1, 0);
    EXPECT_EQ(fresh.position(), Vec3(1, 2, 6));
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(Text3DTest, TextWithoutOutlinesShowsNothingAndSaysSoOnce) {
    ASSERT_TRUE(text().LoadSettings(WithText("")));
    // Three draws of text with no outlines leave exactly one message, so the report is not
    // repeated on each draw.
    for (int i = 0; i < 3; ++i) Draw();
    EXPECT_EQ(owner.mesh(), nullptr);
    ASSERT_EQ(prompter.Log().size(), 1u);
    EXPECT_NE(prompter.Log()[0].find("errfdsfds"), std::string::npos);
    // Settings that build bring the mesh back.
    ASSERT_TRUE(text().LoadSettings(WithText("A")));
    // Valid settings build a mesh again without adding a second message.
    Draw();
    EXPECT_NE(owner.mesh(), nullptr);
    EXPECT_EQ(prompter.Log().size(), 1u);
}

}  // namespace
}  // namespace orv::scene
