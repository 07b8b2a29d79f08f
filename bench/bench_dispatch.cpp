// GTask hand-out cost per segment: it must not grow with the size of the queue.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "config/Options.h"
#include "engine/Dispatcher.h"
#include "engine/FinishList.h"
#include "queue/Queue.h"

using namespace vexlo;

namespace {

// A queue of `segments` waiting segments in files of `perFile`, 20 files per
// collection; with pausedFront, a paused collection of 1000 files comes first.
std::unique_ptr<Queue> buildQueue(long segments, int perFile, bool pausedFront) {
    auto q = std::make_unique<Queue>();
    // serial numbers the files; it goes into each message-id and into each file's id.
    unsigned serial = 0;
    auto addCollection = [&](const char* name) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = name;
        return q->insertCollection(std::move(c));
    };
    auto addFile = [&](QueueEntry* c, int n) {
        auto f = std::make_unique<QueueEntry>();
        f->Name = "file";
        f->Group = "alt.binaries.test";
        f->Status = FileQueued;
        f->initSegments(static_cast<std::uint32_t>(n));
        f->MessageIds.reserveBytes(static_cast<std::size_t>(n) * 40);
        char id[64];
        for (int i = 0; i < n; ++i) {
            // The part number and the file's serial in hex make each message-id unique across the
            // whole queue.
            std::snprintf(id, sizeof id, "part%dof%d.%08x@news.example.com", i + 1, n, serial);
            f->MessageIds.set(static_cast<std::size_t>(i), id);
            // Every segment starts waiting, with a size of 500000.
            f->SegmentStates[static_cast<std::size_t>(i)] = SegWaiting;
            f->SegmentSizes[static_cast<std::size_t>(i)] = 500000;
        }
        // Called once per file, after all segment states and sizes have been written.
        f->recountSegments();
        QueueEntry* raw = q->insertFile(c, std::move(f));
        // The pre-increment makes file ids start at 1, padded to 32 hex digits.
        std::snprintf(id, sizeof id, "%032x", ++serial);
        q->setId(raw, id);
    };
    // The paused collection puts 1000 files of 10 segments, 10,000 segments, ahead of everything
    // else.
    if (pausedFront) {
        QueueEntry* p = addCollection("paused");
        for (int i = 0; i < 1000; ++i) addFile(p, 10);
        p->Status = CollectionPaused;
    }
    QueueEntry* c = nullptr;
    long left = segments;
    // A new collection starts every 20 files and the last file takes what is left: 10,000 segments
    // at 1000 per file are 10 files in one collection, at 10 per file 1000 files in 50
    // collections.
    for (int fileNo = 0; left > 0; ++fileNo) {
        if (fileNo % 20 == 0) c = addCollection("collection");
        const int n = static_cast<int>(std::min<long>(left, perFile));
        addFile(c, n);
        left -= n;
    }
    return q;
}

void runHandOut(benchmark::State& state, int perFile, bool pausedFront) {
    const long segments = state.range(0);
    TOptions options;
    options.TempDir = "/tmp/vexlo-bench";
    FinishList finish;
    std::unique_ptr<Queue> q;
    std::unique_ptr<Dispatcher> d;
    auto rebuild = [&] {
        // The dispatcher is built on *q, so it is destroyed before the queue it refers to is
        // replaced.
        d.reset();
        q = buildQueue(segments, perFile, pausedFront);
        d = std::make_unique<Dispatcher>(*q, options, finish);
    };
    rebuild();
    WorkerTask task;
    for (auto _ : state) {
        task.clear();
        d->GTask(task);
        // Once every segment has been handed out, GTask leaves the task empty; the queue is
        // rebuilt with timing paused and the hand-out is retried, so each timed pass still hands
        // out one segment.
        if (task.empty()) {
            state.PauseTiming();
            rebuild();
            state.ResumeTiming();
            d->GTask(task);
        }
        benchmark::DoNotOptimize(task.segment);
    }
    state.SetItemsProcessed(state.iterations());
    // The queue size is recorded so rows at 10,000 and 1,000,000 segments can be compared per
    // hand-out.
    state.counters["queue_segments"] = static_cast<double>(segments);
}

void BM_GTask_LargeFiles(benchmark::State& state) { runHandOut(state, 1000, false); }
void BM_GTask_SmallFiles(benchmark::State& state) { runHandOut(state, 10, false); }
void BM_GTask_PausedCollectionInFront(benchmark::State& state) { runHandOut(state, 1000, true); }

// Hand-out plus the "Done" report of each segment, as in a running download.
void BM_GTask_WithDoneReports(benchmark::State& state) {
    const long segments = state.range(0);
    TOptions options;
    options.TempDir = "/tmp/vexlo-bench";
    FinishList finish;
    std::unique_ptr<Queue> q;
    std::unique_ptr<Dispatcher> d;
    auto rebuild = [&] {
        d.reset();
        q = buildQueue(segments, 100, false);
        d = std::make_unique<Dispatcher>(*q, options, finish);
    };
    rebuild();
    WorkerTask task;
    for (auto _ : state) {
        task.clear();
        d->GTask(task);
        if (task.empty()) {
            state.PauseTiming();
            rebuild();
            state.ResumeTiming();
            d->GTask(task);
        }
        // Each handed-out segment is reported Done at once and updatefinishlist processes the
        // report, so every timed pass includes both hand-out and report.
        finish.push(FinishReport{task.messageId, task.id, task.segment, FinishReport::Done});
        d->updatefinishlist();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Queue sizes span two orders of magnitude, so any growth of the per-segment cost with queue size
// shows between rows.
BENCHMARK(BM_GTask_LargeFiles)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GTask_SmallFiles)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GTask_PausedCollectionInFront)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GTask_WithDoneReports)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
