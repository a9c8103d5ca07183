// tools/orvtool/play_command.cpp
// orvtool play: plays a music file through the same mixer and sound output as the editor.
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "audio/music_player.h"
#include "platform/audio_out/audio_output.h"
#include "platform/prompter.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"

namespace orv::tool {
namespace {

constexpr const char* kUsage =
    "usage: orvtool play FILE [--seconds N] [--volume L,R]\n"
    "\n"
    "Plays a music file as a project or a saver would: MIDI (.mid) once, WAV, MP3 and ASF (.wav,\n"
    "\x2e" "mp3, .asf) looped, and any other file as a tracker module (MOD, XM, S3M, ...) once.\n"
    "\n"
    "  --seconds N   stop after N seconds (default: when the music ends; looped music plays until\n"
    "                interrupted)\n"
    "  --volume L,R  output volume of the left and right channel, 0 to 65535 each (default\n"
    "                65535,65535)\n"
    "\n"
    "Without a sound device the music plays silently. SDL_AUDIODRIVER=disk with\n"
    "SDL_DISKAUDIOFILE=PATH writes the output to PATH as raw 16-bit stereo at 44100 Hz.\n";

// Set by the SIGINT and SIGTERM handlers and polled by the play loop; a volatile sig_atomic_t is
// the type a signal handler may write portably.
volatile std::sig_atomic_t interrupted = 0;

int UsageError(const std::string& message) { return tool::UsageError("play", message, kUsage); }

// Accepts only a whole decimal number from 0 to 65535 with nothing after it. from_chars reads no
// minus sign into an unsigned value, so "-1", "" and "12x" fail, and "70000" fails the range
// check.
bool ParseChannel(std::string_view text, uint32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value <= 65535;
}

}  // namespace

int RunPlay(std::span<const std::string_view> args) {
    std::string file;
    // A negative value means no time limit, so the loop then ends when the music does.
    double seconds = -1;
    // Left channel in the low 16 bits and right in the high 16 bits, so the default is
    // 65535,65535.
    uint32_t volume = 0xFFFFFFFFu;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "--seconds") {
            if (++i == args.size()) return UsageError("--seconds needs a number");
            const std::string text(args[i]);
            char* end = nullptr;
            seconds = std::strtod(text.c_str(), &end);
            // Rejects trailing text ("5s"), zero, negatives, anything over a day, and NaN, for
            // which !(seconds > 0) is true.
            if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400)
                return UsageError("--seconds needs a positive number of seconds, not '" + text + "'");
        } else if (arg == "--volume") {
            if (++i == args.size()) return UsageError("--volume needs L,R");
            const std::string_view text = args[i];
            const size_t comma = text.find(',');
            uint32_t left = 0, right = 0;
            if (comma == std::string_view::npos || !ParseChannel(text.substr(0, comma), left) ||
                !ParseChannel(text.substr(comma + 1), right))
                return UsageError("--volume needs two numbers from 0 to 65535 as L,R, not '" + std::string(text) + "'");
            // Example: 100,200 gives 100 | 200 << 16 = 13107300, which is 0x00C80064.
            volume = left | right << 16;
        } else if (auto problem = TakeFile(arg, file)) {
            return UsageError(*problem);
        }
    }
    if (file.empty()) return UsageError("no file given");

    audio_out::Mixer mixer;
    mixer.SetVolume(volume);
    platform::LogPrompter prompter(std::cerr);
    audio::MusicPlayer player(mixer, prompter);
    // PlayMusic returns 0 when the file cannot be started, and LastError then holds the reason.
    if (player.PlayMusic(file) == 0) {
        std::fprintf(stderr, "orvtool: %s\n", player.LastError().c_str());
        return 1;
    }
    auto output = audio_out::AudioOutput::Open(mixer);
    if (!output) {
        std::fprintf(stderr, "orvtool: %s\n", output.error().message.c_str());
        return 1;
    }
    // A non-empty fallback reason means no device was opened, and playback goes on silently.
    if (!(*output)->FallbackReason().empty())
        std::fprintf(stderr, "orvtool: no sound device (%s); playing silently\n", (*output)->FallbackReason().c_str());

    // Captureless lambdas convert to the plain function pointers std::signal takes. They only set
    // the flag.
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });
    const auto start = std::chrono::steady_clock::now();
    // Polls every 5 ms. Update advances the player. The loop stops on Ctrl-C or SIGTERM, on the
    // time limit when one was given, and otherwise when the music has stopped.
    while (!interrupted) {
        player.Update();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0 ? elapsed >= seconds : player.MusicState() == audio::kMusicStopped) break;
        // Without a time limit, kOtherMusicPlaying never meets the kMusicStopped test above, so an
        // empty mixer is also taken as the end of the music.
        if (seconds < 0 && player.MusicState() == audio::kOtherMusicPlaying && mixer.VoiceCount() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stops the music and releases the sound output before the default signal handling is
    // restored.
    player.StopMusic();
    output->reset();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return 0;
}

}  // namespace orv::tool
