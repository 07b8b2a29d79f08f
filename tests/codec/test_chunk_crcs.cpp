// CRC-32 joining and the per-chunk CRCs of a file fed in pieces, checked against
// zlib and against the CRC of the bytes themselves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/ChunkCrcs.h"
#include "codec/Crc32.h"
#include "codec/Crc32Combine.h"

using namespace vexlo;

namespace {

constexpr std::int64_t K = ChunkCrcs::kChunkSize;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::uint32_t crcOf(const std::string& s, std::int64_t offset, std::int64_t len) {
    return Crc32Update(0, s.data() + offset, static_cast<std::size_t>(len));
}

// A reader over the bytes the file holds, counting what it reads.
struct CountingReader {
    const std::string* file;
    std::int64_t bytes = 0;
    ChunkCrcs::Reader reader() {
        return [this](std::int64_t offset, std::size_t len, std::uint8_t* out) {
            if (offset < 0 || offset + static_cast<std::int64_t>(len) > static_cast<std::int64_t>(file->size()))
                return false;
            std::memcpy(out, file->data() + offset, len);
            bytes += static_cast<std::int64_t>(len);
            return true;
        };
    }
};

// Pieces [begin, end) covering [0, size), cut at the given lengths in turn.
std::vector<std::pair<std::int64_t, std::int64_t>> cut(std::int64_t size, std::vector<std::int64_t> lengths) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::int64_t at = 0, i = 0; at < size; ++i) {
        const std::int64_t n = std::min(lengths[static_cast<std::size_t>(i) % lengths.size()], size - at);
        out.emplace_back(at, at + n);
        at += n;
    }
    return out;
}

}  // namespace

TEST(Crc32Combine, MatchesZlibAndTheDirectCrc) {
    const std::string data = randomBytes(70000, 1);
    for (std::size_t split : {0, 1, 3, 4, 100, 4095, 4096, 4097, 65536, 69999, 70000}) {
        const std::uint32_t a = crcOf(data, 0, static_cast<std::int64_t>(split));
        const std::uint32_t b = crcOf(data, static_cast<std::int64_t>(split), static_cast<std::int64_t>(70000 - split));
        EXPECT_EQ(Crc32Combine(a, b, 70000 - split), crcOf(data, 0, 70000)) << split;
    }
    // Lengths far past any buffer, against zlib's own joining.
    std::mt19937_64 rng(5);
    for (std::uint64_t len : {0ull, 1ull, 7ull, 4096ull, 768000ull, 1ull << 31, (1ull << 32) + 5, (1ull << 40) + 12345,
                              (1ull << 62) + 3}) {
        const auto a = static_cast<std::uint32_t>(rng()), b = static_cast<std::uint32_t>(rng());
        EXPECT_EQ(Crc32Combine(a, b, len), crc32_combine64(a, b, static_cast<z_off64_t>(len))) << len;
    }
}

TEST(Crc32Combine, CrcOfZerosMatchesTheBytes) {
    for (std::size_t n : {0, 1, 2, 4, 5, 4096, 10000, 384000}) {
        const std::string zeros(n, '\0');
        EXPECT_EQ(Crc32OfZeros(n), Crc32Update(0, zeros.data(), n)) << n;
    }
}

