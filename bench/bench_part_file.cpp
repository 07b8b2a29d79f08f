// Saving one fetched article as its part file and deleting it again (what the decoder
// does after joining): written whole and renamed, against the synced atomic save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/BinaryFile.h"
#include "engine/PartFile.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;

namespace {

void BM_PartFile(benchmark::State& state) {
    const bool synced = state.range(0) == 1;
    const std::string body = test::randomBytes(768000, 7);
    test::TempDir dir;
    const auto folder = dir / "0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories(folder);
    int segment = 0;
    for (auto _ : state) {
        ++segment;
        const bool ok = synced ? saveFileAtomic(folder / ("part." + std::to_string(segment)), body)
                               : writePartFile(folder, segment, body);
        if (!ok) {
            state.SkipWithError("cannot write the part file");
            break;
        }
        ::unlink((folder / ("part." + std::to_string(segment))).c_str());
    }
    state.SetLabel(synced ? "atomic save with fsync" : "write and rename");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PartFile)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
