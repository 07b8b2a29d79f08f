// The completion check of an intact 200 MB post that was just downloaded: the scan
// that reads every file against the match by the block CRCs gathered while decoding
// (bytes read and CPU time), and what gathering costs the decoder next to the MD5
// it would compute otherwise. VEXLO_BENCH_DIR chooses where the post is made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/ChunkCrcs.h"
#include "codec/Md5.h"
#include "codec/par2/Par2.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 4;
constexpr std::size_t kFileSize = std::size_t{50} << 20;  // 4 x 50 MiB
constexpr std::size_t kArticle = 716800;                  // decoded bytes per article

fs::path benchDir() {
    const char* env = std::getenv("VEXLO_BENCH_DIR");
    return fs::path(env && *env ? env : fs::temp_directory_path().string()) / "vexlo-bench-par2crc";
}

std::string fileName(int i) { return "data" + std::to_string(i) + ".bin"; }

std::string fileBytes(int i) {
    std::mt19937_64 rng(100 + i);
    std::string s(kFileSize, '\0');
    for (std::size_t at = 0; at < s.size(); at += 8) {
        const std::uint64_t w = rng();
        std::memcpy(s.data() + at, &w, 8);
    }
    return s;
}

// The CRCs a decode of the file gathers, articles taken in a mixed order as on arrival.
std::shared_ptr<vexlo::ChunkCrcs> gather(const std::string& bytes, std::int64_t blockSize = 0) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < bytes.size(); at += kArticle) starts.push_back(at);
    std::shuffle(starts.begin(), starts.end(), std::mt19937(1));
    auto crcs = std::make_shared<vexlo::ChunkCrcs>(static_cast<std::int64_t>(bytes.size()), blockSize);
    for (std::size_t at : starts) crcs->add(static_cast<std::int64_t>(at), bytes.data() + at, std::min(kArticle, bytes.size() - at));
    return crcs;
}

// The post with two block sizes, one on the 4 KiB grid and one off it (as par2 picks them).
struct Post {
    bool ok = false;
    std::vector<std::shared_ptr<vexlo::ChunkCrcs>> crcs;       // gathered without knowing the set
    std::vector<std::shared_ptr<vexlo::ChunkCrcs>> crcsKnown;  // with the off-grid set's block size
};

const Post& post() {
    static Post p = [] {
        Post made;
        const fs::path dir = benchDir();
        fs::create_directories(dir);
        std::string names;
        for (int i = 0; i < kFiles; ++i) {
            const std::string bytes = fileBytes(i);
            if (!fs::exists(dir / fileName(i))) vexlo::test::writeFile(dir / fileName(i), bytes);
            made.crcs.push_back(gather(bytes));
            made.crcsKnown.push_back(gather(bytes, 768000));
            names += " " + fileName(i);
        }
        for (const char* set : {"aligned", "offgrid"}) {
            if (fs::exists(dir / (std::string(set) + ".par2"))) continue;
            const std::string size = std::string(set) == "aligned" ? "786432" : "768000";
            if (vexlo::test::runCommand("cd " + vexlo::test::shellQuote(dir.string()) + " && par2 c -q -q -s" + size +
                                        " -c2 -n1 " + set + ".par2" + names + " >/dev/null 2>&1") != 0)
                return made;
        }
        made.ok = true;
        return made;
    }();
    return p;
}

std::string setPath(int which) { return (benchDir() / (which == 0 ? "aligned.par2" : "offgrid.par2")).string(); }

// Before: every file scanned from disk (the page cache, as they were just written).
void BM_CheckByScan(benchmark::State& state) {
    if (!post().ok) return state.SkipWithError("cannot make the post with par2 c");
    std::int64_t read = 0;
    for (auto _ : state) {
        vexlo::TPar2 set;
        set.ReadPar2File(setPath(static_cast<int>(state.range(0))));
        const std::int64_t before = vexlo::TPar2::DataBytesRead();
        for (int i = 0; i < kFiles; ++i) set.ScanDataFile((benchDir() / fileName(i)).string());
        read = vexlo::TPar2::DataBytesRead() - before;
        if (set.blocksFound != set.blocksTotal) state.SkipWithError("set not complete");
    }
    state.counters["bytes_read"] = static_cast<double>(read);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

// After: every file found whole by its block CRCs. Arg 0 the set on the grid, 1 off it,
// 2 off it with the block size known while decoding (the index file came first).
void BM_CheckByChunkCrcs(benchmark::State& state) {
    if (!post().ok) return state.SkipWithError("cannot make the post with par2 c");
    const auto& crcs = state.range(0) == 2 ? post().crcsKnown : post().crcs;
    std::int64_t read = 0;
    for (auto _ : state) {
        vexlo::TPar2 set;
        set.ReadPar2File(setPath(state.range(0) == 0 ? 0 : 1));
        const std::int64_t before = vexlo::TPar2::DataBytesRead();
        for (int i = 0; i < kFiles; ++i) set.MatchFileCrcs(*crcs[i], (benchDir() / fileName(i)).string());
        read = vexlo::TPar2::DataBytesRead() - before;
        if (set.blocksFound != set.blocksTotal) state.SkipWithError("set not complete");
    }
    state.counters["bytes_read"] = static_cast<double>(read);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

// The decoder's extra work per decoded byte: gathering the CRCs (arg: the block size
// known ahead, 0 for none), or the whole-file MD5.
void BM_DecodeExtraChunkCrcs(benchmark::State& state) {
    const std::string bytes = fileBytes(0);
    for (auto _ : state) benchmark::DoNotOptimize(gather(bytes, state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

void BM_DecodeExtraMd5(benchmark::State& state) {
    const std::string bytes = fileBytes(0);
    for (auto _ : state) {
        vexlo::Md5 md5;
        for (std::size_t at = 0; at < bytes.size(); at += kArticle) md5.update(bytes.data() + at, std::min(kArticle, bytes.size() - at));
        benchmark::DoNotOptimize(md5.final());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}

}  // namespace

BENCHMARK(BM_CheckByScan)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CheckByChunkCrcs)->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeExtraChunkCrcs)->Arg(0)->Arg(768000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeExtraMd5)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
