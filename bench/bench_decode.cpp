// yEnc decoding (scalar and vector kernels), CRC-32 and MD5 throughput.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/Md5.h"
#include "codec/YencDecoder.h"
#include "codec/YencNntpDecoder.h"
#include "support/ArticleEncoders.h"
#include "support/TestData.h"

using namespace vexlo;

namespace {

// A 768,000-byte article with 128-character lines, as posted.
const std::string& sampleArticle() {
    // Built once on first use and shared by every benchmark that calls it; seed 42 makes the bytes
    // the same on each run, so results compare across builds.
    static const std::string a = [] {
        const std::string data = test::randomBytes(768000, 42);
        // The header and part line declare a single part covering bytes 1 to 768000, the whole
        // data, with 128-character lines.
        std::string s = "=ybegin part=1 total=1 line=128 size=768000 name=bench.bin\r\n=ypart begin=1 end=768000\r\n";
        s += test::yencLines(data);
        // The trailer carries the CRC-32 of the raw data, started from 0, so the decoder has a
        // checksum of the decoded bytes to compare with.
        s += "=yend size=768000 part=1 pcrc32=" + hex8(Crc32Update(0, data.data(), data.size())) + "\r\n";
        return s;
    }();
    return a;
}

void BM_YencDecode(benchmark::State& state) {
    // The argument is the YencKernel value registered below, cast back so one function can time
    // each kernel in turn.
    const auto kernel = static_cast<YencKernel>(state.range(0));
    // A kernel the CPU lacks gives a skipped row instead of a timing; Auto is not registered here,
    // so each row names one explicit kernel.
    if (!yencKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this CPU");
        return;
    }
    const std::string& a = sampleArticle();
    // The buffer is sized from the encoded length and allocated once, outside the timed loop, then
    // overwritten by every pass.
    std::vector<char> out(yencOutputRoom(a.size()));  // the pointer form, as the workers and the decoder call it
    Md5 md5;
    Yencres res;
    // Each pass decodes the whole article into the same buffer with the same res and md5 objects;
    // DoNotOptimize on the return value keeps the call from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(DecodeYencPart(a, out.data(), false, res, md5, kernel));
    state.SetLabel(yencKernelName(kernel));
    // Throughput counts encoded article bytes, header and trailer included, not the 768000 decoded
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size()));
}
// Four rows, one for each explicit kernel.
BENCHMARK(BM_YencDecode)
    ->Arg(static_cast<int>(YencKernel::Scalar))
    ->Arg(static_cast<int>(YencKernel::Sse2))
    ->Arg(static_cast<int>(YencKernel::Avx2))
    ->Arg(static_cast<int>(YencKernel::Avx512));

