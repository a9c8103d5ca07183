// platform/video/frame_sequence.cpp
#include "platform/video/frame_sequence.h"

#include <cctype>
#include <filesystem>

namespace orv::video {
namespace {

// Widest number a name may ask for; also the most digits counted on from.
constexpr uint32_t kMaxWidth = 18;

Error Refused(const std::string& out, const std::string& why) {
    return Error{"'" + out + "': " + why};
}

}  // namespace

// A name containing '%' is read as a printf pattern. Any other name gets its number at the end of
// the stem, counting on from digits already there.
Result<FrameSequence> FrameSequence::Parse(const std::string& out) {
    FrameSequence sequence;
    if (out.find('%') != std::string::npos) {
        bool haveNumber = false;
        for (size_t i = 0; i < out.size(); ++i) {
            // haveNumber decides per character whether text goes before the number (head_) or
            // after it (tail_).
            std::string& text = haveNumber ? sequence.tail_ : sequence.head_;
            if (out[i] != '%') {
                text += out[i];
                continue;
            }
            if (i + 1 < out.size() && out[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
            // %[0][width](d|i|u)
            size_t j = i + 1;
            const bool zero = j < out.size() && out[j] == '0';
            if (zero) ++j;
            uint32_t width = 0;
            // Digits are read only while the width is at most 18, which also stops overflow on
            // long digit runs. In "%019d", reading "19" stops the loop at 'd', and the check below
            // refuses the width.
            while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])) && width <= kMaxWidth)
                width = width * 10 + uint32_t(out[j++] - '0');
            if (j >= out.size() || (out[j] != 'd' && out[j] != 'i' && out[j] != 'u') || width > kMaxWidth)
                return Refused(out, "only one frame number (%d or %0Nd, N up to 18) may follow '%'; "
                                    "write '%%' for a literal '%'");
            if (haveNumber) return Refused(out, "holds more than one frame number");
            haveNumber = true;
            sequence.width_ = width;
            sequence.pad_ = zero ? '0' : ' ';
            // i lands on the conversion letter, and the loop's ++i moves past it.
            i = j;
        }
        if (!haveNumber) return Refused(out, "has '%%' but no frame number (%d or %0Nd)");
        return sequence;
    }

    // The number goes at the end of the file name's stem.
    const std::filesystem::path path(out);
    // The extension is cut off only when the path has a stem; "take.2.png" gives the stem "take.2"
    // and the extension ".png".
    const std::string extension = path.has_stem() ? path.extension().string() : "";
    const std::string stem = out.substr(0, out.size() - extension.size());
    size_t digits = 0;
    while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) ++digits;
    sequence.head_ = stem.substr(0, stem.size() - digits);
    sequence.tail_ = extension;
    // A stem without digits numbers from 0 in four digits, padded with the default '0'.
    if (digits == 0) {
        sequence.width_ = 4;
        return sequence;
    }
    if (digits > kMaxWidth) return Refused(out, "the number at the end of the name has more than 18 digits");
    sequence.width_ = uint32_t(digits);
    // Allowing at most 18 digits keeps stoull within uint64_t.
    sequence.first_ = std::stoull(stem.substr(stem.size() - digits));
    return sequence;
}

std::string FrameSequence::PathOf(uint32_t index) const {
    // The number may grow past width_, which only pads and never cuts: "shot0997.png" at index 5
    // gives 1002.
    std::string number = std::to_string(first_ + index);
    if (number.size() < width_) number.insert(0, width_ - number.size(), pad_);
    return head_ + number + tail_;
}

}  // namespace orv::video
