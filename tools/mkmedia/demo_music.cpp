// tools/mkmedia/demo_music.cpp
#include "tools/mkmedia/demo_music.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace orv::mkmedia {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRows = 64, kPatterns = 3, kLastRow = 38;

// Amiga periods of C-1 .. B-3 (ProTracker's three octaves).
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

struct Sample {
    std::string_view name;
    std::vector<int8_t> data;  // even length
    uint8_t volume;
    bool looped;
};

void Text(Bytes& b, std::string_view s, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

void Be16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v & 0xFF)}); }

std::vector<Sample> Samples() {
    constexpr int kCycle = 32;
    std::vector<int8_t> lead(kCycle), bass(kCycle), hat(1200);
    for (int i = 0; i < kCycle; ++i) {
        const double a = 2 * std::numbers::pi * i / kCycle;
        lead[size_t(i)] = int8_t(std::lround(70 * std::sin(a) + 30 * std::sin(2 * a)));
        bass[size_t(i)] = int8_t(i < kCycle / 2 ? -100 + 12 * i : 100 - 12 * (i - kCycle / 2));  // a triangle
    }
    uint32_t noise = 12345;
    for (size_t i = 0; i < hat.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const double decay = std::exp(-double(i) / 180.0);
        hat[i] = int8_t(std::lround(double(int((noise >> 16) & 0xFF) - 128) * decay));
    }
    return {{"lead", lead, 40, true}, {"bass", bass, 52, true}, {"hat", hat, 28, false}};
}

// One note cell: sample number (1-based, 0 none), period index into kPeriods (-1 none), effect.
void Cell(Bytes& b, int sample, int note, int effect = 0, int parameter = 0) {
    const uint16_t period = note >= 0 ? kPeriods[size_t(note)] : 0;
    b.push_back(uint8_t((sample & 0xF0) | (period >> 8)));
    b.push_back(uint8_t(period & 0xFF));
    b.push_back(uint8_t(((sample & 0x0F) << 4) | effect));
    b.push_back(uint8_t(parameter));
}

}  // namespace

std::vector<uint8_t> DemoSong() {
    const std::vector<Sample> samples = Samples();
    Bytes b;
    Text(b, "orvane demo", 20);
    for (size_t i = 0; i < 31; ++i) {
        const Sample* s = i < samples.size() ? &samples[i] : nullptr;
        const uint32_t words = s ? uint32_t(s->data.size() / 2) : 0;
        Text(b, s ? s->name : "", 22);
        Be16(b, words);
        b.push_back(0);  // finetune
        b.push_back(s ? s->volume : 0);
        Be16(b, 0);                           // loop start
        Be16(b, s && s->looped ? words : 1);  // loop length; 1 word: no loop
    }
    b.push_back(kPatterns);  // song length
    b.push_back(127);
    Bytes orders(128, 0);
    for (int i = 0; i < kPatterns; ++i) orders[size_t(i)] = uint8_t(i);
    b.insert(b.end(), orders.begin(), orders.end());
    b.insert(b.end(), {'M', '.', 'K', '.'});

    // Chords as period indices of their root in the lowest octave: A, F, C, G (two bars each);
    // the lead walks the triad (root, third, fifth) upwards.
    constexpr std::array<int, 4> kRoots = {9, 5, 0, 7};
    constexpr std::array<std::array<int, 3>, 4> kTriads = {{{9, 12, 16}, {5, 9, 12}, {0, 4, 7}, {7, 11, 14}}};
    constexpr std::array<int, 8> kWalk = {0, 1, 2, 1, 2, 0, 1, 2};
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
        for (int row = 0; row < kRows; ++row) {
            const int chord = (row / 16) % 4;
            // Lead: from the second pattern on, a triad note every two rows, an octave up in the
            // second half of each chord.
            if (pattern > 0 && row % 2 == 0) {
                const int octave = (row % 16) < 8 ? 12 : 24;
                Cell(b, 1, std::min(35, kTriads[chord][kWalk[(row / 2) % 8]] + octave));
            } else {
                Cell(b, 0, -1);
            }
            // Bass: the chord's root on every fourth row.
            if (row % 4 == 0) Cell(b, 2, kRoots[chord] + (row % 8 == 0 ? 0 : 12));
            else Cell(b, 0, -1);
            // Hi-hat on the off-beats.
            if (row % 4 == 2) Cell(b, 3, 24);
            else Cell(b, 0, -1);
            // The song ends at the break on the last pattern's last row.
            if (pattern == kPatterns - 1 && row == kLastRow) Cell(b, 0, -1, 0xD, 0);
            else Cell(b, 0, -1);
        }
    }
    for (const Sample& s : samples)
        for (int8_t v : s.data) b.push_back(uint8_t(v));
    return b;
}

}  // namespace orv::mkmedia
