// platform/testing/media_set_suite.h
#pragma once

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"

namespace orv::testing {

// A test suite whose tests share one generated set of music files in a private folder.
class MediaSetSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new orv::testing::TempDir();
        auto set = WriteMediaSet(dir_->path());
        ASSERT_TRUE(set) << set.error().message;
        set_ = new MediaSet(*set);
    }
    static void TearDownTestSuite() {
        delete set_;
        delete dir_;
        set_ = nullptr;
        dir_ = nullptr;
    }

    static inline orv::testing::TempDir* dir_ = nullptr;
    static inline MediaSet* set_ = nullptr;
};

}  // namespace orv::testing
