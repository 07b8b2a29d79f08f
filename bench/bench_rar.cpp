// RAR extraction speed: stored multi-volume RAR4 and RAR5 archives (and an
// AES-256 encrypted stored one) against a plain copy of the same bytes, and
// the compressed RAR4 and RAR5 archives of the shared fixtures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../tests/codec/test_rar4_writer.h"
#include "../tests/codec/test_rar_writer.h"
#include "codec/rar/RarArchive.h"

namespace fs = std::filesystem;
using vexlo::test::Rar4Writer;
using vexlo::test::Rar5Encryption;
using vexlo::test::Rar5Writer;

namespace {

// 256 MiB of payload per archive set. The multi-volume extractions report this many bytes per
// iteration, and so does the plain copy.
constexpr std::size_t DataSize = 256u << 20;
// Volume size passed to both multi-volume writers, 32 MiB.
constexpr std::size_t VolumeData = 32u << 20;

// Built once per process: generates the payload and writes the RAR5 and RAR4 volume sets plus one
// encrypted single archive into a per-process temp folder. Its destructor deletes everything.
struct Workspace {
    fs::path dir;
    std::vector<fs::path> volumes, rar4Volumes;
    fs::path encrypted;
    Workspace() {
        dir = fs::temp_directory_path() / ("vexlo-bench-rar-" + std::to_string(::getpid()));
        fs::create_directories(dir / "out");
        std::string data(DataSize, '\0');
        std::uint64_t x = 88172645463325252ull;
        // Xorshift64 steps fill the string 8 bytes at a time. DataSize is a multiple of 8, so no
        // tail is left as zeros. The same seed gives the same bytes each run.
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&data[i], &x, 8);
        }
        volumes = Rar5Writer::multiVolume(dir, "movie", {"movie.mkv", data, "", false}, VolumeData);
        rar4Volumes = Rar4Writer::multiVolume(dir, "old", "old.mkv", data, VolumeData);
        Rar5Encryption enc;
        enc.password = "bench";
        encrypted = dir / "secret.rar";
        // Only the first half of the data, 128 MiB, goes into the encrypted archive. That is why
        // its benchmark reports DataSize / 2.
        std::string archive = Rar5Writer::single({{"secret.mkv", data.substr(0, DataSize / 2), "", false}}, &enc);
        std::ofstream(encrypted, std::ios::binary).write(archive.data(), static_cast<std::streamsize>(archive.size()));
    }
    ~Workspace() {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup at exit from throwing.
        fs::remove_all(dir, ec);
    }
};

// The static is created on the first call, outside any timed loop, and then shared by every
// benchmark.
Workspace& workspace() {
    static Workspace w;
    return w;
}

void clearOut() {
    std::error_code ec;
    // Deletes the entries of "out" but keeps the folder, which each run writes into.
    for (const auto& e : fs::directory_iterator(workspace().dir / "out")) fs::remove_all(e.path(), ec);
}

// The baseline: the volumes' bytes copied into one file, synced like an extracted file.
void BM_PlainCopy(benchmark::State& state) {
    Workspace& w = workspace();
    // Copies in 1 MiB chunks.
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        // O_TRUNC makes each iteration rewrite the file from empty.
        int out = ::open((w.dir / "out" / "copy.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const auto& v : w.volumes) {
            int in = ::open(v.c_str(), O_RDONLY);
            ssize_t n;
            while ((n = ::read(in, buf.data(), buf.size())) > 0)
                if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) state.SkipWithError("write failed");
            ::close(in);
        }
        ::fsync(out);
        ::close(out);
        // Deleting the output is kept out of the measured time. The same pattern is used in
        // extract().
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
    }
    // Reports DataSize, not the raw volume bytes, so throughput compares directly with the
    // extractions.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DataSize));
}

void extract(benchmark::State& state, const fs::path& first, const std::string& password, std::size_t bytes) {
    for (auto _ : state) {
        vexlo::RarArchive rar;
        rar.FileName = first;
        rar.Directory = workspace().dir / "out";
        rar.Password = password;
        // The benchmark argument chooses WriteInPlace. Every registration below supplies one, so
        // range(0) is always set.
        rar.WriteInPlace = state.range(0) != 0;
        // A failed extraction marks the benchmark skipped with the archive's message. The break
        // ends the loop at once.
        if (!rar.Process()) {
            state.SkipWithError(rar.ErrorMessage().c_str());
            break;
        }
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
    }
    // bytes is the unpacked size of one extraction, so the rate is in payload bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ExtractStoredMultiVolume(benchmark::State& state) {
    extract(state, workspace().volumes.front(), "", DataSize);
}

void BM_ExtractEncryptedStored(benchmark::State& state) {
    extract(state, workspace().encrypted, "bench", DataSize / 2);
}

void BM_ExtractStoredRar4MultiVolume(benchmark::State& state) {
    extract(state, workspace().rar4Volumes.front(), "", DataSize);
}

// The shared fixtures, read in place (VEXLO_SHARED_DIR, else the folder configured at build time).
fs::path fixture(const char* name) {
    const char* env = std::getenv("VEXLO_SHARED_DIR");
    // A set but empty VEXLO_SHARED_DIR also falls back to the build-time folder.
    fs::path shared = env && *env ? fs::path(env) : fs::path(VEXLO_SHARED_DIR_DEFAULT);
    return shared / "testdata" / "rar" / name;
}

// Compressed archives: the bytes of the regular files they unpack to.
void BM_ExtractCompressedRar4(benchmark::State& state) {
    // 2 * 20111 + 20 = 40242 bytes per extraction.
    extract(state, fixture("rar4-compress-normal.rar"), "", 2 * 20111 + 20);
}

// 242 MB of text in PPMd and LZSS blocks over four volumes.
void BM_ExtractCompressedRar4MultiVolume(benchmark::State& state) {
    // 241647978 + 40242 = 241688220 bytes per extraction.
    extract(state, fixture("rar4-multivolume.part0001.rar"), "", 241647978 + 2 * 20111 + 20);
}

void BM_ExtractCompressedRar5MultiVolume(benchmark::State& state) {
    // 144608 + 365672 = 510280 bytes per extraction.
    extract(state, fixture("rar5-multiarchive.part01.rar"), "", 144608 + 365672);
}

void BM_ExtractCompressedRar5Solid(benchmark::State& state) {
    // 1200 + 6 * 4096 = 25776 bytes per extraction.
    extract(state, fixture("rar5-solid.rar"), "", 1200 + 6 * 4096);
}

}  // namespace

// Wall-clock time because the work is mostly file I/O and fsync.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs twice, as inPlace=0 and inPlace=1. Only the stored multi-volume sets get the second
// variant.
BENCHMARK(BM_ExtractStoredMultiVolume)->Arg(0)->Arg(1)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractEncryptedStored)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractStoredRar4MultiVolume)->Arg(0)->Arg(1)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCompressedRar4)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCompressedRar4MultiVolume)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCompressedRar5MultiVolume)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCompressedRar5Solid)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
