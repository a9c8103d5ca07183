// platform/test/result_test.cpp
#include "platform/result.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// error() may be read on a successful Result or on a default Status and then gives an empty
// message, so callers need not check ok() before reading it.
TEST(Result, ErrorOnSuccessIsEmptyAndDefined) {
    const Result<int> value = 3;
    const Status ok;
    EXPECT_TRUE(value.ok());
    EXPECT_EQ(value.error().message, "");
    EXPECT_EQ(ok.error().message, "");

    const Result<int> failed = Error{"a.x: not an .X file"};
    const Status refused = Error{"b.x2: damaged"};
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "a.x: not an .X file");
    EXPECT_EQ(refused.error().message, "b.x2: damaged");
}

}  // namespace
}  // namespace orv
