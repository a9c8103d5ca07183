// fuzz/music_fuzz.cpp
// Opens arbitrary bytes with every music decoder (MP3/ASF/WAV, tracker modules, MIDI) and plays
// a little of whatever opens, going back to the start once.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/audio_out/midi_decoder.h"
#include "platform/audio_out/module_decoder.h"

using namespace orv::audio_out;

namespace {

// About 0.1 s, in two reads with a rewind between them.
void Exercise(Decoder& decoder) {
    std::vector<float> buffer(2048 * kChannels);
    for (int i = 0; i < 2; ++i)
        if (decoder.Read(buffer) < 2048) break;
    decoder.Rewind();
    decoder.Read(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto stream = FfmpegDecoder::OpenMemory(bytes, "fuzz")) Exercise(**stream);
    if (auto module = ModuleDecoder::Open(bytes, "fuzz")) Exercise(**module);
    static const std::optional<std::filesystem::path> soundFont = FindSoundFont(DefaultSoundFonts());
    if (soundFont)
        if (auto midi = MidiDecoder::Open(bytes, *soundFont, "fuzz")) Exercise(**midi);
    return 0;
}
