// bench/block_store_bench.cpp
// Pack and Unpack against raw zlib compress and uncompress of the same plain bytes. Prints each
// store operation's time as a ratio to its zlib baseline measured in the same run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/ratio_reporter.h"
#include "bench/zlib_baseline.h"
#include "persist/block_store.h"

namespace {

using orv::persist::BlockStore;
using Bytes = std::vector<uint8_t>;

// A store of about `total` bytes shaped like a scene: many mid-sized records of floats that vary
// smoothly, names and a little noise, so it compresses as real files do.
BlockStore MakeStore(size_t total) {
    std::mt19937 random(42);
    BlockStore store;
    const size_t blocks = std::clamp<size_t>(total / 30000, 4, 550);
    const size_t each = total / blocks;
    for (size_t b = 0; b < blocks; ++b) {
        Bytes data(each);
        for (size_t i = 0; i + 4 <= each; i += 4) {
            const float f = std::sin(float(i) * 0.001f + float(b)) * 100.0f + float(random() % 4) * 0.5f;
            std::memcpy(&data[i], &f, 4);
        }
        store.Put(int32_t(b), data);
    }
    return store;
}

const BlockStore& StoreOfSize(size_t total) {
    static std::map<size_t, BlockStore> stores;
    auto it = stores.find(total);
    if (it == stores.end()) it = stores.emplace(total, MakeStore(total)).first;
    return it->second;
}

void Pack(benchmark::State& state) {
    const BlockStore& store = StoreOfSize(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.Pack());
}

void ZlibCompress(benchmark::State& state) {
    orv::bench::TimeZlibCompress(state, StoreOfSize(size_t(state.range(0))).Serialize());
}

void Unpack(benchmark::State& state) {
    const Bytes record = StoreOfSize(size_t(state.range(0))).Pack();
    BlockStore store;
    for (auto _ : state) benchmark::DoNotOptimize(store.Unpack(record));
}

void ZlibUncompress(benchmark::State& state) {
    orv::bench::TimeZlibUncompress(state, StoreOfSize(size_t(state.range(0))).Serialize());
}

constexpr int64_t kSizes[] = {1 << 10, 64 << 10, 16 << 20};

void Register() {
    for (int64_t size : kSizes) {
        using Fn = void (*)(benchmark::State&);
        const std::pair<const char*, Fn> benchmarks[] = {
            {"Pack", Pack}, {"ZlibCompress", ZlibCompress}, {"Unpack", Unpack}, {"ZlibUncompress", ZlibUncompress}};
        for (auto [name, fn] : benchmarks) {
            auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(size)->Unit(benchmark::kMicrosecond);
            if (size >= (16 << 20)) b->Iterations(5);
        }
    }
}

void PrintRatios(const orv::bench::RatioReporter& times) {
    std::printf("\nratio to raw zlib (target: at most 1.10)\n");
    for (int64_t size : kSizes) {
        std::string arg = "/";  // not "/" + ...: GCC 12 warns about that (-Wrestrict)
        arg += std::to_string(size);
        const std::pair<std::string, std::string> pairs[] = {{"Pack", "ZlibCompress"}, {"Unpack", "ZlibUncompress"}};
        for (const auto& [ours, zlib] : pairs) {
            const double a = times.Time(ours + arg), b = times.Time(zlib + arg);
            if (b > 0) std::printf("  %-6s %9lld bytes: %.3f\n", ours.c_str(), static_cast<long long>(size), a / b);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}
