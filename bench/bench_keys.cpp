// Subject keys and part counters over a million subjects.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "queue/MakeKey.h"
#include "queue/ParsePartCount.h"

using namespace vexlo;

namespace {

const std::vector<std::string>& subjects() {
    // Built once; the fields vary with i modulo 97, 24, 50 and 300, so many subjects repeat; i = 0
    // gives "[1/97] - \"Some.Release.Name.S01E0.part0.rar\" yEnc (1/300)".
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        v.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            v.push_back("[" + std::to_string(i % 97 + 1) + "/97] - \"Some.Release.Name.S01E" + std::to_string(i % 24) + ".part" +
                        std::to_string(i % 50) + ".rar\" yEnc (" + std::to_string(i % 300 + 1) + "/300)");
        return v;
    }();
    return list;
}

void BM_MakeKey(benchmark::State& state) {
    const auto& s = subjects();
    for (auto _ : state) {
        std::uint32_t x = 0;
        // XOR-folding the keys leaves one value that depends on every call, so no call can be
        // dropped.
        for (const auto& t : s) x ^= MakeKey(t);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MakeKey)->Unit(benchmark::kMillisecond);

void BM_FileKey(benchmark::State& state) {
    const auto& s = subjects();
    for (auto _ : state) {
        std::uint32_t x = 0;
        // 300 is the same total that every subject carries in its "(n/300)".
        for (const auto& t : s) x ^= fileKey(t, 300);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_FileKey)->Unit(benchmark::kMillisecond);

void BM_ParsePartCount(benchmark::State& state) {
    const auto& s = subjects();
    for (auto _ : state) {
        std::int64_t total = 0;
        // Summing .total over all subjects keeps every parse observable.
        for (const auto& t : s) total += ParsePartCount(t).total;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ParsePartCount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
