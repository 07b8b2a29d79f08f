// RAR extraction speed: a stored multi-volume archive (and an AES-256
// encrypted stored one) against a plain copy of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../tests/codec/test_rar_writer.h"
#include "codec/rar/RarArchive.h"

namespace fs = std::filesystem;
using vexlo::test::Rar5Encryption;
using vexlo::test::Rar5Writer;

namespace {

constexpr std::size_t DataSize = 256u << 20;
constexpr std::size_t VolumeData = 32u << 20;

struct Workspace {
    fs::path dir;
    std::vector<fs::path> volumes;
    fs::path encrypted;
    Workspace() {
        dir = fs::temp_directory_path() / ("vexlo-bench-rar-" + std::to_string(::getpid()));
        fs::create_directories(dir / "out");
        std::string data(DataSize, '\0');
        std::uint64_t x = 88172645463325252ull;
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&data[i], &x, 8);
        }
        volumes = Rar5Writer::multiVolume(dir, "movie", {"movie.mkv", data, "", false}, VolumeData);
        Rar5Encryption enc;
        enc.password = "bench";
        encrypted = dir / "secret.rar";
        std::string archive = Rar5Writer::single({{"secret.mkv", data.substr(0, DataSize / 2), "", false}}, &enc);
        std::ofstream(encrypted, std::ios::binary).write(archive.data(), static_cast<std::streamsize>(archive.size()));
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

void clearOut() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(workspace().dir / "out")) fs::remove_all(e.path(), ec);
}

// The baseline: the volumes' bytes copied into one file, synced like an extracted file.
void BM_PlainCopy(benchmark::State& state) {
    Workspace& w = workspace();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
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
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DataSize));
}

void extract(benchmark::State& state, const fs::path& first, const std::string& password, std::size_t bytes) {
    for (auto _ : state) {
        vexlo::RarArchive rar;
        rar.FileName = first;
        rar.Directory = workspace().dir / "out";
        rar.Password = password;
        rar.WriteInPlace = state.range(0) != 0;
        if (!rar.Process()) state.SkipWithError(rar.ErrorMessage().c_str());
        state.PauseTiming();
        clearOut();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ExtractStoredMultiVolume(benchmark::State& state) {
    extract(state, workspace().volumes.front(), "", DataSize);
}

void BM_ExtractEncryptedStored(benchmark::State& state) {
    extract(state, workspace().encrypted, "bench", DataSize / 2);
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractStoredMultiVolume)->Arg(0)->Arg(1)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractEncryptedStored)->Arg(0)->ArgName("inPlace")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
