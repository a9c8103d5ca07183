// audio/music_player.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_out/midi_decoder.h"
#include "platform/audio_out/mixer.h"
#include "platform/prompter.h"

namespace orv::audio {

// What MusicState() reports.
enum : int {
    kMusicStopped = 0,       // nothing playing, or a module ended by itself
    kModulePlaying = 1,      // a tracker module plays (checked at its start and by each tick)
    kOtherMusicPlaying = 2,  // MIDI, WAV, MP3 or ASF music was started
};

// Plays the one music file and the sound effects through a Mixer. The back end is chosen by the
// extension of the bare file name, ignoring case: ".mid" renders MIDI once, ".wav", ".mp3" and
// ".asf" loop without end, anything else is a tracker module played once. All calls come from one
// thread; Update() stands in for the timers and must run regularly (every frame).
class MusicPlayer {
public:
    // Seconds on a monotonic clock; tests pass their own.
    using Clock = std::function<double()>;
    static Clock SteadyClock();

    // Interval of the module update tick, in seconds.
    static constexpr double kModuleTick = 0.1;

    // Messages for the user go to `prompter` as message boxes: the editor shows them, a running
    // saver and orvtool log them (platform::LogPrompter). The sound font for MIDI is the first of
    // `soundFonts` that exists.
    MusicPlayer(audio_out::Mixer& mixer, platform::Prompter& prompter, Clock clock = SteadyClock(),
                std::vector<std::filesystem::path> soundFonts = audio_out::DefaultSoundFonts());
    ~MusicPlayer();

    // Starts `path` in place of the current music and returns 1; returns 0 and leaves the current
    // music playing when the file is missing or cannot be played. LastError() says why.
    int PlayMusic(const std::string& path);

    // Stops the music and every sound effect; MusicState() becomes 0.
    void StopMusic();

    int MusicState() const { return state_; }

    // Plays a sound file (WAV, MP3 or ASF) once over the music, in place of the previous sound
    // effect. False, with LastError() set, when it cannot be played.
    bool PlaySound(const std::string& path);
    void StopSounds();

    // Output volume: first (left) channel in the low 16 bits, second (right) in the high 16 bits.
    void SetVolume(uint32_t volume) { mixer_.SetVolume(volume); }
    uint32_t Volume() const { return mixer_.Volume(); }

    // Runs the module update tick when it is due and frees voices that ended by themselves.
    void Update();

    // Why the last PlayMusic or PlaySound failed, naming the file.
    const std::string& LastError() const { return lastError_; }

    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

private:
    void ModuleTick();
    int Fail(std::string message);
    // Shows `text` in an error box.
    void Report(std::string_view text);

    audio_out::Mixer& mixer_;
    platform::Prompter& prompter_;
    Clock clock_;
    std::vector<std::filesystem::path> soundFonts_;
    audio_out::Mixer::VoiceId music_ = 0;
    audio_out::Mixer::VoiceId sound_ = 0;
    bool musicIsModule_ = false;
    double nextTick_ = 0;
    int state_ = kMusicStopped;
    std::string lastError_;
};

}  // namespace orv::audio
