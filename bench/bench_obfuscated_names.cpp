// What giving an obfuscated 1 GB post its real names adds to its completion: every
// file of the folder is sized, hashed over its first 16 KiB and renamed. Posts of
// 50 x 20 MiB and 1000 x 1 MiB files (random first 16 KiB, the rest sparse: the step
// never reads further).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/par2/Par2.h"
#include "postproc/ObfuscatedNames.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using namespace vexlo;

namespace {

struct Post {
    fs::path dir;
    TPar2 set;
    std::vector<std::string> random, real;
};

// files x size bytes; the set describes each by its real name, size and 16 KiB MD5.
Post makePost(int files, std::size_t size) {
    Post p;
    const char* env = std::getenv("VEXLO_BENCH_DIR");
    p.dir = fs::path(env && *env ? env : fs::temp_directory_path().string()) /
            ("vexlo-bench-obfuscated-" + std::to_string(files));
    fs::remove_all(p.dir);
    fs::create_directories(p.dir);
    p.set.folder = p.dir.string() + "/";
    for (int i = 0; i < files; ++i) {
        const std::string head = test::randomBytes(16384, 1000 + i);
        const std::string real = "post.part" + std::to_string(i + 1) + ".rar";
        const auto md5 = test::md5Of(head);
        std::string random;
        for (auto b : test::md5Of(real)) random += "0123456789abcdef"[b >> 4], random += "0123456789abcdef"[b & 15];
        const fs::path path = p.dir / random;
        std::ofstream(path, std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
        fs::resize_file(path, size);
        Tfileinfo f;
        f.name = real;
        f.length = static_cast<std::int64_t>(size);
        std::copy(md5.begin(), md5.end(), f.md5_16k.begin());
        p.set.files.push_back(std::move(f));
        p.random.push_back(path.string());
        p.real.push_back((p.dir / real).string());
    }
    return p;
}

void renameStep(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    Post p = makePost(files, (std::size_t{1000} << 20) / static_cast<std::size_t>(files));
    for (auto _ : state) {
        int renamed = 0;
        for (std::size_t i = 0; i < p.random.size(); ++i) {
            const std::string name = describedName(p.set, p.random[i]);
            if (!name.empty() && ::rename(p.random[i].c_str(), (p.set.folder + name).c_str()) == 0) ++renamed;
        }
        if (renamed != files) state.SkipWithError("a file was not renamed");
        state.PauseTiming();
        for (std::size_t i = 0; i < p.random.size(); ++i) ::rename(p.real[i].c_str(), p.random[i].c_str());
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    fs::remove_all(p.dir);
}

}  // namespace

BENCHMARK(renameStep)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
