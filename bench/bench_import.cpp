// NZB import speed and queue memory: a generated NZB of 1,000 files with
// 1,000 segments each (1,000,000 segments, about 150 MB of XML).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"

using namespace vexlo;

namespace {

// 1000 files of 1000 segments each give 1,000,000 segments.
constexpr int kFiles = 1000;
constexpr int kSegments = 1000;

const std::string& document() {
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" "
                        "\"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
        // 160 MiB is reserved, above the document's roughly 150 MB, so the string is not
        // reallocated while it is built.
        d.reserve(160u << 20);
        for (int f = 0; f < kFiles; ++f) {
            d += "<file poster=\"poster@example.com (Poster)\" date=\"1700000000\" subject=\"[" + std::to_string(f + 1) +
                 "/1000] - &quot;Some.Release.Name.2023.1080p.part" + std::to_string(f) + ".rar&quot; yEnc (1/" +
                 std::to_string(kSegments) + ")\">\n<groups>\n<group>alt.binaries.test</group>\n</groups>\n<segments>\n";
            for (int s = 1; s <= kSegments; ++s) {
                // The segment number together with the file number makes each segment id unique.
                d += "\t\t\t<segment bytes=\"739801\" number=\"" + std::to_string(s) + "\">part" + std::to_string(s) + "of" +
                     std::to_string(kSegments) + ".f" + std::to_string(f) +
                     ".Xy7Qp2Lm9Kd4RtZa8Wc3Vb6Nh1Jg5Fe0Uo4Ti@powerpost2000AA.local</segment>\n";
            }
            d += "</segments>\n</file>\n";
        }
        d += "</nzb>\n";
        return d;
    }();
    return doc;
}

void BM_ParseNzb(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        // Only parsing is timed here; building into the queue is timed by BM_ImportNzb.
        ParsedNzb nzb = NzbReader::parse(doc);
        benchmark::DoNotOptimize(nzb.files.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["segments"] = kFiles * kSegments;
    state.counters["document_mb"] = static_cast<double>(doc.size()) / 1e6;
}
BENCHMARK(BM_ParseNzb)->Unit(benchmark::kMillisecond);

// Read and build into the queue (what one import does after loading the file).
void BM_ImportNzb(benchmark::State& state) {
    const std::string& doc = document();
    TOptions options;
    double heapPerSegment = 0, modelPerSegment = 0;
    for (auto _ : state) {
        Queue q;
        // uordblks is the number of bytes malloc currently has in use; nzb is still alive when
        // after is read, so the heap figure includes the parsed document as well as the queue
        // entries.
        const std::size_t before = mallinfo2().uordblks;
        ParsedNzb nzb = NzbReader::parse(doc);
        ImportRequest r{"Bench", "/tmp/bench.nzb", "", "", "/dl", "/dl"};
        BuildResult b = NzbCollectionBuilder(q, options).build(r, nzb);
        const std::size_t after = mallinfo2().uordblks;
        state.PauseTiming();
        // The model figure adds memoryBytes of the collection and of each of its files, with
        // timing paused.
        std::size_t model = b.collection->memoryBytes();
        for (const auto& f : b.collection->Children) model += f->memoryBytes();
        heapPerSegment = static_cast<double>(after - before) / (kFiles * kSegments);
        modelPerSegment = static_cast<double>(model) / (kFiles * kSegments);
        // The queue is cleared with timing paused; nzb is destroyed at the end of the scope, after
        // timing resumes.
        q.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["heap_bytes_per_segment"] = heapPerSegment;
    state.counters["model_bytes_per_segment"] = modelPerSegment;
}
BENCHMARK(BM_ImportNzb)->Unit(benchmark::kMillisecond);

// A hostile 5 MB document: unclosed start tags followed by end tags that match none.
void BM_ParseUnclosedTags(benchmark::State& state) {
    // The first half, about 2.5 MiB, is "<a>" start tags that never close, and the rest is "</b>"
    // end tags that match none of them.
    std::string doc = "<nzb>";
    while (doc.size() < (5u << 20) / 2) doc += "<a>";
    while (doc.size() < (5u << 20)) doc += "</b>";
    for (auto _ : state) {
        ParsedNzb nzb = NzbReader::parse(doc);
        benchmark::DoNotOptimize(nzb.files.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseUnclosedTags)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
