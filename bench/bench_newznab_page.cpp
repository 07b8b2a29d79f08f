// A Newznab result page of 1,000 items with their attributes parsed into rows: items per second.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "search/NewznabServer.h"  // the tests' page builder
#include "search/newznab/NewznabPage.h"

using namespace vexlo;

static void BM_NewznabResults1000(benchmark::State& state) {
    const std::string page = test::newznabResultsPage(0, 1000, 1000);
    const std::int64_t now = std::time(nullptr);
    std::size_t items = 0;
    for (auto _ : state) {
        const NewznabPage p = parseNewznabResults(page, now);
        items += p.rows.size();
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_NewznabResults1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
