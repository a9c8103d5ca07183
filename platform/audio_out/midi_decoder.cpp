// platform/audio_out/midi_decoder.cpp
#include "platform/audio_out/midi_decoder.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include <fluidsynth.h>

namespace orv::audio_out {
namespace {

// Frames rendered between two looks at whether the song has ended.
constexpr size_t kChunkFrames = 512;
// fluidsynth's own gain (0.2) leaves General MIDI songs much quieter than other music.
constexpr double kGain = 0.6;

// Removes fluidsynth's log handler for every level, once per process.
void QuietFluidsynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// Reads four bytes from `at`, most significant first; callers make sure at + 4 fits in `b`.
uint32_t BigEndian32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A standard MIDI file starts with an "MThd" chunk of at least six bytes and holds at least
// one "MTrk" chunk that fits in the bytes present.
bool LooksLikeMidi(std::span<const uint8_t> b) {
    // 14 is the 8-byte chunk head plus the 6-byte minimal header body.
    if (b.size() < 14 || !std::equal(b.begin(), b.begin() + 4, "MThd")) return false;
    const uint32_t headerSize = BigEndian32(b, 4);
    // The subtraction cannot wrap because the size is at least 14 here.
    if (headerSize < 6 || headerSize > b.size() - 8) return false;
    // Walks chunks of an 8-byte head (four-byte id, four-byte length) plus body; `at` never passes
    // the end because each length is checked to fit. Example: 30 bytes with headerSize 6 reach at
    // 14, where a track of length 8 fits exactly.
    for (size_t at = 8 + size_t(headerSize); b.size() - at >= 8;) {
        const uint32_t size = BigEndian32(b, at + 4);
        // A chunk running past the end rejects the whole file.
        if (size > b.size() - at - 8) return false;
        if (std::equal(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at) + 4, "MTrk"))
            return true;
        // A chunk other than "MTrk" is skipped by its length.
        at += 8 + size_t(size);
    }
    return false;
}

}  // namespace

std::vector<std::filesystem::path> DefaultSoundFonts() {
    return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
            "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2",
            "/usr/share/soundfonts/FluidR3_GM.sf2"};
}

// The error_code overload makes a missing or unreadable path count as absent instead of throwing;
// directories are skipped too.
std::optional<std::filesystem::path> FindSoundFont(std::span<const std::filesystem::path> candidates) {
    for (const auto& path : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return std::nullopt;
}

struct MidiDecoder::State {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    // Sticky: once set, Read returns 0 on every later call, as Decoder requires.
    bool ended = false;

    // The player is stopped and deleted before the synth it drives, and the synth before its
    // settings.
    ~State() {
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

MidiDecoder::MidiDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
MidiDecoder::~MidiDecoder() = default;

Result<std::unique_ptr<MidiDecoder>> MidiDecoder::Open(std::span<const uint8_t> bytes,
                                                      const std::filesystem::path& soundFont,
                                                      const std::string& name) {
    // The cheap header check runs before any synthesizer is built.
    if (!LooksLikeMidi(bytes)) return Error{"'" + name + "': not a standard MIDI file"};
    QuietFluidsynth();
    auto s = std::make_unique<State>();
    s->settings = new_fluid_settings();
    if (!s->settings) return Error{"'" + name + "': cannot start the MIDI synthesizer"};
    fluid_settings_setnum(s->settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(s->settings, "synth.gain", kGain);
    // All samples are loaded here, so the audio thread never waits for the disk.
    fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 0);
    // The song advances with the rendered samples, not with the wall clock.
    fluid_settings_setstr(s->settings, "player.timing-source", "sample");
    s->synth = new_fluid_synth(s->settings);
    if (!s->synth) return Error{"'" + name + "': cannot start the MIDI synthesizer"};
    if (fluid_synth_sfload(s->synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return Error{"'" + name + "': cannot load the sound font '" + soundFont.string() + "'"};
    s->player = new_fluid_player(s->synth);
    if (!s->player || fluid_player_add_mem(s->player, bytes.data(), bytes.size()) != FLUID_OK ||
        fluid_player_play(s->player) != FLUID_OK)
        return Error{"'" + name + "': cannot play the MIDI file"};
    return std::unique_ptr<MidiDecoder>(new MidiDecoder(std::move(s)));
}

// Renders in chunks of up to kChunkFrames, checking between chunks whether the player has
// finished. Example: 2048 floats means 1024 frames, two chunks of 512.
size_t MidiDecoder::Read(std::span<float> out) {
    State& s = *s_;
    const size_t frames = out.size() / kChannels;
    size_t done = 0;
    while (!s.ended && done < frames) {
        if (fluid_player_get_status(s.player) == FLUID_PLAYER_DONE) {
            s.ended = true;
            break;
        }
        const int n = int(std::min(kChunkFrames, frames - done));
        float* at = out.data() + done * kChannels;
        // Left goes to offset 0 and right to offset 1, each with stride 2, so fluidsynth writes
        // interleaved stereo straight into `out`; a failed render ends the song.
        if (fluid_synth_write_float(s.synth, n, at, 0, 2, at, 1, 2) != FLUID_OK) {
            s.ended = true;
            break;
        }
        done += size_t(n);
    }
    return done;
}

}  // namespace orv::audio_out
