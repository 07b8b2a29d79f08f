// PAR2 packet reader and data file scan.
// Raw mode: the input is a .par2 file; it is read as a set and as a recovery
// volume, the set scans the same bytes as a data file, and the set's cache
// record must read back to the same record.
// Built mode: the input is a source file and a data file around it; the set is
// made by the reference builder; the scan finds only blocks that stand in the
// data file, and all of them when they stand apart.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Par2Builder.h"
#include "base/BinaryFile.h"
#include "codec/par2/Par2.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxFuzzBlock = 1 << 16;  // keeps each input fast

void checkCounts(const TPar2& set) {
    std::int32_t total = 0, found = 0;
    for (const auto& f : set.files) {
        std::int32_t inFile = 0;
        for (auto b : f.blockFound) inFile += b ? 1 : 0;
        FUZZ_CHECK(inFile == f.foundCount, "found count of " + f.name);
        total += f.blockCount;
        found += f.foundCount;
    }
    FUZZ_CHECK(total == set.blocksTotal, "blocksTotal " + std::to_string(set.blocksTotal));
    FUZZ_CHECK(found == set.blocksFound, "blocksFound " + std::to_string(set.blocksFound));
}

std::string cacheImage(const TPar2& set, const fs::path& file) {
    AtomicFileWriter w;
    FUZZ_CHECK(w.open(file), "cache file");
    set.WriteToCache(w);
    FUZZ_CHECK(w.commit(), "cache commit");
    return fuzz::readFile(file);
}

void rawMode(std::string_view input) {
    const fs::path dir = fuzz::scratchDir();
    const std::string par2 = (dir / "set.vol00+01.par2").string();
    fuzz::writeFile(par2, input);
    TPar2 set;
    if (set.ReadPar2File(par2)) {
        FUZZ_CHECK(!set.files.empty() && set.packetsOk, "a set without files was accepted");
        if (set.blockSize > 0 && set.blockSize <= kMaxFuzzBlock) {
            set.ScanDataFile(par2);
            checkCounts(set);
            FUZZ_CHECK(set.ClassifySet() >= SetNotEnough && set.ClassifySet() <= SetComplete, "class");
        }
    }
    TPar2 other;
    other.setId = set.setId;
    other.ReadRecoveryFile(par2);
    FUZZ_CHECK(other.recoveryBlocks == static_cast<std::int32_t>(other.recoveryExponents.size()), "recovery count");

    const std::string image = cacheImage(set, dir / "cache1");
    BinaryReader r;
    FUZZ_CHECK(r.open(dir / "cache1"), "cache read");
    TPar2 back;
    back.ReadFromCache(r, 3);
    FUZZ_CHECK(r.atEnd(), "cache record not read to its end");
    FUZZ_CHECK(cacheImage(back, dir / "cache2") == image, "cache record changed on the way back");
}

// Start positions below limit where needle stands in hay.
std::vector<std::size_t> positions(std::string_view hay, std::string_view needle, std::size_t limit) {
    std::vector<std::size_t> at;
    for (std::size_t p = hay.find(needle); p != std::string_view::npos && p < limit; p = hay.find(needle, p + 1))
        at.push_back(p);
    return at;
}

void builtMode(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    const std::uint64_t blockSize = 4 * (1 + data[0] % 32);
    const std::size_t srcLen = std::min<std::size_t>(size - 3, 1 + data[1] * 8u);
    const std::size_t prefixLen = std::min<std::size_t>(size - 3 - srcLen, data[2]);
    const std::string_view body = fuzz::asText(data + 3, size - 3);
    const std::string source(body.substr(0, srcLen));
    const std::string dataFile = std::string(body.substr(srcLen, prefixLen)) + source + std::string(body.substr(srcLen + prefixLen));

    const fs::path dir = fuzz::scratchDir();
    fuzz::writeFile(dir / "set.par2", fuzz::par2IndexFile({{"file.bin", source}}, blockSize));
    fuzz::writeFile(dir / "data.bin", dataFile);
    TPar2 set;
    FUZZ_CHECK(set.ReadPar2File((dir / "set.par2").string()), "a built set does not read");
    FUZZ_CHECK(set.files.size() == 1 && set.blocksTotal == static_cast<std::int32_t>((srcLen + blockSize - 1) / blockSize),
               "built set shape");
    set.ScanDataFile((dir / "data.bin").string());
    checkCounts(set);

    std::string padded = dataFile;
    padded.append(blockSize, '\0');  // the scan sees zeros past the end
    const auto crcs = fuzz::par2BlockCrcs(source, blockSize);
    // When the CRCs differ and every block stands at most once, apart from the
    // others, the scan must find exactly the blocks that stand in the data.
    bool exact = true;
    std::vector<std::size_t> starts;
    for (std::size_t b = 0; b < crcs.size(); ++b) {
        for (std::size_t j = 0; j < b; ++j) exact &= crcs[b] != crcs[j];
        std::string block = source.substr(b * blockSize, blockSize);
        block.resize(blockSize, '\0');
        const auto at = positions(padded, block, dataFile.size());
        const bool found = set.files[0].blockFound[b] != 0;
        FUZZ_CHECK(!found || !at.empty(), "block " + std::to_string(b) + " found but not in the data");
        exact &= at.size() <= 1;
        starts.insert(starts.end(), at.begin(), at.end());
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i) exact &= starts[i] - starts[i - 1] >= blockSize;
    if (exact)
        FUZZ_CHECK(static_cast<std::size_t>(set.blocksFound) == starts.size(),
                   std::to_string(starts.size()) + " blocks stand in the data, " + std::to_string(set.blocksFound) + " found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::clearScratch();
    if (data[0] & 1) builtMode(data + 1, size - 1);
    else rawMode(fuzz::asText(data + 1, size - 1));
    return 0;
}
