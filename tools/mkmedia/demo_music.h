// tools/mkmedia/demo_music.h
#pragma once

#include <cstdint>
#include <vector>

namespace orv::mkmedia {

// Length of the demo song: 167 rows of 0.12 s (two full patterns and 39 rows of a third).
inline constexpr double kDemoSongSeconds = 167 * 0.12;

// The demo's music: a four-channel ProTracker module ("M.K.") of about 20 s in A minor, a lead
// and a bass on looped single-cycle samples over a noise hi-hat, on the chords Am F C G, two bars
// each. The last pattern breaks off at row 38, which ends the song.
std::vector<uint8_t> DemoSong();

}  // namespace orv::mkmedia
