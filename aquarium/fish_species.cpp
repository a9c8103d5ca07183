// aquarium/fish_species.cpp
#include "aquarium/fish_species.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orv::aquarium {
namespace {

// Element 0 and element 43 are empty, element 1 is the random pseudo-species with body type 0 and
// no files, and 2..42 are real species. Several species share one mesh and differ only by texture
// (8..10 all use triggerfish.X), and one mesh name appears as both "butterfly.x" and
// "butterfly.X".
constexpr std::array<FishSpecies, 44> kTable{{
    {},
    {"Random Selected Fish", "", 0, "", ""},
    {"Tricolor Fairy Wrasse", "", 8, "wrasse.X", "wrasse_Tricolor_Fairy.dds"},
    {"6 Line Wrasse", "", 8, "wrasse.X", "wrasse_6line.dds"},
    {"Percula Clownfish", "", 6, "percula.X", "percula.dds"},
    {"Mandarin Fish", "", 5, "mandarin.X", "mandarin.dds"},
    {"Ocellated Dragonet", "", 5, "dragonet.X", "dragonet.dds"},
    {"Lionfish", "", 4, "lionfish.X", "lionfish.dds"},
    {"Blackbar Triggerfish", "", 2, "triggerfish.X", "Triggerfish1.dds"},
    {"Clown Triggerfish", "", 2, "triggerfish.X", "Triggerfish2.dds"},
    {"Clown Triggerfish 2", "", 2, "triggerfish.X", "Triggerfish3.dds"},
    {"Flame Angelfish", "", 1, "butterfly.x", "_flame.dds"},
    {"Regal Angelfish", "", 1, "butterfly.x", "pydia5.dds"},
    {"Semicircle Angelfish", "", 1, "butterfly.X", "posem.dds"},
    {"Emperor Angelfish", "", 1, "butterfly.X", "poimp2.dds"},
    {"Pydia Angelfish", "", 1, "butterfly.X", "pydia.dds"},
    {"Purple Tang", "", 7, "tang.X", "tang_purple.dds"},
    {"Guttata Tang", "", 7, "tang.X", "tang_guttata.dds"},
    {"Sailfin Tang", "", 7, "tang.X", "tang_safilin2.dds"},
    {"Sailfin Tang 2", "", 7, "tang.X", "safilin3.dds"},
    {"Powder Blue Tang", "", 7, "tang.X", "tang_powder.dds"},
    {"Regal Tang", "", 7, "tang.X", "tang_hipo.dds"},
    {"Sohal Tang", "", 7, "tang.X", "tang_sohal.dds"},
    {"Copperband Butterfly Fish", "", 3, "Copperband.X", "_Copperband.dds"},
    {"Saddle Butterfly Fish", "", 3, "butterfly3.X", "sadle back.dds"},
    {"Blue Band Butterfly Fish", "", 3, "butterfly3.X", "blue band.dds"},
    {"Raccoon Butterfly Fish", "", 3, "butterfly3.X", "Raccoon.dds"},
    {"Blackback Butterfly Fish", "", 3, "butterfly2.X", "_Blackback.dds"},
    {"Peppered Butterfly Fish", "", 3, "butterfly2.X", "_Peppered.dds"},
    {"Pearlscale Butterfly Fish", "", 3, "butterfly2.X", "_Pearlscale.dds"},
    {"Threadfin Butterfly Fish", "", 3, "butterfly2.X", "_Threadfin.dds"},
    {"Eritrean Butterfly Fish", "", 3, "butterfly2.X", "_Eritrean.dds"},
    {"Bluecheek Butterfly Fish", "", 3, "butterfly2.X", "_Bluecheek.dds"},
    {"Spot-tail Butterfly Fish", "", 3, "butterfly2.X", "_Spot-tail.dds"},
    {"Vagabond Butterfly Fish", "", 3, "butterfly2.X", "_Vagabond.dds"},
    {"White-face Butterfly Fish", "", 3, "butterfly2.X", "_White-face.dds"},
    {"Yellow-dotted Butterfly Fish", "", 3, "butterfly2.X", "_Yellow-dotted.dds"},
    {"Chevron Butterfly Fish", "", 3, "butterfly3.X", "2_Chevron.dds"},
    {"Mailed Butterfly Fish", "", 3, "butterfly3.X", "2_Mailed.dds"},
    {"Spotband Butterfly Fish", "", 3, "butterfly3.X", "2_Spotband.dds"},
    {"Hooded Butterfly Fish", "", 3, "butterfly3.X", "2_Hooded.dds"},
    {"Melon Butterfly Fish", "", 3, "butterfly3.X", "2_melon.dds"},
    {"Blacktail Butterfly Fish", "", 3, "butterfly3.X", "2_Blacktail.dds"},
    {},
}};

// Goes byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Walks only the real species 2..42, so the empty strings of the random and empty entries are
// never returned. The first spelling of a name wins and later case variants are skipped:
// "butterfly.x" at 11 is kept, "butterfly.X" at 13 is dropped. The key search is linear per row.
template <typename Field>
std::vector<std::string> Distinct(Field field) {
    std::vector<std::string> out, keys;
    for (int32_t i = 2; i <= kLastSpecies; ++i) {
        const std::string_view name = field(kTable[size_t(i)]);
        const std::string key = Lower(name);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        out.emplace_back(name);
    }
    return out;
}

}  // namespace

