// platform/testing/audio_signal.h
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

// Measurements on rendered sound, for the audio tests.
namespace orv::testing {

constexpr int kRate = 44100;

// One channel (0 left, 1 right) of interleaved stereo, as floats of about -1..1.
inline std::vector<float> Channel(std::span<const float> stereo, int channel) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[i * 2 + size_t(channel)];
    return out;
}
inline std::vector<float> Channel(std::span<const int16_t> stereo, int channel) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(stereo[i * 2 + size_t(channel)]) / 32768.0f;
    return out;
}

inline double Rms(std::span<const float> s) {
    if (s.empty()) return 0;
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
}

inline double Peak(std::span<const float> s) {
    double peak = 0;
    for (float v : s) peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

// Frequency of a pure tone, from the rising zero crossings between the first and the last.
inline double ToneFrequency(std::span<const float> s) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

// Strength of the frequency `hz` in `s` (Goertzel), as the amplitude of a matching sine.
inline double ToneAmplitude(std::span<const float> s, double hz) {
    const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : s) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return s.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(s.size());
}

// Longest run of samples whose magnitude stays below `threshold`, in samples.
inline size_t LongestQuietRun(std::span<const float> s, float threshold = 0.01f) {
    size_t longest = 0, run = 0;
    for (float v : s) {
        run = std::fabs(v) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace orv::testing
