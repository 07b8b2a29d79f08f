// One decoder job: 64 yEnc part files of 768,000 bytes (48 MiB) joined into the
// output file, with the file's MD5 (a .par2 file in the folder) and without it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "codec/Crc32.h"
#include "engine/PartFile.h"
#include "postproc/DecoderThread.h"
#include "support/ArticleEncoders.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// 64 parts of 768,000 bytes make an output of 49,152,000 bytes, which the size check in the loop
// expects.
constexpr int kParts = 64;
constexpr std::size_t kPartBytes = 768000;

// Turns the decoder's finish callback into a blocking wait: decoderFinished stores the report
// under the mutex and sets done_, and wait blocks until done_, clears it for the next job and
// returns a copy of the report.
class WaitingHost : public DecoderHost {
public:
    DecoderOptions decoderOptions() override { return {}; }
    // The system temp folder is used as the secondary output folder.
    fs::path secondaryOutputFolder() override { return fs::temp_directory_path(); }
    void decoderProgress(const std::string&, int) override {}
    void decoderFinished(const DecodeReport& r) override {
        std::lock_guard lock(m_);
        last_ = r;
        done_ = true;
        cv_.notify_all();
    }
    DecodeReport wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return done_; });
        // Clearing the flag here lets the same host wait for the next job; a second finish before
        // wait would overwrite the first report.
        done_ = false;
        return last_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    DecodeReport last_;
};

// CPU time of all threads in the process, so the decoder thread's work counts; the difference of
// two readings gives the CPU spent between them.
double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The part bodies as a worker stores them.
const std::vector<std::string>& parts() {
    static const std::vector<std::string> p = [] {
        std::vector<std::string> v;
        const std::string data = test::randomBytes(kParts * kPartBytes, 11);
        const std::string total = std::to_string(data.size());
        for (int i = 0; i < kParts; ++i) {
            const std::string piece = data.substr(i * kPartBytes, kPartBytes);
            // Part positions are 1-based and absolute: part 2 (i = 1) covers bytes 768001 to
            // 1536000, and its trailer carries the part size and the piece's own CRC-32.
            const std::size_t begin = i * kPartBytes + 1;
            v.push_back("=ybegin part=" + std::to_string(i + 1) + " total=" + std::to_string(kParts) +
                        " line=128 size=" + total + " name=bench.bin\r\n=ypart begin=" + std::to_string(begin) +
                        " end=" + std::to_string(begin + kPartBytes - 1) + "\r\n" + test::yencLines(piece) +
                        "=yend size=" + std::to_string(kPartBytes) + " part=" + std::to_string(i + 1) +
                        " pcrc32=" + hex8(Crc32Update(0, piece.data(), piece.size())) + "\r\n");
        }
        return v;
    }();
    return p;
}

void BM_DecoderJob(benchmark::State& state) {
    const bool withPar2 = state.range(0) == 1;
    InlineMainThread inlineMain;
    // install returns the MainThread that was in place, which is put back once the decoder thread
    // has been stopped.
    MainThread* previous = MainThread::install(&inlineMain);
    test::TempDir dir;
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(out);
    // Argument 1 puts a .par2 file in the output folder, the case the label calls "with MD5".
    if (withPar2) saveFileAtomic(out / "bench.par2", "index");
    WaitingHost host;
    TDecoderThread thread(host);
    thread.start();
    double cpu = 0;  // of the whole process (the decoder thread's work) during the jobs
    for (auto _ : state) {
        // The input folder and all 64 part files are written again before each job, with the timer
        // paused.
        state.PauseTiming();
        fs::create_directories(in);
        for (int i = 0; i < kParts; ++i) writePartFile(in, i + 1, parts()[i]);
        state.ResumeTiming();
        const double c0 = processCpuSeconds();
        thread.AddtoDecoderthread(in.string(), out.string(), "id", "bench", kParts);
        // Blocks until decoderFinished runs; with UseRealTime the wall time of the whole job is
        // what gets reported.
        const DecodeReport r = host.wait();
        cpu += processCpuSeconds() - c0;
        state.PauseTiming();
        // A missing output or a size other than 49,152,000 bytes ends the run with an error
        // instead of timing a failed job.
        if (r.outputPath.empty() || fs::file_size(r.outputPath) != kParts * kPartBytes) {
            state.SkipWithError("the job did not decode the file");
            break;
        }
        fs::remove(r.outputPath);
        // The log queue is emptied on each pass, outside the timing.
        LogQueue::instance().takeAll();
        state.ResumeTiming();
    }
    // The thread is stopped and joined before the previous MainThread is installed again.
    thread.terminate();
    thread.join();
    MainThread::install(previous);
    state.SetLabel(withPar2 ? "with MD5" : "without MD5");
    // For example, 10 iterations are 491,520,000 bytes, about 0.458 GiB.
    const double gb = static_cast<double>(state.iterations()) * kParts * kPartBytes / (1024.0 * 1024 * 1024);
    // The check avoids a division by zero when no iteration ran.
    if (gb > 0) state.counters["cpu_s_per_GiB"] = cpu / gb;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kParts * kPartBytes));
}
BENCHMARK(BM_DecoderJob)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
