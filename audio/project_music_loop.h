// audio/project_music_loop.h
#pragma once

#include <string>

#include "audio/music_player.h"

namespace orv::audio {

// Keeps a running project's music going, once per frame: starts it when the project's playback
// time is 0; when a pass begins without passing through 0, stops a module still playing (time
// below 0.2 s); after 0.2 s starts the music again when it was stopped so or a module ended by
// itself. MP3, ASF and WAV loop by
// themselves; MIDI plays once.
class ProjectMusicLoop {
public:
    // `time` is the project's playback time in seconds; `path` the music file to play.
    void Update(MusicPlayer& player, double time, const std::string& path);

private:
    bool stopped_ = false;  // stopped in this pass, to be started again after 0.2 s
    bool startedThisPass_ = false;  // started at time 0 in this pass
    bool failed_ = false;   // would not play in this pass: not tried again until the next one
};

}  // namespace orv::audio
