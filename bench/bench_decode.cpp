// yEnc decoding (scalar and vector kernels), CRC-32 and MD5 throughput.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/Md5.h"
#include "codec/YencDecoder.h"
#include "support/ArticleEncoders.h"
#include "support/TestData.h"

using namespace vexlo;

namespace {

// A 768,000-byte article with 128-character lines, as posted.
const std::string& sampleArticle() {
    static const std::string a = [] {
        const std::string data = test::randomBytes(768000, 42);
        std::string s = "=ybegin part=1 total=1 line=128 size=768000 name=bench.bin\r\n=ypart begin=1 end=768000\r\n";
        s += test::yencLines(data);
        s += "=yend size=768000 part=1 pcrc32=" + hex8(Crc32Update(0, data.data(), data.size())) + "\r\n";
        return s;
    }();
    return a;
}

void BM_YencDecode(benchmark::State& state) {
    const auto kernel = static_cast<YencKernel>(state.range(0));
    if (!yencKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this CPU");
        return;
    }
    const std::string& a = sampleArticle();
    std::string out;
    Md5 md5;
    Yencres res;
    for (auto _ : state) {
        out.clear();
        DecodeYencPart(a, out, false, res, md5, kernel);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(yencKernelName(kernel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size()));
}
BENCHMARK(BM_YencDecode)
    ->Arg(static_cast<int>(YencKernel::Scalar))
    ->Arg(static_cast<int>(YencKernel::Sse2))
    ->Arg(static_cast<int>(YencKernel::Avx2))
    ->Arg(static_cast<int>(YencKernel::Avx512));

void BM_Crc32(benchmark::State& state) {
    const std::string data = test::randomBytes(1 << 20, 42);
    const bool table = state.range(0) == 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table ? Crc32UpdateTable(0, data.data(), data.size())
                                       : Crc32Update(0, data.data(), data.size()));
    state.SetLabel(table ? "table" : (crc32HasVclmul() ? "vpclmulqdq" : (crc32HasClmul() ? "clmul" : "table")));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32)->Arg(0)->Arg(1);

// The peer: zlib's CRC-32 on the same buffer.
void BM_Crc32Zlib(benchmark::State& state) {
    const std::string data = test::randomBytes(1 << 20, 42);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32Zlib);

// The same input as a peer's benchmark: the files article.yenc and data.bin in the
// folder VEXLO_BENCH_INPUT (bench/yenc_vs_yencode.sh writes them); skipped without it.
std::string inputFile(const char* name) {
    const char* dir = std::getenv("VEXLO_BENCH_INPUT");
    if (!dir) return {};
    std::ifstream f(std::string(dir) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void BM_YencDecodeFile(benchmark::State& state) {
    const std::string a = inputFile("article.yenc");
    if (a.empty()) {
        state.SkipWithError("VEXLO_BENCH_INPUT/article.yenc missing");
        return;
    }
    std::string out;
    Md5 md5;
    Yencres res;
    for (auto _ : state) {
        out.clear();
        DecodeYencPart(a, out, false, res, md5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(yencKernelName(YencKernel::Auto));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size()));
}
BENCHMARK(BM_YencDecodeFile);

void BM_Crc32File(benchmark::State& state) {
    const std::string data = inputFile("data.bin");
    if (data.empty()) {
        state.SkipWithError("VEXLO_BENCH_INPUT/data.bin missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Crc32Update(0, data.data(), data.size()));
    state.SetLabel(crc32HasVclmul() ? "vpclmulqdq" : (crc32HasClmul() ? "clmul" : "table"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32File);

void BM_Md5(benchmark::State& state) {
    const std::string data = test::randomBytes(1 << 20, 42);
    for (auto _ : state) benchmark::DoNotOptimize(Md5::of(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5);

}  // namespace

BENCHMARK_MAIN();
