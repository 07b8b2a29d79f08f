// Merging overview lines into the XPAT result list (updatexpatlist): 1,000,000
// lines, as postings of 50 parts or as single-part postings; lines per second
// and the list's heap bytes per row.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "config/Options.h"
#include "engine/SearchLists.h"
#include "queue/Queue.h"
#include "search/server/XpatResults.h"

using namespace vexlo;

namespace {

// Every run merges 1,000,000 overview lines.
constexpr int kLines = 1'000'000;

std::vector<std::string> overviewLines(int partsPerPosting) {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const int posting = i / partsPerPosting, part = i % partsPerPosting + 1;
        std::string subject = "[" + std::to_string(posting) + "] some.release.name.2007.part" +
                              std::to_string(posting % 97) + ".rar\" yEnc";
        // Only multi-part postings get the "(part/total)" suffix in the subject.
        if (partsPerPosting > 1) subject += " (" + std::to_string(part) + "/" + std::to_string(partsPerPosting) + ")";
        // Tab-separated overview fields: number, subject, poster, date, message-id, empty
        // references, bytes (384000 plus i mod 1000), line count and Xref.
        lines.push_back(std::to_string(100000 + i) + "\t" + subject + "\tposter <poster@example.com>\t" +
                        "Tue, 25 Sep 2007 10:00:00 -0400\t<part" + std::to_string(i) + "of" +
                        std::to_string(posting) + ".abcdef@news.example.com>\t\t" + std::to_string(384000 + i % 1000) +
                        "\t3000\tXref: news.example.com alt.binaries.test:" + std::to_string(100000 + i));
    }
    return lines;
}

void BM_MergeOverviewLines(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const std::vector<std::string> lines = overviewLines(parts);
    const TDateTime now = nowLocal();
    double bytesPerRow = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // A fresh queue, options, list and result object per iteration, built untimed, so only
        // merge() is measured.
        state.PauseTiming();
        Queue queue;
        TOptions options;
        SearchLists lists;
        lists.addResults(lines, "alt.binaries.test");
        auto results = std::make_unique<XpatResults>(queue, options);
        state.ResumeTiming();
        results->merge(lists, now);
        state.PauseTiming();
        rows = results->rows().size();
        // What the list holds is what going away gives back.
        const double withRows = static_cast<double>(mallinfo2().uordblks);
        results.reset();
        // The freed bytes are divided by the rows kept by the last iteration.
        bytesPerRow = (withRows - static_cast<double>(mallinfo2().uordblks)) / static_cast<double>(rows);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes_per_row"] = bytesPerRow;
    // kIsIterationInvariantRate multiplies kLines by the iteration count before dividing by time.
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Two fixed iterations each, for postings of 50 parts and for single-part postings.
BENCHMARK(BM_MergeOverviewLines)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
