// aquarium/test/species_test.cpp
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "aquarium/aquarium_clock.h"
#include "aquarium/fish_species.h"
#include "aquarium/tank_space.h"
#include "platform/random.h"

namespace orv::aquarium {
namespace {

TEST(FishSpecies, TableIsIndexedFromOneAndEndsWithAnEmptyEntry) {
    const auto table = SpeciesTable();
    // 44 rows: index 1 is the random choice with body type 0, and index 43 is the empty entry that
    // ends the table.
    ASSERT_EQ(table.size(), 44u);
    EXPECT_EQ(SpeciesCount(), 43);
    EXPECT_EQ(table[1].name, "Random Selected Fish");
    EXPECT_EQ(table[1].bodyType, 0);
    EXPECT_TRUE(table[43].name.empty());
    struct Row { int index; const char* name; int type; const char* mesh; const char* texture; };
    // The mesh and texture names are compared exactly as written, including the mixed .x/.X case,
    // spaces and leading underscores.
    const Row rows[] = {
        {2, "Tricolor Fairy Wrasse", 8, "wrasse.X", "wrasse_Tricolor_Fairy.dds"},
        {6, "Ocellated Dragonet", 5, "dragonet.X", "dragonet.dds"},
        {11, "Flame Angelfish", 1, "butterfly.x", "_flame.dds"},
        {13, "Semicircle Angelfish", 1, "butterfly.X", "posem.dds"},
        {19, "Sailfin Tang 2", 7, "tang.X", "safilin3.dds"},
        {24, "Saddle Butterfly Fish", 3, "butterfly3.X", "sadle back.dds"},
        {36, "Yellow-dotted Butterfly Fish", 3, "butterfly2.X", "_Yellow-dotted.dds"},
        {42, "Blacktail Butterfly Fish", 3, "butterfly3.X", "2_Blacktail.dds"},
    };
    for (const Row& row : rows) {
        const FishSpecies* s = FindSpecies(row.index);
        ASSERT_NE(s, nullptr) << row.index;
        EXPECT_EQ(s->name, row.name);
        EXPECT_EQ(s->bodyType, row.type) << row.name;
        EXPECT_EQ(s->meshFile, row.mesh) << row.name;
        EXPECT_EQ(s->textureFile, row.texture) << row.name;
        EXPECT_TRUE(s->secondText.empty());
    }
    // Every real species from 2 to kLastSpecies has a body type from 1 to 8.
    for (int32_t i = 2; i <= kLastSpecies; ++i) {
        EXPECT_GE(FindSpecies(i)->bodyType, 1);
        EXPECT_LE(FindSpecies(i)->bodyType, 8);
    }
    // Both spellings of the butterfly mesh are one file; every species has its own texture.
    EXPECT_EQ(SpeciesMeshFiles().size(), 11u);
    // 41 textures, one for each species from 2 to 42.
    EXPECT_EQ(SpeciesTextureFiles().size(), 41u);
}

TEST(FishSpecies, RequestedIndicesResolveOrAreNotFound) {
    platform::Random random(7);
    // 0 resolves to 0, out-of-range indices such as -3, 43 and 1000 resolve to -1, and valid
    // species indices resolve to themselves.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {-3, -1}, {43, -1}, {1000, -1}, {5, 5}, {2, 2}, {42, 42}};
    for (const auto& [index, expected] : cases) EXPECT_EQ(ResolveSpecies(index, random), expected) << index;
    EXPECT_EQ(FindSpecies(0), nullptr);
    EXPECT_EQ(FindSpecies(43), nullptr);
}

TEST(FishSpecies, RandomSpeciesCoversTwoToFortyTwoAndNeverOne) {
    std::set<int32_t> seen;
    // Across 1000 seeds the random choice stays within 2..42, never picks 1, and reaches all 41
    // species.
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        platform::Random random(seed);
        const int32_t s = ResolveSpecies(kRandomSpecies, random);
        ASSERT_GE(s, 2);
        ASSERT_LE(s, 42);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 41u);
}

TEST(FishSpecies, SelectionReadsThirteenEntriesOrAllSpecies) {
    std::array<int32_t, 50> selection{};
    selection.fill(4);
    // Without the flag only 13 entries of the selection are read; with it the result is 28
    // requests from 2 to 29, whatever the selection holds.
    EXPECT_EQ(SelectionRequests(selection, false).size(), 13u);
    const auto all = SelectionRequests(selection, true);
    ASSERT_EQ(all.size(), 28u);
    EXPECT_EQ(all.front(), 2);
    EXPECT_EQ(all.back(), 29);
}

TEST(FishSpecies, RandomInStepsStaysInItsRange) {
    platform::Random random(3);
    for (int i = 0; i < 1000; ++i) {
        // Results lie in [1, 3): the lower bound can occur, the upper one never does.
        const float v = RandomInSteps(random, 1.0f, 3.0f, 200);
        ASSERT_GE(v, 1.0f);
        ASSERT_LT(v, 3.0f);
    }
}

TEST(AquariumClock, SeedPlusWholeSimulatedSecondsReplays) {
    AquariumClock clock(100);
    EXPECT_EQ(clock.Now(), 100u);
    // Two advances of 0.6 s make 1.2 s, so Now() rises by one whole second to 101; the NaN and
    // negative advances change nothing.
    clock.Advance(0.6);
    clock.Advance(0.6);
    clock.Advance(std::nan(""));
    clock.Advance(-5);
    EXPECT_EQ(clock.Now(), 101u);
    clock.Reseed(3);
    // After Reseed(3) the process generator's state is 104, which is Now() 101 plus 3.
    EXPECT_EQ(platform::ProcessRandom().state(), 104u);
    // A clock built without a seed reports none.
    EXPECT_FALSE(AquariumClock().seed().has_value());
}

TEST(TankSpace, DefaultsGiveTheClassicGridAndWindow) {
    const TankSpace tank;
    EXPECT_TRUE(tank.Valid());
    // One step in x spans gridY * gridZ = 41 * 61 = 2501 cells, and one step in y spans gridZ =
    // 61.
    EXPECT_EQ(tank.Cell(1, 0, 0), 2501);
    EXPECT_EQ(tank.Cell(0, 1, 0), 61);
    EXPECT_EQ(tank.cellCount(), 91 * 2501);
    EXPECT_FLOAT_EQ(tank.drawLower(), -100.0f);
    EXPECT_FLOAT_EQ(tank.drawFirstUpper(), 100.0f);
    EXPECT_FLOAT_EQ(tank.drawUpper(), 800.0f);
    const auto grid = BuildTankGrid(tank);
    const auto at = [&](int x, int y, int z) { return grid[size_t(tank.Cell(x, y, z))]; };
    EXPECT_EQ(at(45, 17, 10), 0);   // open water
    // The middle plane lies at 45 * 20 / 45 = 20.
    EXPECT_EQ(at(45, 17, 20), 1);   // the middle plane
    EXPECT_EQ(at(45, 0, 10), 1);    // floor
    EXPECT_EQ(at(45, 35, 10), 1);   // surface
    EXPECT_EQ(at(0, 17, 10), 1);    // end plane
    EXPECT_EQ(at(90, 17, 30), 1);
    EXPECT_EQ(at(45, 17, 45), 1);   // back
    // y = 38 and z = 50 lie in the padding (gridY 41, gridZ 61) beyond the tank's 35 and 45, which
    // stays 0.
    EXPECT_EQ(at(45, 38, 50), 0);   // beyond the tank stays clear
    const TankSpace big{200, 60, 90, 60};
    EXPECT_TRUE(big.Valid());
    // The grid is 201 * 66 * 106 cells, from 200 + 1, 60 + 6 and 90 + 16.
    EXPECT_EQ(BuildTankGrid(big).size(), size_t(201 * 66 * 106));
    // A depth of 0 is below the minimum of 2, and a capacity of 0 is below the minimum of 1.
    EXPECT_FALSE((TankSpace{90, 35, 0, 30}).Valid());
    EXPECT_FALSE((TankSpace{90, 35, 45, 0}).Valid());
}

}  // namespace
}  // namespace orv::aquarium
