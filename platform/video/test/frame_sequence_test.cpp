// platform/video/test/frame_sequence_test.cpp
#include "platform/video/frame_sequence.h"

#include <gtest/gtest.h>

namespace orv::video {
namespace {

// Each case parses one output name and checks the path made for one frame index.
TEST(FrameSequence, NamesEachFrame) {
    struct Case { const char* out; uint32_t index; const char* path; };
    // Among these cases, "take.2.png" counts on from its last digit alone, and "shot.1.0.png" at
    // index 0 keeps its own number. "%4i" pads with spaces, and "%%" on either side of the number
    // becomes a plain '%'.
    const Case cases[] = {
        {"shot.png", 0, "shot0000.png"},
        {"out/shot.png", 12345, "out/shot12345.png"},
        {"shot", 7, "shot0007"},
        {"shot0000.png", 3, "shot0003.png"},
        {"shot0997.png", 5, "shot1002.png"},
        {"run7/shot07.png", 93, "run7/shot100.png"},
        {"take.2.png", 1, "take.3.png"},
        {"frames/0100.png", 1, "frames/0101.png"},
        {"shot.1.0.png", 0, "shot.1.0.png"},
        {"f%d.png", 42, "f42.png"},
        {"f%05d.png", 42, "f00042.png"},
        {"f%4i.png", 42, "f  42.png"},
        {"100%%/f%03u-%%.png", 7, "100%/f007-%.png"},
        {"run%02d/f.png", 3, "run03/f.png"},
        {"f%d7.png", 1, "f17.png"},  // the pattern wins over digits in the stem
    };
    // SCOPED_TRACE labels any failure with the output name being tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Result<FrameSequence> sequence = FrameSequence::Parse(c.out);
        ASSERT_TRUE(sequence.ok()) << sequence.error().message;
        EXPECT_EQ(sequence->PathOf(c.index), c.path);
    }
}

// Every refused name must give an error that quotes the name in single quotes and contains the
// phrase for its reason.
TEST(FrameSequence, RefusesPatternsItCannotNumber) {
    struct Case { const char* what; const char* out; const char* says; };
    // "%-4d" and "%ld" fail because '-' and 'l' are neither digits nor d, i or u. The 19-digit
    // stem is one digit past the counting limit.
    const Case cases[] = {
        {"a string conversion", "f%s.png", "only one frame number"},
        {"a length modifier", "f%ld.png", "only one frame number"},
        {"a hexadecimal number", "f%04x.png", "only one frame number"},
        {"a left-justify flag", "f%-4d.png", "only one frame number"},
        {"a trailing percent", "f.png%", "only one frame number"},
        {"a lone percent", "50% off.png", "only one frame number"},
        {"two numbers", "f%d_%d.png", "more than one frame number"},
        {"only literal percents", "100%%.png", "no frame number"},
        {"a width too wide", "f%019d.png", "only one frame number"},
        {"too many digits to count on", "f1234567890123456789.png", "more than 18 digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<FrameSequence> sequence = FrameSequence::Parse(c.out);
        ASSERT_FALSE(sequence.ok());
        // The quoted name is looked for in the form Refused writes it, the name wrapped in single
        // quotes.
        EXPECT_NE(sequence.error().message.find(std::string("'") + c.out + "'"), std::string::npos)
            << sequence.error().message;
        EXPECT_NE(sequence.error().message.find(c.says), std::string::npos) << sequence.error().message;
    }
}

}  // namespace
}  // namespace orv::video
