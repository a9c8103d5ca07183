// bench/zlib_baseline.h
// The baselines of the benchmarks that sit on zlib: raw compress and uncompress of the same plain
// bytes, timed in the caller's benchmark loop.
#pragma once

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace orv::bench {

// One compress call over `plain` per iteration.
inline void TimeZlibCompress(benchmark::State& state, const std::vector<uint8_t>& plain) {
    for (auto _ : state) {
        uLongf length = compressBound(uLong(plain.size()));
        std::vector<uint8_t> out(length);
        compress(out.data(), &length, plain.data(), uLong(plain.size()));
        benchmark::DoNotOptimize(out);
    }
}

// One uncompress call back to `plain`'s size per iteration, from `plain` compressed once.
inline void TimeZlibUncompress(benchmark::State& state, const std::vector<uint8_t>& plain) {
    uLongf length = compressBound(uLong(plain.size()));
    std::vector<uint8_t> compressed(length);
    compress(compressed.data(), &length, plain.data(), uLong(plain.size()));
    compressed.resize(length);
    for (auto _ : state) {
        std::vector<uint8_t> out(plain.size());
        uLongf outLength = uLongf(out.size());
        uncompress(out.data(), &outLength, compressed.data(), uLong(compressed.size()));
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace orv::bench
