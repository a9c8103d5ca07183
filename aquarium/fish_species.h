// aquarium/fish_species.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random.h"

namespace orv::aquarium {

// One row of the species table: what a fish of the species looks like and which motion family
// (body type 1..8; 0 for the random pseudo-species) it swims with.
struct FishSpecies {
    std::string_view name;
    std::string_view secondText;  // empty for every species
    int32_t bodyType = 0;
    std::string_view meshFile;
    std::string_view textureFile;
};

// Index of the pseudo-species that stands for a random real one, and the last real index.
inline constexpr int32_t kRandomSpecies = 1;
inline constexpr int32_t kLastSpecies = 42;
// Entries 2..29: one fish of each for --all-species.
inline constexpr int32_t kAllSpeciesLast = 29;
// Body types allowed by the per-type parameter records (0..19).
inline constexpr int32_t kBodyTypes = 20;

// The table indexed from 1 (element 0 unused) and ended by an empty entry: 44 elements.
std::span<const FishSpecies> SpeciesTable();
// Table size + 1, as the aquarium record keeps it.
int32_t SpeciesCount();
// The species at `index`, or null for 0, indices outside 1..42 and the ending entry.
const FishSpecies* FindSpecies(int32_t index);

// A value in [a, b) drawn in n steps from the generator: a + (random mod n) / n * (b - a).
float RandomInSteps(platform::Random& random, float a, float b, int n);

// A real species uniformly from 2..42.
int32_t RandomSpecies(platform::Random& random);

// Resolves a requested index: 1 draws a real species, 2..42 stay; 0 gives 0 (no fish); anything
// else gives -1 ("Fish Not found").
int32_t ResolveSpecies(int32_t index, platform::Random& random);

// The species indices the aquarium asks for at its start, in order: with `allSpecies` one of each
// of 2..29; otherwise the first 13 entries of the settings' fish selection (0 none, 1 random).
// The aquarium adds four random fish when none of them gave a fish.
std::vector<int32_t> SelectionRequests(std::span<const int32_t> selection, bool allSpecies);

// The distinct mesh files of the table (compared without case), in table order.
std::vector<std::string> SpeciesMeshFiles();
// The distinct texture files of the table, in table order.
std::vector<std::string> SpeciesTextureFiles();

}  // namespace orv::aquarium
