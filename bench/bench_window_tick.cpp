// The main thread's time per status tick with the window open: the controller's
// tick (free space, speed, panels, status file, log drain into the log tab) and
// the window's refresh (status bar, speed graph, caption, tray, connection
// list), then the repaint it asked for. Once idle with a 100,000-line log, once
// while 20 connections download from vexlo-nserv (rate-limited so that the
// download lasts the whole run) and log every article.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "engine/EngineStatus.h"
#include "support/ChildProcess.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "ui/window/MainWindow.h"

namespace fs = std::filesystem;
using namespace vexlo;

namespace {

QApplication& app() {
    static int argc = 1;
    static char arg0[] = "bench_window_tick";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct Rig {
    test::TempDir dir;
    test::ChildProcess server;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    std::string error;

    explicit Rig(bool download) {
        app();
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        std::string config = "[Basic]\nCheckForNewVersion=0\nRegisterNZBextension=0\nLowFreeSpace=1\n"
                             "[Log]\nMaxLines=100000\nDetailedLog=1\nLogToFile=0\n";
        fs::create_directories(dir / "data" / "misc");
        if (download) {
            fs::create_directories(dir / "post");
            for (int i = 0; i < 4; ++i) test::writeFile(dir / "post" / ("f" + std::to_string(i) + ".bin"), test::randomBytes(30'000'000, 11 + i));
            if (!server.start({VEXLO_NSERV, "--dir", (dir / "post").string(), "--port", "0", "--port-file",
                               (dir / "port").string(), "--article-size", "250000", "--nzb", (dir / "post.nzb").string()},
                              dir / "nserv.log") ||
                !test::waitUntil([&] { return fs::exists(dir / "port") && !test::readFile(dir / "port").empty(); },
                                 std::chrono::seconds(20))) {
                error = "vexlo-nserv did not start";
                return;
            }
            // 20 connections held to 6 MB/s: 120 MB last about 20 s.
            config += "[Server]\nServerAddress=127.0.0.1\nServerPort=" + test::readFile(dir / "port") +
                      "\nNumberOfConnections=20\n[Connection]\nMaxSpeed=12000\n";
        }
        test::writeFile(dir / "data" / "misc" / "config.vex", config);
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        if (!c->start()) {
            error = "the controller did not start";
            return;
        }
        w = std::make_unique<MainWindow>(*c);
        w->resize(1100, 700);
        w->show();
        // A full log: 100,000 lines.
        for (int i = 0; i < 100000; ++i)
            LogQueue::instance().push({false, LogNormal, "[15.12.2026 14:00:00] [Main] an earlier line number " + std::to_string(i)});
        c->logFacility().Updatelog();
        QApplication::processEvents();
        if (download) {
            c->engineStatus()->ManualLevel = 5;
            c->engineStatus()->SetspeedLimit(5);
            c->importNzb((dir / "post.nzb").string(), "");
            c->setConnected(true);
            // Until the workers are busy.
            test::waitUntil([&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return c->engineStatus()->CurrentSpeed > 1000;
            }, std::chrono::seconds(20));
        }
    }
    ~Rig() {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
        server.stop(std::chrono::seconds(5));
    }
    // One tick and the repaint it caused; adds the microseconds of each to the sums.
    void tick() {
        const auto t0 = std::chrono::steady_clock::now();
        c->statusTick();
        const auto t1 = std::chrono::steady_clock::now();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        const auto t2 = std::chrono::steady_clock::now();
        tickUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        paintUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
        ++ticks;
    }
    void report(benchmark::State& state) const {
        state.counters["tick_us"] = ticks ? tickUs / ticks : 0;
        state.counters["paint_us"] = ticks ? paintUs / ticks : 0;
    }
    double tickUs = 0, paintUs = 0;
    int ticks = 0;
    // The rest of a second of the event loop, untimed (workers hand over their results here).
    static void between(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void BM_TickIdle(benchmark::State& state) {
    Rig rig(false);
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    for (auto _ : state) rig.tick();
    rig.report(state);
}
BENCHMARK(BM_TickIdle)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_TickDownloading20(benchmark::State& state) {
    Rig rig(true);
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    double speed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Rig::between(100);
        state.ResumeTiming();
        rig.tick();
        speed = rig.c->engineStatus()->CurrentSpeed;
    }
    state.counters["kB_per_s"] = speed;
    rig.report(state);
}
BENCHMARK(BM_TickDownloading20)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
