// The download queue tab on a queue of 20,000 files and 1,000,000 segments
// (200 collections of 100 files of 50 segments), offscreen: building the model
// and the expanded view, one status tick while 20 files download (the changed
// rows repainted), a tick with nothing changed, a sort of every collection's
// files by each column, and a filter change. Times in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>

#include "app/AppController.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueSort.h"
#include "support/TestSupport.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"

using namespace vexlo;

namespace {

// This gives 200 x 100 = 20,000 files and 20,000 x 50 = 1,000,000 segments; kWorkers is the number
// of files downloading at once.
constexpr int kCollections = 200, kFilesPer = 100, kSegments = 50, kWorkers = 20;

QApplication& app() {
    // Qt needs argc and argv to stay valid while the application lives, so both are static. The
    // application is never deleted.
    static int argc = 1;
    static char arg0[] = "bench_queue_view";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

void fill(Queue& q) {
    std::uint32_t seed = 1;
    // This is a fixed-seed 32-bit linear step that wraps on overflow, so every run builds the same
    // names, sizes and dates.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int c = 0; c < kCollections; ++c) {
        auto col = std::make_unique<QueueEntry>();
        col->Name = "Collection " + std::to_string(next() % 100000);
        QueueEntry* cr = q.insertCollection(std::move(col));
        for (int i = 0; i < kFilesPer; ++i) {
            auto f = std::make_unique<QueueEntry>();
            // i = 0 gives " other" and i = 1 or 2 gives " linux iso", so about two files in three
            // match "linux iso".
            f->Name = "post " + std::to_string(next() % 1000000) + (i % 3 ? " linux iso" : " other");
            f->Group = "alt.binaries." + std::to_string(next() % 50);
            f->Poster = "poster" + std::to_string(next() % 30);
            f->PostDate = 39000 + (next() % 1000);
            f->Status = FileQueued;
            f->initSegments(kSegments);
            for (std::uint32_t g = 0; g < kSegments; ++g) {
                // The id takes seed, which is the value next last returned.
                f->MessageIds.set(g, "part" + std::to_string(g) + "." + std::to_string(seed) + "@bench");
                f->SegmentStates[g] = SegWaiting;
                f->SegmentSizes[g] = 250000 + next() % 1000;
                f->FileBytes += f->SegmentSizes[g];
            }
            f->SegmentsPresent = kSegments;
            f->updatePartsText();
            f->Key = fileKey(f->Name, kSegments);
            f->Id = std::to_string(c) + "x" + std::to_string(i);
            QueueEntry* fr = q.insertFile(cr, std::move(f));
            fr->updateSizeText();
            q.Queuelist.addEntry(fr->Key, fr);
            // Collection totals are summed from their files. Remaining equals total because
            // nothing has been fetched yet.
            cr->TotalBytes += fr->FileBytes;
        }
        cr->RemainingBytes = cr->TotalBytes;
        cr->updateSizeText();
        RefreshCollection(*cr);
        q.QueueRemainingBytes += cr->RemainingBytes;
    }
}

struct Rig {
    // dir is declared first, so it is built before the controller and destroyed after it.
    test::TempDir dir;
    std::unique_ptr<AppController> c;
    std::unique_ptr<QueueTab> tab;
    Rig() {
        app();
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", po);
        fill(c->queue());
    }
    void open() {
        tab = std::make_unique<QueueTab>(*c);
        tab->resize(1400, 900);
        tab->show();
        tab->view()->expandAll();
        // Processing events lets the queued show and layout events run before anything is timed.
        QCoreApplication::processEvents();
    }
    // repaint paints at once, unlike update, so painting falls inside the timed region.
    void paint() { tab->view()->viewport()->repaint(); }
};

Rig& rig() {
    // One rig is built and shared by every benchmark and never freed. Changes from the ticks,
    // sorts and filters therefore carry into the benchmarks that run after them.
    static Rig* r = [] {
        auto* x = new Rig;
        x->open();
        return x;
    }();
    return *r;
}

void BM_ModelBuild(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        r.tab.reset();
        r.open();
        r.paint();
    }
}

// 20 files in flight; each tick two articles of each arrive and two more go out.
void BM_TickWhileDownloading(benchmark::State& state) {
    Rig& r = rig();
    Queue& q = r.c->queue();
    std::vector<QueueEntry*> files;
    // Child 5 of collections 0, 7, 14 ... 133 gives one downloading file in each of 20
    // collections.
    for (int w = 0; w < kWorkers; ++w) files.push_back(q.collectionAt(static_cast<std::size_t>(w * 7))->Children[5].get());
    std::vector<std::uint32_t> next(kWorkers, 0);
    long long repainted = 0;
    // This refresh clears earlier changes, so the first tick counts only its own rows.
    r.tab->model()->refresh();
    for (auto _ : state) {
        // Changing the queue is not timed; only the refresh and the paint are.
        state.PauseTiming();
        for (int w = 0; w < kWorkers; ++w) {
            QueueEntry* f = files[static_cast<std::size_t>(w)];
            for (int k = 0; k < 2; ++k) {
                // g cycles from 0 to 49. After 25 ticks of 2 segments each, g wraps to 0, finds it
                // fetched and resets the file.
                const std::uint32_t g = next[static_cast<std::size_t>(w)]++ % kSegments;
                if (f->SegmentStates[g] == SegFetched) {  // start the file again
                    for (std::uint32_t s = 0; s < kSegments; ++s) f->SegmentStates[s] = SegWaiting;
                    f->DoneBytes = 0;
                    f->recountSegments();
                }
                q.segmentHandedOut(f, g);
                q.segmentFetched(f, g);
            }
        }
        state.ResumeTiming();
        repainted += r.tab->model()->refresh();
        r.paint();
    }
    // kAvgIterations divides the total by the number of iterations, giving rows per tick.
    state.counters["rows/tick"] = benchmark::Counter(static_cast<double>(repainted), benchmark::Counter::kAvgIterations);
}

void BM_TickNothingChanged(benchmark::State& state) {
    Rig& r = rig();
    r.tab->model()->refresh();
    long long repainted = 0;
    for (auto _ : state) {
        repainted += r.tab->model()->refresh();
        r.paint();
    }
    state.counters["rows/tick"] = benchmark::Counter(static_cast<double>(repainted), benchmark::Counter::kAvgIterations);
}

void BM_SortColumn(benchmark::State& state) {
    Rig& r = rig();
    const int column = static_cast<int>(state.range(0));
    std::vector<QueueEntry*> all;
    for (const auto& c : r.c->queue().collections()) all.push_back(c.get());
    QueueSortState sort;
    for (auto _ : state) {
        sortByHeaderClick(r.c->queue(), sort, column, all, false);
        r.paint();
    }
}

void BM_FilterChange(benchmark::State& state) {
    Rig& r = rig();
    int i = 0;
    for (auto _ : state) {
        // The text alternates, so every iteration is a real change: odd i gives "linux iso" and
        // even i gives "other".
        r.tab->filterEdit()->setText(++i % 2 ? QStringLiteral("linux iso") : QStringLiteral("other"));
        r.tab->applyFilter();
        r.paint();
    }
}

}  // namespace

BENCHMARK(BM_ModelBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TickWhileDownloading)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TickNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
// This runs once for each column index, from 0 to QueueColumnCount - 1.
BENCHMARK(BM_SortColumn)->DenseRange(0, QueueColumnCount - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_MAIN();
