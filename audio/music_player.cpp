// audio/music_player.cpp
#include "audio/music_player.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/audio_out/module_decoder.h"
#include "platform/file_io.h"

namespace orv::audio {
namespace {

using audio_out::Decoder;

// MIDI files and modules are read whole; nothing real comes near this.
constexpr int64_t kMaxWholeFile = 256 << 20;

enum class Kind : uint8_t { Midi, Wav, Stream, Module };

// The extension of the bare file name (after the last '/' or '\'), lower case, with its dot.
std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

Kind KindOf(const std::string& path) {
    const std::string ext = Extension(path);
    if (ext == ".mid") return Kind::Midi;
    if (ext == ".wav") return Kind::Wav;
    if (ext == ".mp3" || ext == ".asf") return Kind::Stream;
    return Kind::Module;
}

Result<std::vector<uint8_t>> ReadBounded(const std::string& path) {
    if (platform::FileSize(path) > kMaxWholeFile) return Error{"'" + path + "': the file is too large"};
    return platform::ReadWholeFile(path);
}

}  // namespace

MusicPlayer::Clock MusicPlayer::SteadyClock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

MusicPlayer::MusicPlayer(audio_out::Mixer& mixer, platform::Prompter& prompter, Clock clock,
                         std::vector<std::filesystem::path> soundFonts)
    : mixer_(mixer), prompter_(prompter), clock_(std::move(clock)), soundFonts_(std::move(soundFonts)) {}

MusicPlayer::~MusicPlayer() { StopMusic(); }

int MusicPlayer::Fail(std::string message) {
    lastError_ = std::move(message);
    return 0;
}

void MusicPlayer::Report(std::string_view text) {
    prompter_.ShowMessage("Message", text, platform::MessageIcon::Error, platform::MessageButtons::Ok);
}

int MusicPlayer::PlayMusic(const std::string& path) {
    if (!platform::FileExists(path)) return Fail("'" + path + "': no such file");
    if (path.size() < 2) return Fail("'" + path + "': no such file");
    // The new music is opened first: when it cannot play, the current music plays on.
    const Kind kind = KindOf(path);
    std::unique_ptr<Decoder> decoder;
    if (kind == Kind::Midi) {
        const auto soundFont = audio_out::FindSoundFont(soundFonts_);
        if (!soundFont) {
            const std::string text = "Can't play '" + path +
                                     "': no General MIDI sound font is installed (the package "
                                     "timgm6mb-soundfont provides one)";
            Report(text);
            return Fail(text);
        }
        auto bytes = ReadBounded(path);
        if (!bytes) return Fail(bytes.error().message);
        auto midi = audio_out::MidiDecoder::Open(*bytes, *soundFont, path);
        if (!midi) return Fail(midi.error().message);
        decoder = std::move(*midi);
    } else if (kind == Kind::Module) {
        auto bytes = ReadBounded(path);
        auto module = bytes ? audio_out::ModuleDecoder::Open(*bytes, path)
                            : Result<std::unique_ptr<audio_out::ModuleDecoder>>(bytes.error());
        if (!module) {
            Report("invalid mUsic moDule");
            return Fail(module.error().message);
        }
        decoder = std::move(*module);
    } else {
        auto stream = audio_out::FfmpegDecoder::OpenFile(path);
        if (!stream) return Fail(stream.error().message);
        decoder = std::move(*stream);
    }

    StopMusic();
    lastError_.clear();
    // MP3, ASF and WAV loop at the true end of their stream; MIDI and modules play once.
    music_ = mixer_.Play(std::move(decoder), kind == Kind::Wav || kind == Kind::Stream);
    musicIsModule_ = kind == Kind::Module;
    if (musicIsModule_) {
        // The first tick runs at once, so a module counts as playing from its first frame.
        nextTick_ = clock_();
        ModuleTick();
    } else {
        state_ = kOtherMusicPlaying;
    }
    return 1;
}

void MusicPlayer::StopMusic() {
    // Whatever state it reached (playing, ended by itself, or not yet ticked), the music is freed.
    mixer_.Stop(music_);
    music_ = 0;
    musicIsModule_ = false;
    StopSounds();
    state_ = kMusicStopped;
}

bool MusicPlayer::PlaySound(const std::string& path) {
    auto decoder = audio_out::FfmpegDecoder::OpenFile(path);
    if (!decoder) {
        lastError_ = decoder.error().message;
        return false;
    }
    StopSounds();
    sound_ = mixer_.Play(std::move(*decoder), false);
    return true;
}

void MusicPlayer::StopSounds() {
    mixer_.Stop(sound_);
    sound_ = 0;
}

void MusicPlayer::ModuleTick() {
    const double now = clock_();
    if (now < nextTick_) return;
    nextTick_ += kModuleTick;
    if (nextTick_ <= now) nextTick_ = now + kModuleTick;
    if (mixer_.IsPlaying(music_)) {
        state_ = kModulePlaying;
        return;
    }
    // The module ended by itself: it is freed and the tick stops.
    mixer_.Stop(music_);
    music_ = 0;
    musicIsModule_ = false;
    state_ = kMusicStopped;
}

void MusicPlayer::Update() {
    if (musicIsModule_) {
        ModuleTick();
    } else if (music_ != 0 && !mixer_.IsPlaying(music_)) {
        // MIDI that played to its end: the synthesizer is released, the state stays until stopped.
        mixer_.Stop(music_);
        music_ = 0;
    }
    if (sound_ != 0 && !mixer_.IsPlaying(sound_)) StopSounds();
}

}  // namespace orv::audio
