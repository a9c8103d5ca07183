// platform/video/frame_sequence.h
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace orv::video {

// The file names of a numbered sequence of frames, made from one output name:
// - a printf pattern with one integer conversion (`%d`, `%4d`, `%04d`; also `i` and `u`):
//   frame i gets the number i; `%%` stands for a literal `%`;
// - a name whose stem ends in digits (`shot0007.png`): the number counts on from the one written,
//   padded to at least as many digits (shot0007.png, shot0008.png, ...);
// - any other name (`shot.png`): four digits go before the extension, from 0000.
class FrameSequence {
public:
    // The sequence for `out`; an Error quoting it when a pattern holds another `%` conversion,
    // more than one frame number or a stray `%`, or when the digits are too many to count on.
    static Result<FrameSequence> Parse(const std::string& out);

    // The path of frame `index` (0 for the first).
    std::string PathOf(uint32_t index) const;

private:
    std::string head_, tail_;  // around the number, with `%%` already made literal
    uint32_t width_ = 0;       // at least this many characters for the number
    char pad_ = '0';           // what fills them: '0', or ' ' for a printf width without the 0 flag
    uint64_t first_ = 0;       // the number of frame 0
};

}  // namespace orv::video
