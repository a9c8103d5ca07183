// platform/testing/audio_media.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/result.h"

// Stand-in music made from scratch: pure tones in the formats the players read, a short MIDI
// song and tracker modules, for tests, benchmarks and fuzz seeds.
namespace orv::testing {

// A 16-bit PCM WAV of a sine tone at `hz`, both channels alike, at `rate` frames per second.
std::vector<uint8_t> ToneWav(double hz, double seconds, int rate = 44100, double amplitude = 0.5);

enum class ToneContainer : uint8_t { Mp3, Asf };

// Encodes a stereo sine tone with libavcodec (MP3 through LAME, ASF with WMA version 2) into
// `path`. The length is rounded to whole codec frames. An ASF file can carry a small video stream
// beside the sound.
Status WriteEncodedTone(const std::filesystem::path& path, ToneContainer container, double hz,
                        double seconds, bool withVideo = false);

// A format-0 standard MIDI file holding one note (69 is A440) held for `seconds`.
std::vector<uint8_t> Midi(int note, double seconds);

// Tracker modules with one looped sine sample sounding from the first row until the song ends
// after `rows` rows (at most 64) of 0.12 s each.
std::vector<uint8_t> Mod(int rows);
std::vector<uint8_t> Xm(int rows);
std::vector<uint8_t> S3m(int rows);

// Frequencies of the tone files of a MediaSet.
constexpr double kWavHz = 440, kMp3Hz = 554, kAsfHz = 660;

// One file of every kind the music player reads, in one folder: "tone.wav", "tone.mp3" and
// "tone.asf" (with a video stream) of `seconds` each, "song.mid" (a held A440 of `seconds`) and
// "song.mod", "song.xm", "song.s3m" of `moduleRows` rows.
struct MediaSet {
    std::filesystem::path wav, mp3, asf, mid, mod, xm, s3m;
};
Result<MediaSet> WriteMediaSet(const std::filesystem::path& folder, double seconds = 1.0,
                               int moduleRows = 8);

}  // namespace orv::testing
