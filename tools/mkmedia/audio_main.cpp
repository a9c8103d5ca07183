// tools/mkmedia/audio_main.cpp
// mkaudio: writes stand-in music of every kind the player reads, for people checking the
// players by ear ('orvtool play') and for seeding the fuzz corpus.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/testing/audio_media.h"

namespace {

constexpr const char* kUsage =
    "usage: mkaudio --out FOLDER [--seconds S] [--rows N]\n"
    "\n"
    "Writes into FOLDER (which must exist): tone.wav (440 Hz), tone.mp3 (554 Hz), tone.asf (660 Hz,\n"
    "with a small video stream), each S seconds long (default 1); song.mid (A440 held for S\n"
    "seconds); song.mod, song.xm and song.s3m, each N rows of 0.12 s (default 8, at most 64).\n";

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    double seconds = 1.0;
    int rows = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the very last argument has no value, so it falls through to the
        // unexpected-argument error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--seconds" && hasValue) {
            // atof and atoi return 0 for text that is not a number, and the range check below
            // rejects 0 for both options.
            seconds = std::atof(argv[++i]);
        } else if (arg == "--rows" && hasValue) {
            rows = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "mkaudio: unexpected argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // The seconds test is written as a negated range so that a NaN value also fails. Usage errors
    // exit with 2, a failed write with 1.
    if (out.empty() || !(seconds > 0 && seconds <= 600) || rows < 1 || rows > 64) {
        std::fprintf(stderr, "mkaudio: need --out, 0 < S <= 600 and 1 <= N <= 64\n%s", kUsage);
        return 2;
    }
    // On failure the result carries an error whose message is printed below.
    const auto set = orv::testing::WriteMediaSet(out, seconds, rows);
    if (!set) {
        std::fprintf(stderr, "mkaudio: %s\n", set.error().message.c_str());
        return 1;
    }
    return 0;
}
