// Queue file save and load of a queue of 1,000,000 segments (2,000 files of 500).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"

using namespace vexlo;

namespace {

// These give 20 x 100 = 2,000 files and 2,000 x 500 = 1,000,000 segments, which the segments
// counter recomputes.
constexpr int kCollections = 20;
constexpr int kFilesPerCollection = 100;
constexpr std::uint32_t kSegmentsPerFile = 500;

// The fixed seed makes the message ids and sizes identical in every run, so the save and load
// benchmarks handle the same data.
void buildQueue(Queue& q) {
    std::mt19937 rng(42);
    for (int c = 0; c < kCollections; ++c) {
        auto coll = std::make_unique<QueueEntry>();
        coll->Name = "Some.Release.Name.2007.DVDRip.XviD-GROUP." + std::to_string(c);
        coll->Id = std::string(32, 'a');
        coll->DownloadFolder = "/home/user/downloads/" + coll->Name;
        // The queue takes ownership; the returned pointer is the only way to reach the inserted
        // entry.
        QueueEntry* cp = q.insertCollection(std::move(coll));
        for (int f = 0; f < kFilesPerCollection; ++f) {
            auto file = std::make_unique<QueueEntry>();
            file->initSegments(kSegmentsPerFile);
            file->Name = "\"" + cp->Name + ".part" + std::to_string(f) + ".rar\" yEnc";
            file->Status = FileQueued;
            file->Group = "alt.binaries.test";
            file->Poster = "poster <poster@example.com>";
            file->Id = std::to_string(c * 1000 + f) + std::string(28, 'f');
            // The key is computed from the name and the segment count, so it must be set after
            // Name.
            file->Key = fileKey(file->Name, kSegmentsPerFile);
            for (std::uint32_t i = 0; i < kSegmentsPerFile; ++i) {
                file->MessageIds.set(i, "part" + std::to_string(i + 1) + "of500." + std::to_string(rng()) + "@news.example.com");
                // The first 100 segments are fetched and the other 400 are waiting, so the file
                // holds both states.
                file->SegmentStates[i] = i < 100 ? SegFetched : SegWaiting;
                // Each segment size falls between 396000 and 396999 bytes.
                file->SegmentSizes[i] = 396000 + (rng() % 1000);
                file->FileBytes += file->SegmentSizes[i];
            }
            file->SegmentsPresent = static_cast<std::int32_t>(kSegmentsPerFile);
            // This is called after the loop, once the segment states are final.
            file->updatePartsText();
            QueueEntry* fp = q.insertFile(cp, std::move(file));
            // The file is registered by key only after insertFile, using the pointer the queue now
            // owns.
            q.Queuelist.addEntry(fp->Key, fp);
        }
    }
}

// This folder ignores VEXLO_BENCH_DIR, is created on every call and is removed at the end of each
// benchmark.
std::filesystem::path benchFolder() {
    auto dir = std::filesystem::temp_directory_path() / "vexlo-bench-queue-file";
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_QueueFileSave(benchmark::State& state) {
    Queue q;
    buildQueue(q);
    const auto dir = benchFolder();
    for (auto _ : state) {
        // Every iteration overwrites the same queue.vex.
        if (!downloadtreeSave(q, dir, "queue.vex")) state.SkipWithError("save failed");
    }
    state.counters["segments"] = static_cast<double>(kCollections) * kFilesPerCollection * kSegmentsPerFile;
    // This is the size of the last save.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(dir / "queue.vex")) / 1e6;
    std::filesystem::remove_all(dir);
}

void BM_QueueFileLoad(benchmark::State& state) {
    const auto dir = benchFolder();
    {
        Queue q;
        buildQueue(q);
        if (!downloadtreeSave(q, dir, "queue.vex")) state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        Queue q;
        QueueFileLoad r = downloadtreeLoad(q, dir / "queue.vex");
        // The load counts as complete only if all 2,000 files come back.
        if (!r.ok || q.fileCount() != static_cast<std::size_t>(kCollections * kFilesPerCollection)) state.SkipWithError("load failed");
        state.PauseTiming();  // freeing the queue is not part of the load
        q.clear();
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(kCollections) * kFilesPerCollection * kSegmentsPerFile;
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_QueueFileSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueueFileLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
