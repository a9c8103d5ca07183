// audio/project_music_loop.cpp
#include "audio/project_music_loop.h"

namespace orv::audio {

namespace {
constexpr double kRestartTime = 0.2;
}

void ProjectMusicLoop::Update(MusicPlayer& player, double time, const std::string& path) {
    if (time < kRestartTime) failed_ = false;
    if (time == 0) {
        failed_ = player.PlayMusic(path) == 0;
        startedThisPass_ = true;
    }
    // A module still playing from the previous pass stops; one just started here plays on.
    if (time < kRestartTime && !startedThisPass_ && player.MusicState() == kModulePlaying && !stopped_) {
        player.StopMusic();
        stopped_ = true;
    }
    if (time > kRestartTime) {
        startedThisPass_ = false;
        // A file that will not play is tried again in the next pass, not in every frame.
        if (!failed_ && (player.MusicState() == kMusicStopped || stopped_)) {
            failed_ = player.PlayMusic(path) == 0;
            stopped_ = false;
        }
    }
}

}  // namespace orv::audio
