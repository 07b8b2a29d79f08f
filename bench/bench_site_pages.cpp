// Search-site result pages of about 5 MB parsed into rows: rows per second.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "search/sites/BinsearchPage.h"
#include "search/sites/NewzleechPage.h"
#include "search/sites/NzbIndexPage.h"
#include "search/sites/YabsePage.h"
#include "search/SitePages.h"  // the tests' page builders

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Rows enough for a page of about 5 MB.
std::string bigPage(const std::function<std::string(const std::vector<PageRow>&)>& build) {
    // Estimates bytes per row as the size difference between two-row and one-row pages. The short
    // fields "a", "p" and "g" make this an underestimate of the real rows added below.
    const std::string two = build({{"1", "a", "p", "g", ""}, {"2", "a", "p", "g", ""}});
    // The floor of 1 keeps the loop below from running forever if a builder ignored rows.
    const std::size_t perRow = std::max<std::size_t>(two.size() - build({{"1", "a", "p", "g", ""}}).size(), 1);
    std::vector<PageRow> rows;
    // Adds rows until estimated bytes reach 5 MiB (5242880). With 200 bytes per row that is 26215
    // rows. The real rows are longer, so the page ends up larger.
    for (std::size_t i = 0; i * perRow < 5u << 20; ++i)
        rows.push_back({std::to_string(1000000 + i), "Some.Release.Name.S01E" + std::to_string(i % 24) + " &quot;x.part" +
                        std::to_string(i % 50) + ".rar&quot; yEnc", "poster@example.com", "alt.binaries.test", ""});
    return build(rows);
}

void run(benchmark::State& state, const std::string& page, const std::function<SitePage(std::string_view)>& parse) {
    // Rows are summed over all iterations. The kIsRate counter divides that total by elapsed time
    // to give rows per second.
    std::size_t rows = 0;
    for (auto _ : state) {
        const SitePage p = parse(page);
        rows += p.rows.size();
        // Keeps the parse result observable so it is not optimized away.
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    // Bytes processed are the page size times iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(page.size() * state.iterations()));
}

void BM_BinsearchPage(benchmark::State& state) {
    // The static page is built on the first call, outside the timed loop, and reused on repeated
    // runs.
    static const std::string page = bigPage([](const auto& r) { return binsearchSearchPage(r, true, true); });
    run(state, page, [](std::string_view p) { return parseBinsearchSearch(p); });
}
void BM_NewzleechPage(benchmark::State& state) {
    static const std::string page = bigPage([](const auto& r) { return newzleechPage(r, 9, "http://nzl"); });
    run(state, page, [](std::string_view p) { return parseNewzleechPage(p, "http://nzl", ""); });
}
void BM_NzbIndexPage(benchmark::State& state) {
    static const std::string page = bigPage([](const auto& r) { return nzbIndexPage(r, 9, true); });
    run(state, page, [](std::string_view p) { return parseNzbIndexPage(p); });
}
void BM_YabsePage(benchmark::State& state) {
    static const std::string page = bigPage([](const auto& r) { return yabsePage(r, 100000); });
    run(state, page, [](std::string_view p) { return parseYabsePage(p); });
}

}  // namespace

BENCHMARK(BM_BinsearchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewzleechPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NzbIndexPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YabsePage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