// NNTP mode on the built-in article with its dots doubled and the end line, one piece.
void BM_YencNntp(benchmark::State& state) {
    const auto kernel = static_cast<YencKernel>(state.range(0));
    if (!yencKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this CPU");
        return;
    }
    // Built once: every line that starts with a dot gets a second dot, as the wire carries it,
    // e.g. ".abc\r\n" becomes "..abc\r\n", and a lone ".\r\n" end line closes the article.
    static const std::string raw = [] {
        std::string r;
        const std::string& a = sampleArticle();
        for (std::size_t at = 0; at < a.size();) {
            // Every line of the sample article, the trailer included, ends in CRLF, so find always
            // succeeds here and end lands just past the LF.
            const std::size_t end = a.find("\r\n", at) + 2;
            if (a[at] == '.') r += '.';
            r.append(a, at, end - at);
            at = end;
        }
        return r + ".\r\n";
    }();
    YencNntpDecoder d(kernel);
    std::vector<char> out(yencOutputRoom(raw.size()));
    for (auto _ : state) {
        // reset puts the decoder back at its start state, so each pass decodes the full article
        // from the header.
        d.reset();
        // The whole article goes in one feed call; feeding in pieces is timed by BM_YencNntpFile.
        d.feed(raw.data(), raw.size(), out.data());
        benchmark::DoNotOptimize(d.result().calccrc);
    }
    state.SetLabel(d.kernelName());
    // Bytes counted are the stuffed wire bytes, the end line included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_YencNntp)->Arg(static_cast<int>(YencKernel::Scalar))->Arg(static_cast<int>(YencKernel::Avx2));

void BM_Crc32(benchmark::State& state) {
    const std::string data = test::randomBytes(1 << 20, 42);
    // Argument 0 times the table CRC; any other value times Crc32Update, whose label names the
    // kernel crc32KernelName reports.
    const bool table = state.range(0) == 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table ? Crc32UpdateTable(0, data.data(), data.size())
                                       : Crc32Update(0, data.data(), data.size()));
    state.SetLabel(table ? "table" : crc32KernelName());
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
    // Without the variable the result is empty; a missing or unreadable file also gives an empty
    // string, since the failed stream yields no characters, and callers treat empty as missing
    // input.
    if (!dir) return {};
    std::ifstream f(std::string(dir) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The kernel of the file benchmarks: Auto, or VEXLO_YENC_KERNEL (scalar, sse2, avx2,
// avx512) to time one kernel on a CPU that has a wider one.
YencKernel fileKernel() {
    const char* k = std::getenv("VEXLO_YENC_KERNEL");
    // An unset variable or an unknown name, including a different letter case such as "AVX2",
    // falls through to Auto.
    const std::string name = k ? k : "";
    if (name == "scalar") return YencKernel::Scalar;
    if (name == "sse2") return YencKernel::Sse2;
    if (name == "avx2") return YencKernel::Avx2;
    if (name == "avx512") return YencKernel::Avx512;
    return YencKernel::Auto;
}

void BM_YencDecodeFile(benchmark::State& state) {
    // The file is read outside the timed loop, once each time the benchmark function runs.
    const std::string a = inputFile("article.yenc");
    if (a.empty()) {
        state.SkipWithError("VEXLO_BENCH_INPUT/article.yenc missing");
        return;
    }
    const YencKernel kernel = fileKernel();
    std::vector<char> out(yencOutputRoom(a.size()));
    Md5 md5;
    Yencres res;
    for (auto _ : state) benchmark::DoNotOptimize(DecodeYencPart(a, out.data(), false, res, md5, kernel));
    state.SetLabel(yencKernelName(kernel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size()));
}
BENCHMARK(BM_YencDecodeFile);

// NNTP mode on the same article as a server sends it (article.nntp: dots doubled, the
// end line), with its CRC-32, fed whole (0) or in receive-sized pieces.
void BM_YencNntpFile(benchmark::State& state) {
    const std::string raw = inputFile("article.nntp");
    if (raw.empty()) {
        state.SkipWithError("VEXLO_BENCH_INPUT/article.nntp missing");
        return;
    }
    // Argument 0 feeds the file whole; 65536 splits, for example, a 1,000,000-byte file into 15
    // full pieces and a last one of 16,960 bytes.
    const std::size_t piece = state.range(0) > 0 ? static_cast<std::size_t>(state.range(0)) : raw.size();
    YencNntpDecoder d(fileKernel());
    std::vector<char> out(yencOutputRoom(raw.size()));
    for (auto _ : state) {
        d.reset();
        // Feeding stops as soon as the decoder reports the end line; the min keeps the last piece
        // inside the string.
        for (std::size_t at = 0; at < raw.size() && !d.ended(); at += piece)
            d.feed(raw.data() + at, std::min(piece, raw.size() - at), out.data());
        // If the data runs out before an end line, the file is not a complete NNTP article and the
        // row is reported as an error.
        if (!d.ended()) state.SkipWithError("the article has no end line");
        benchmark::DoNotOptimize(d.result().calccrc);
    }
    state.SetLabel(d.kernelName());
    // Bytes counted are the full file size on each pass, even when feeding stopped at the end
    // line.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_YencNntpFile)->Arg(0)->Arg(65536);

void BM_Crc32File(benchmark::State& state) {
    const std::string data = inputFile("data.bin");
    if (data.empty()) {
        state.SkipWithError("VEXLO_BENCH_INPUT/data.bin missing");
        return;
    }
    // VEXLO_CRC_KERNEL (pclmul, pclmul-avx, pclmul-avx512vl, vpclmulqdq-256, table) picks a narrower way.
    const char* want = std::getenv("VEXLO_CRC_KERNEL");
    Crc32Kernel kernel = Crc32Kernel::Auto;
    // Each kernel the CPU has is compared by name with the variable; the last match wins, and an
    // unset, unknown or unavailable name leaves Auto.
    for (Crc32Kernel k : {Crc32Kernel::Table, Crc32Kernel::Clmul, Crc32Kernel::ClmulAvx, Crc32Kernel::ClmulVl,
                          Crc32Kernel::Vclmul256, Crc32Kernel::Vclmul512})
        if (want && crc32KernelAvailable(k) && std::string(want) == crc32KernelName(k)) kernel = k;
    // Crc32UpdateWith times exactly the kernel picked above, Auto included.
    for (auto _ : state) benchmark::DoNotOptimize(Crc32UpdateWith(kernel, 0, data.data(), data.size()));
    state.SetLabel(crc32KernelName(kernel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32File);

void BM_Md5(benchmark::State& state) {
    const std::string data = test::randomBytes(1 << 20, 42);
    // One-shot MD5 over the 1 MiB random buffer on each pass.
    for (auto _ : state) benchmark::DoNotOptimize(Md5::of(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5);

}  // namespace

BENCHMARK_MAIN();