// Sizes around the chunk size, fed in many ways: every range of a chunk grid and
// every block of a few block sizes is answered, and right.
TEST(ChunkCrcs, AnswersEveryCoveredRangeWhateverTheOrderOfPieces) {
    struct Feed {
        const char* name;
        std::vector<std::int64_t> lengths;  // piece lengths in turn
        bool shuffle;
        bool twice;  // every piece written a second time
    };
    const std::vector<Feed> feeds = {
        {"one piece", {1ll << 40}, false, false},
        {"aligned in order", {K}, false, false},
        {"article sizes in order", {700001, 699999}, false, false},
        {"article sizes shuffled", {700001, 699999}, true, false},
        {"small unaligned shuffled", {1, 1000, 5000, 3, 4095}, true, false},
        {"duplicates shuffled", {3000, 9000}, true, true},
    };
    for (std::int64_t size : {std::int64_t{1}, K - 1, K, K + 1, 2 * K - 1, 2 * K, 2 * K + 1, 3 * K + 17,
                              std::int64_t{3000000}}) {
        const std::string file = randomBytes(static_cast<std::size_t>(size), static_cast<unsigned>(size));
        for (const auto& feed : feeds) {
            SCOPED_TRACE(std::string(feed.name) + " size " + std::to_string(size));
            auto pieces = cut(size, feed.lengths);
            if (feed.twice) pieces.insert(pieces.end(), pieces.begin(), pieces.end());
            if (feed.shuffle) std::shuffle(pieces.begin(), pieces.end(), std::mt19937(9));
            ChunkCrcs crcs(size);
            for (auto [b, e] : pieces) crcs.add(b, file.data() + b, static_cast<std::size_t>(e - b));

            CountingReader counting{&file};
            const auto reader = counting.reader();
            // The whole file and every grid-aligned range: no read needed, except for the
            // chunks that a piece written again touched in part.
            const ChunkCrcs::Reader* edges = feed.twice ? &reader : nullptr;
            ASSERT_EQ(crcs.crc(0, size, edges), crcOf(file, 0, size));
            for (std::int64_t at = 0; at < size; at += K) {
                const std::int64_t len = std::min(3 * K, size - at);
                ASSERT_EQ(crcs.crc(at, len, edges), crcOf(file, at, len)) << at;
            }
            if (feed.twice) {
                EXPECT_LE(counting.bytes, static_cast<std::int64_t>(pieces.size()) * 2 * K * 4);
            }
            // PAR2 blocks of sizes off the grid: right with the reader, and reads stay at the edges.
            for (std::int64_t block : {std::int64_t{4}, std::int64_t{384000}, 3 * K + 4}) {
                counting.bytes = 0;
                const std::int64_t blocks = (size + block - 1) / block;
                for (std::int64_t i = 0; i < blocks; ++i) {
                    const std::int64_t at = i * block, len = std::min(block, size - at);
                    std::string padded = file.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(len));
                    padded.resize(static_cast<std::size_t>(block), '\0');
                    ASSERT_EQ(crcs.blockCrc(at, len, block, &reader), crcOf(padded, 0, block)) << block << " " << i;
                    const auto without = crcs.blockCrc(at, len, block);
                    if (without) {
                        ASSERT_EQ(*without, crcOf(padded, 0, block));
                    }
                }
                if (block > K && !feed.twice) {
                    EXPECT_LE(counting.bytes, blocks * 2 * K) << block;
                }
            }
        }
    }
}

// With the block size known ahead, every block is answered without a read, whatever the
// order of the pieces; a block size on the grid or below a chunk changes nothing.
TEST(ChunkCrcs, BlockSizeKnownAheadNeedsNoRead) {
    const std::int64_t size = 3000001;
    const std::string file = randomBytes(static_cast<std::size_t>(size), 12);
    for (std::int64_t block : {std::int64_t{384000}, 3 * K + 4, std::int64_t{100000}, 64 * K, std::int64_t{3000}}) {
        for (bool shuffle : {false, true}) {
            SCOPED_TRACE(std::to_string(block) + (shuffle ? " shuffled" : " in order"));
            auto pieces = cut(size, {716801, 1, 4095, 300000});
            if (shuffle) std::shuffle(pieces.begin(), pieces.end(), std::mt19937(4));
            ChunkCrcs crcs(size, block);
            for (auto [b, e] : pieces) crcs.add(b, file.data() + b, static_cast<std::size_t>(e - b));
            ASSERT_EQ(crcs.crc(0, size), crcOf(file, 0, size));
            if (block < K) continue;
            for (std::int64_t at = 0; at < size; at += block) {
                const std::int64_t len = std::min(block, size - at);
                std::string padded = file.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(len));
                padded.resize(static_cast<std::size_t>(block), '\0');
                ASSERT_EQ(crcs.blockCrc(at, len, block), crcOf(padded, 0, block)) << at;
            }
        }
    }
}

TEST(ChunkCrcs, EmptyFileAndEmptyRanges) {
    ChunkCrcs crcs;
    EXPECT_EQ(crcs.crc(0, 0), 0u);
    EXPECT_EQ(crcs.blockCrc(0, 0, 8), Crc32OfZeros(8));
    EXPECT_FALSE(crcs.crc(0, 1));
    crcs.add(0, "", 0);
    EXPECT_FALSE(crcs.crc(0, 1));
    EXPECT_FALSE(crcs.crc(-1, 1));
}

