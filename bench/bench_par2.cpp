// PAR2 verification of a 1 GB set: our reader and sliding scan against "par2 v"
// on the same files in the same run (wall and CPU time), and the rolling scan
// over data that matches no block.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec/par2/Par2.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// prepareSet writes each file in whole 1 MiB buffers, so kFileSize must stay a multiple of 1 MiB.
// A changed kFiles or kFileSize only takes effect once the old folder is deleted, because
// prepareSet keeps any set.par2 it finds.
constexpr int kFiles = 8;
constexpr std::size_t kFileSize = std::size_t{128} << 20;  // 8 x 128 MiB = 1 GiB

// All three benchmarks share this folder, so the 1 GiB set is made once and reused by later runs.
// VEXLO_BENCH_DIR is used only when it is set and non-empty; otherwise the system temp folder is
// used.
fs::path benchDir() {
    const char* env = std::getenv("VEXLO_BENCH_DIR");
    return fs::path(env && *env ? env : fs::temp_directory_path().string()) / "vexlo-bench-par2";
}

// Runs par2 with `args` inside the bench folder, its output discarded; returns its exit code.
int runPar2(const std::string& args) {
    // The folder is shell-quoted because it may come from the environment. Running par2 inside the
    // folder keeps the file names in the set relative. A failed cd also gives a non-zero code.
    return vexlo::test::runCommand("cd " + vexlo::test::shellQuote(benchDir().string()) + " && par2 " + args +
                                   " >/dev/null 2>&1");
}

// Makes the set once: random files and "par2 c" with 1 MiB blocks.
bool prepareSet() {
    // -1 means not tried yet, 0 means par2 c failed and 1 means ready. A failure is therefore
    // reported to every later benchmark without running par2 again in this process.
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    const fs::path dir = benchDir();
    // An existing set.par2 is taken as proof of a finished set; the data files are not checked.
    if (!fs::exists(dir / "set.par2")) {
        fs::create_directories(dir);
        // The fixed seed means a remade set always has the same bytes.
        std::mt19937_64 rng(42);
        std::vector<std::uint64_t> buf(1 << 17);  // 1 MiB
        // The set uses 1 MiB blocks (8 x 128 = 1024 source blocks), 2 recovery blocks and 1
        // recovery file; each -q makes par2 quieter.
        std::string args = "c -q -q -s1048576 -c2 -n1 set.par2";
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "data" + std::to_string(i) + ".bin";
            std::ofstream f(dir / name, std::ios::binary);
            for (std::size_t done = 0; done < kFileSize; done += buf.size() * 8) {
                for (auto& w : buf) w = rng();
                f.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size() * 8));
            }
            args += " " + name;
        }
        // set.par2 is missing after a failure, so the next process tries to make the set again.
        if (runPar2(args) != 0) {
            ready = 0;
            return false;
        }
    }
    ready = 1;
    return true;
}

// RUSAGE_CHILDREN counts only child processes that have ended and been waited for. The difference
// across one par2 run is that run's CPU time, user plus system. For example, 1 s and 250000 us
// give 1.25.
double childCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// BM_VexloVerify reads this for its ratio. It stays 0, and the ratio is left out, when
// BM_Par2ToolVerify did not run earlier in the same process.
double par2WallSeconds = 0;  // last "par2 v" run, for the ratio

void BM_Par2ToolVerify(benchmark::State& state) {
    if (!prepareSet()) {
        state.SkipWithError("cannot make the set with par2 c");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = childCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = runPar2("v -q set.par2");
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // UseManualTime makes this wall time, which includes the shell's start-up, the iteration's
        // only time.
        state.SetIterationTime(w);
        wall += w;
        // MeasureProcessCPUTime sees only this process, so par2's own CPU time is reported through
        // this counter.
        cpu += childCpuSeconds() - c0;
        if (rc != 0) state.SkipWithError("par2 v failed");
    }
    par2WallSeconds = wall / state.iterations();
    state.counters["wall_s"] = wall / state.iterations();
    state.counters["cpu_s"] = cpu / state.iterations();
    // For example, 3 iterations x 8 files x 128 MiB give 3 GiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

void BM_VexloVerify(benchmark::State& state) {
    if (!prepareSet()) {
        state.SkipWithError("cannot make the set with par2 c");
        return;
    }
    const fs::path dir = benchDir();
    double wall = 0;
    for (auto _ : state) {
        // The time covers the full verify: reading the index, reading each recovery file, scanning
        // the data and classifying the set.
        const auto t0 = std::chrono::steady_clock::now();
        vexlo::TPar2 set;
        if (!set.ReadPar2File((dir / "set.par2").string())) state.SkipWithError("set not read");
        for (const auto& v : fs::directory_iterator(dir))
            if (v.path().filename().string().find(".vol") != std::string::npos) set.ReadRecoveryFile(v.path().string());
        for (int i = 0; i < kFiles; ++i) set.ScanDataFile((dir / ("data" + std::to_string(i) + ".bin")).string());
        if (set.ClassifySet() != vexlo::SetComplete) state.SkipWithError("set not complete");
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(w);
        wall += w;
    }
    state.counters["wall_s"] = wall / state.iterations();
    // A value above 1 means this reader is faster. For example, par2 at 2.0 s against 0.5 s here
    // gives 4.
    if (par2WallSeconds > 0) state.counters["par2v_over_vexlo"] = par2WallSeconds / (wall / state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

// Sliding over data that holds no block of the set: one rolling CRC step per byte.
void BM_SlidingScanNoMatch(benchmark::State& state) {
    if (!prepareSet()) {
        state.SkipWithError("cannot make the set with par2 c");
        return;
    }
    const fs::path dir = benchDir();
    // This 256 MiB file uses seed 7, not the set's seed 42. It is made once and kept next to the
    // set.
    const fs::path foreign = dir / "foreign.bin";
    if (!fs::exists(foreign)) {
        std::mt19937_64 rng(7);
        std::vector<std::uint64_t> buf(1 << 17);
        std::ofstream f(foreign, std::ios::binary);
        for (int mb = 0; mb < 256; ++mb) {
            for (auto& w : buf) w = rng();
            f.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size() * 8));
        }
    }
    vexlo::TPar2 set;
    set.ReadPar2File((dir / "set.par2").string());
    // DoNotOptimize keeps the scan's result in use, so the call cannot be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(set.ScanDataFile(foreign.string()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{256} << 20));
}

}  // namespace

// Only 3 iterations run, because each one reads the whole 1 GiB.
BENCHMARK(BM_Par2ToolVerify)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VexloVerify)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlidingScanNoMatch)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
