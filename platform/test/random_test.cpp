// platform/test/random_test.cpp
#include "platform/random.h"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

// Reseeding restarts the same sequence, and even the largest 32-bit seed keeps every value within
// 0..Random::kMax.
TEST(Random, FollowsTheFifteenBitSequenceFromItsSeed) {
    // Seed 1: the well-known first values of this generator.
    Random random(1);
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);

    random.Seed(1);
    EXPECT_EQ(random.Next(), 41);

    Random wide(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        const int value = wide.Next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, Random::kMax);
    }
}

TEST(Random, SpreadStaysWithinPlusMinusOne) {
    Random random(7);
    for (int i = 0; i < 10000; ++i) {
        const float r = random.Spread();
        ASSERT_GE(r, -1.0f);
        ASSERT_LE(r, 1.0f);
    }
    random.Seed(1);
    // One Spread uses two draws: after reseeding with 1 it is (41 - 18467) / 32767, the first
    // value minus the second, scaled by 32767.
    EXPECT_FLOAT_EQ(random.Spread(), (41.0f - 18467.0f) / 32767.0f);
}

}  // namespace
}  // namespace orv::platform
