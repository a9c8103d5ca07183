// audio/test/project_music_loop_test.cpp
#include "audio/project_music_loop.h"
#include "audio/test/music_test_support.h"
#include "platform/file_io.h"

namespace orv::audio {
namespace {

namespace media = orv::testing;

class ProjectMusicLoopTest : public MusicFixture {
protected:
    // Runs the project for `seconds` from playback time `from`, one frame at a time.
    std::vector<float> Run(const std::string& path, double from, double seconds) {
        time_ = from;
        return Pull(seconds, [&] {
            player_.Update();
            loop_.Update(player_, time_, path);
            time_ += 1.0 / 60;
        });
    }
    ProjectMusicLoop loop_;
    double time_ = 0;
};

TEST_F(ProjectMusicLoopTest, AModuleThatEndsRestartsWithinATickAndAFrame) {
    const auto left = media::Channel(Run(Path(set_->mod), 0, 3.0), 0);
    // Silent stretches: the one at the start (the music starts with the first frame) and the ones
    // between the end of the module and its restart.
    size_t longestGap = 0, run = 0, restarts = 0;
    bool sounding = false;
    for (float v : left) {
        if (std::fabs(v) >= 0.01f) {
            if (!sounding && run > 0) ++restarts;
            sounding = true;
            run = 0;
        } else {
            ++run;
            if (run > 64) sounding = false;
            longestGap = std::max(longestGap, run);
        }
    }
    EXPECT_LE(double(longestGap) / 44100, MusicPlayer::kModuleTick + 1.0 / 60) << longestGap;
    EXPECT_GE(restarts, 2u);
    EXPECT_GT(media::Rms(std::span(left).subspan(735, 735)), 0.05);  // plays from the frame after time 0
}

TEST_F(ProjectMusicLoopTest, ANewPassRestartsAModuleButLeavesLoopingMusicAlone) {
    Run(Path(set_->xm), 0, 0.5);
    ASSERT_EQ(player_.MusicState(), kModulePlaying);
    // The project wraps around without hitting 0 exactly: the module stops, then starts again
    // after 0.2 s.
    Run(Path(set_->xm), 0.01, 0.1);
    EXPECT_EQ(player_.MusicState(), kMusicStopped);
    Run(Path(set_->xm), 0.21, 0.05);
    EXPECT_EQ(player_.MusicState(), kModulePlaying);

    Run(Path(set_->wav), 0, 1.5);
    EXPECT_EQ(player_.MusicState(), kOtherMusicPlaying);
    const auto left = media::Channel(Run(Path(set_->wav), 0.5, 1.0), 0);
    EXPECT_LT(media::LongestQuietRun(left), 44100u / 50);
}

TEST_F(ProjectMusicLoopTest, MusicThatWillNotPlayIsTriedOncePerPass) {
    const auto path = dir_->path() / "broken.mod";
    ASSERT_TRUE(platform::WriteWholeFile(path, std::vector<uint8_t>(500, 1)));
    Run(Path(path), 0, 2.0);
    EXPECT_EQ(prompter_.Log().size(), 2u);  // at time 0 and after 0.2 s
    Run(Path(path), 0.0, 0.5);
    EXPECT_EQ(prompter_.Log().size(), 4u);
    EXPECT_EQ(player_.MusicState(), kMusicStopped);
}

}  // namespace
}  // namespace orv::audio