std::span<const FishSpecies> SpeciesTable() { return kTable; }

// Gives 43, one more than the last real index.
int32_t SpeciesCount() { return kLastSpecies + 1; }

// Index 1 returns the random pseudo-entry rather than null; only 0, negatives and 43 upward give
// null.
const FishSpecies* FindSpecies(int32_t index) {
    if (index < 1 || index > kLastSpecies) return nullptr;
    return &kTable[size_t(index)];
}

// Example: a 0, b 1, n 4 yields 0, 0.25, 0.5 or 0.75, so b itself is never reached; n must be
// positive.
float RandomInSteps(platform::Random& random, float a, float b, int n) {
    return a + float(random.Next() % n) / float(n) * (b - a);
}

int32_t RandomSpecies(platform::Random& random) {
    // Rejection keeps the draw uniform over the 41 real species.
    constexpr int kSpan = kLastSpecies - 1;
    // kSpan is 41; kLimit is the largest multiple of 41 not above kMax + 1, so redrawing values at
    // or above it leaves every remainder equally likely.
    constexpr int kLimit = (platform::Random::kMax + 1) / kSpan * kSpan;
    int value = random.Next();
    while (value >= kLimit) value = random.Next();
    // value % 41 lies in 0..40, so the result lies in 2..42.
    return 2 + value % kSpan;
}

// Checked in this order: 7 stays 7, 43 or -5 give -1.
int32_t ResolveSpecies(int32_t index, platform::Random& random) {
    if (index == 0) return 0;
    if (index == kRandomSpecies) return RandomSpecies(random);
    if (index < 2 || index > kLastSpecies) return -1;
    return index;
}

// With allSpecies the selection is ignored and 28 requests, 2..29, come back; otherwise entries
// are copied unresolved, so 0 and 1 still need ResolveSpecies.
std::vector<int32_t> SelectionRequests(std::span<const int32_t> selection, bool allSpecies) {
    std::vector<int32_t> requests;
    if (allSpecies) {
        for (int32_t i = 2; i <= kAllSpeciesLast; ++i) requests.push_back(i);
        return requests;
    }
    // A selection shorter than 13 gives that many requests; an empty one gives none.
    const size_t entries = std::min<size_t>(selection.size(), 13);
    requests.assign(selection.begin(), selection.begin() + std::ptrdiff_t(entries));
    return requests;
}

std::vector<std::string> SpeciesMeshFiles() {
    return Distinct([](const FishSpecies& s) { return s.meshFile; });
}

std::vector<std::string> SpeciesTextureFiles() {
    return Distinct([](const FishSpecies& s) { return s.textureFile; });
}

}  // namespace orv::aquarium
