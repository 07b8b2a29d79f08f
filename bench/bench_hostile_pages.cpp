// The worst shapes outside input can take: HTML entity decoding of a page at
// the 16 MiB reply cap (MB/s, per shape), and the memory the XPAT result list
// takes for 1,000 posts that each announce a million parts (bytes per post,
// counted by the allocator).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "config/Options.h"
#include "engine/SearchLists.h"
#include "queue/Queue.h"
#include "search/server/XpatResults.h"
#include "search/sites/SiteText.h"

namespace {

// Updated by the replaced global new and delete below: gLiveBytes is the current total of
// requested bytes, gPeakBytes the highest total seen.
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

}  // namespace

// Counts live heap bytes so a benchmark can report what a structure takes.
void* operator new(std::size_t n) {
    // Each block is allocated 16 bytes larger; the first bytes hold the requested size n, and the
    // caller gets the pointer 16 bytes in.
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const long long live = gLiveBytes += static_cast<long long>(n);
    long long peak = gPeakBytes.load();
    // Raises the peak only while live is higher; a failed compare_exchange_weak reloads peak and
    // tries again.
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    // The size stored in the 16-byte header is subtracted, so the count needs no size from the
    // caller.
    gLiveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
// The sized form ignores its size argument and uses the stored one.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace vexlo;

namespace {

// 16 MiB, 16,777,216 bytes.
constexpr std::size_t kPage = 16u << 20;

// Repeats the unit until the page reaches kPage, then cuts it to exactly kPage, so the last unit
// may be truncated; reserving one extra unit avoids regrowth while appending.
std::string repeatTo(std::string_view unit) {
    std::string s;
    s.reserve(kPage + unit.size());
    while (s.size() < kPage) s += unit;
    s.resize(kPage);
    return s;
}

void decode(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        // A fresh output string each pass, so its allocation is inside the timing.
        std::string out = htmlDecode(page);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(page.size() * state.iterations()));
}

void BM_EntitiesOnlyAmpersands(benchmark::State& state) {
    // A page of only '&' characters, where no entity ever completes.
    static const std::string page(kPage, '&');
    decode(state, page);
}
void BM_EntitiesUnclosed(benchmark::State& state) {
    // Entities without their closing ';'.
    static const std::string page = repeatTo("&amp&#x41&quot");
    decode(state, page);
}
void BM_EntitiesEveryOne(benchmark::State& state) {
    static const std::string page = repeatTo("&amp;&#233;&#x20AC;&quot;&nbsp;");
    decode(state, page);
}
void BM_EntitiesTypicalPage(benchmark::State& state) {
    static const std::string page =
        repeatTo("<tr><td><span class=\"s\">Some.Release &amp; Co &quot;x.part01.rar&quot; yEnc</span></td></tr>\n");
    decode(state, page);
}

std::string overview(int n, const std::string& subject) {
    return std::to_string(n) + "\t" + subject + "\tann <ann@example.com>\tSat, 01 Jan 2022 10:00:00 GMT\t<p" +
           std::to_string(n) + "@example.com>\t\t500000\t3000";
}

void BM_XpatMillionPartPosts(benchmark::State& state) {
    const int posts = 1000;
    std::vector<std::string> lines;
    // Each subject announces part 1 of 1000000.
    for (int i = 0; i < posts; ++i) lines.push_back(overview(i + 1, "flood." + std::to_string(i) + ".bin (1/1000000)"));
    double perPost = 0, estimate = 0;
    for (auto _ : state) {
        Queue queue;
        TOptions options;
        SearchLists lists;
        lists.addResults(lines, "alt.binaries.test");
        // Measured after the search lists are filled, so the difference counts what the results
        // object keeps, net of anything lists frees while merging.
        const long long before = gLiveBytes.load();
        auto results = std::make_unique<XpatResults>(queue, options);
        while (lists.resultCount() > 0) results->merge(lists, 45000.0);
        perPost = static_cast<double>(gLiveBytes.load() - before) / posts;
        // The object's own estimate is reported next to the allocator's count, so the two can be
        // compared.
        estimate = static_cast<double>(results->memoryBytes()) / posts;
        benchmark::DoNotOptimize(results->rows().data());
    }
    state.counters["bytes/post"] = perPost;
    state.counters["estimate/post"] = estimate;
}

BENCHMARK(BM_EntitiesOnlyAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesUnclosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesEveryOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesTypicalPage)->Unit(benchmark::kMillisecond);
// Three fixed iterations, since each pass builds all 1000 posts again.
BENCHMARK(BM_XpatMillionPartPosts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