// A piece at a wild offset (a part header claiming a petabyte) is not kept and costs no memory.
TEST(ChunkCrcs, WildOffsetsAreUnknownNotAllocated) {
    ChunkCrcs crcs(std::int64_t{1} << 50);
    crcs.add(std::int64_t{1} << 50, "abcd", 4);
    crcs.add(ChunkCrcs::kMaxOffset - 2, "abcd", 4);
    EXPECT_FALSE(crcs.crc(std::int64_t{1} << 50, 4));
    EXPECT_FALSE(crcs.crc(ChunkCrcs::kMaxOffset - 2, 4));
    EXPECT_EQ(crcs.crc(ChunkCrcs::kMaxOffset - 2, 2), Crc32Update(0, "ab", 2));
    EXPECT_LE(crcs.memoryBytes(), static_cast<std::size_t>(ChunkCrcs::kMaxOffset / K * 5 + 4096));
}

// Bytes never written (a missing article) are never answered, not even with a reader,
// and a range past the end is unknown.
TEST(ChunkCrcs, GapsAreUnknown) {
    const std::string file = randomBytes(10 * K, 3);
    ChunkCrcs crcs;
    crcs.add(0, file.data(), 4 * K);
    crcs.add(6 * K, file.data() + 6 * K, 4 * K);
    CountingReader counting{&file};
    const auto reader = counting.reader();
    EXPECT_FALSE(crcs.crc(3 * K, 2 * K, &reader));
    EXPECT_FALSE(crcs.crc(0, 10 * K + 1, &reader));
    EXPECT_EQ(counting.bytes, 0);
    EXPECT_EQ(crcs.crc(6 * K, 4 * K), crcOf(file, 6 * K, 4 * K));
    // Half a chunk written: its other half is a gap.
    crcs.add(4 * K, file.data() + 4 * K, K / 2);
    EXPECT_EQ(crcs.crc(4 * K, K / 2), crcOf(file, 4 * K, K / 2));
    EXPECT_FALSE(crcs.crc(4 * K, K));
}

// Bytes written again with other content: the answer is the file's content or none.
TEST(ChunkCrcs, OverwrittenBytesNeverGiveAStaleCrc) {
    std::string file = randomBytes(4 * K, 4);
    const std::string other = randomBytes(4 * K, 5);
    struct Case {
        std::int64_t offset, len;
    };
    for (const Case& c : {Case{0, 4 * K}, Case{K, K}, Case{100, 50}, Case{K - 10, 20}, Case{2 * K + 1, K}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.len));
        std::string now = file;
        ChunkCrcs crcs;
        crcs.add(0, file.data(), 1000);  // a piece first, then the rest
        crcs.add(1000, file.data() + 1000, now.size() - 1000);
        crcs.add(c.offset, other.data() + c.offset, static_cast<std::size_t>(c.len));
        now.replace(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.len), other, c.offset, c.len);
        CountingReader counting{&now};
        const auto reader = counting.reader();
        for (std::int64_t at = 0; at < 4 * K; at += K) {
            const auto plain = crcs.crc(at, K);
            if (plain) {
                EXPECT_EQ(*plain, crcOf(now, at, K));
            }
            EXPECT_EQ(crcs.crc(at, K, &reader), crcOf(now, at, K));
        }
        EXPECT_EQ(crcs.crc(0, 4 * K, &reader), crcOf(now, 0, 4 * K));
    }
}

TEST(ChunkCrcs, ManyThreadsFeedingAtOnce) {
    const std::int64_t size = 8 * 1000003;
    const std::string file = randomBytes(static_cast<std::size_t>(size), 6);
    auto pieces = cut(size, {250007, 3, 81920});
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(2));
    ChunkCrcs crcs(size);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < pieces.size(); i += 4)
                crcs.add(pieces[i].first, file.data() + pieces[i].first,
                         static_cast<std::size_t>(pieces[i].second - pieces[i].first));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(crcs.crc(0, size), crcOf(file, 0, size));
    for (std::int64_t at = 0; at + 16 * K <= size; at += 16 * K) ASSERT_EQ(crcs.crc(at, 16 * K), crcOf(file, at, 16 * K));
}

// A few bytes per chunk once the pieces have joined: a 4 GB file stays near 5 MB.
TEST(ChunkCrcs, MemoryStaysAFewBytesPerChunk) {
    const std::int64_t size = 64ll << 20;
    const std::string file = randomBytes(static_cast<std::size_t>(size), 8);
    auto pieces = cut(size, {716800 + 1, 716800 - 1});
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(3));
    ChunkCrcs crcs(size);
    for (auto [b, e] : pieces) crcs.add(b, file.data() + b, static_cast<std::size_t>(e - b));
    const std::int64_t chunks = size / K;
    EXPECT_LE(crcs.memoryBytes(), static_cast<std::size_t>(chunks * 5 + 1024));
    EXPECT_EQ(crcs.crc(0, size), crcOf(file, 0, size));
}
