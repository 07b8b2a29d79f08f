/*
 * Checks the CRC-32 routines against zlib's crc32 as the reference. The cases are fixed check
 * values, every length and alignment near the points where the folding code changes path, chaining
 * across a split, and a large buffer. Each kernel this CPU can run is then forced through
 * Crc32UpdateWith in a parameterized test. Table is always included, so a kernel the machine lacks
 * is left out rather than failed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "codec/Crc32.h"

using namespace vexlo;

TEST(Crc32, KnownValues) {
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    // The standard check value of CRC-32 over the nine digits, starting from 0 with the usual
    // complement applied.
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // The bare register form keys the queue: "abc" from register 0, no complement.
    EXPECT_EQ(Crc32UpdateRaw(0, "abc", 3), 0xCA6598D0u);
}

// Every length around the folding thresholds (16, 64, 128, 256, 512 bytes and the 128-byte rounds of the
// eight-register fold), every alignment, and chaining
// across uneven splits give zlib's value.
TEST(Crc32, MatchesZlibOnAllLengthsAndAlignments) {
    // Fixed seed, so a failing offset and length can be reproduced.
    std::mt19937 rng(7);
    std::string buf(5000, '\0');
    for (char& c : buf) c = static_cast<char>(rng());
    // Offsets 0 to 15 start the data at each position within 16 bytes.
    for (std::size_t off = 0; off < 16; ++off) {
        for (std::size_t len : {0, 1, 15, 16, 63, 64, 127, 128, 129, 143, 191, 192, 255, 256, 511, 512, 513, 527,
                                575, 576, 767, 768, 783, 1000, 1023, 1024, 1087, 4097, 319, 320, 321, 383, 384,
                                399, 447, 448, 2047, 2048, 2063, 2111}) {
            const auto* p = reinterpret_cast<const Bytef*>(buf.data() + off);
            const auto want = static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(len)));
            ASSERT_EQ(Crc32Update(0, p, len), want) << "off " << off << " len " << len;
            // The table kernel must give the same value, so the fast path and the fallback are
            // checked on the same inputs.
            ASSERT_EQ(Crc32UpdateTable(0, p, len), want) << "off " << off << " len " << len;
            // The split falls a third of the way in; for example, len 1000 splits into 333 and
            // 667. Feeding the first CRC back as the start value must give the one-shot result.
            // For len 0, both calls are empty.
            const std::size_t cut = len / 3;
            ASSERT_EQ(Crc32Update(Crc32Update(0, p, cut), p + cut, len - cut), want);
        }
    }
}

TEST(Crc32, LargeRandomBufferAgreesWithTable) {
    std::mt19937_64 rng(11);
    std::string buf(1 << 20, '\0');
    for (char& c : buf) c = static_cast<char>(rng());
    // One MiB runs the long folding loops far past every threshold.
    EXPECT_EQ(Crc32Update(0, buf.data(), buf.size()), Crc32UpdateTable(0, buf.data(), buf.size()));
    EXPECT_EQ(Crc32Update(0, buf.data(), buf.size()),
              static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(buf.data()), buf.size())));
}

// Each way of computing it that this CPU runs, forced, on the lengths around its
// thresholds and a large buffer (the VPCLMULQDQ ways need a CPU that has it).
std::vector<Crc32Kernel> waysOfThisCpu() {
    // Table runs everywhere, so the list is never empty and the suite always has at least one
    // instance.
    std::vector<Crc32Kernel> ways{Crc32Kernel::Table};
    for (Crc32Kernel k : {Crc32Kernel::Clmul, Crc32Kernel::ClmulAvx, Crc32Kernel::ClmulVl, Crc32Kernel::Vclmul256,
                          Crc32Kernel::Vclmul512})
        if (crc32KernelAvailable(k)) ways.push_back(k);
    return ways;
}

class Crc32Kernels : public ::testing::TestWithParam<Crc32Kernel> {};

TEST_P(Crc32Kernels, MatchZlib) {
    const Crc32Kernel k = GetParam();
    // Only the table kernel may report the name "table", so a forced fast kernel that quietly fell
    // back to the table fails here.
    ASSERT_EQ(std::string(crc32KernelName(k)) == "table", k == Crc32Kernel::Table) << "each way runs as itself";
    std::mt19937_64 rng(3);
    std::string buf((1 << 18) + 100, '\0');
    for (char& c : buf) c = static_cast<char>(rng());
    for (std::size_t off = 0; off < 4; ++off)
        for (std::size_t len : {0, 127, 128, 255, 256, 511, 512, 513, 543, 767, 768, 769, 895, 1023, 1024, 1039,
                                1151, 1279, 1280, 4096, 4111, 65536 + 48, 1 << 18}) {
            const auto* p = reinterpret_cast<const Bytef*>(buf.data() + off);
            const auto want = static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(len)));
            ASSERT_EQ(Crc32UpdateWith(k, 0, p, len), want) << crc32KernelName(k) << " off " << off << " len " << len;
            // The +5 moves the split off the thresholds: len 127 splits into 47 and 80. For len 0
            // the cut is 5, which is not below len, so that case is skipped.
            const std::size_t cut = len / 3 + 5;
            if (cut < len) {
                ASSERT_EQ(Crc32UpdateWith(k, Crc32UpdateWith(k, 0, p, cut), p + cut, len - cut), want);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Ways, Crc32Kernels, ::testing::ValuesIn(waysOfThisCpu()),
                         [](const auto& info) {
                             // Gives each instance a readable name; any value not listed falls to
                             // Vclmul512.
                             switch (info.param) {
                             case Crc32Kernel::Table: return std::string("Table");
                             case Crc32Kernel::Clmul: return std::string("Clmul");
                             case Crc32Kernel::ClmulAvx: return std::string("ClmulAvx");
                             case Crc32Kernel::ClmulVl: return std::string("ClmulVl");
                             case Crc32Kernel::Vclmul256: return std::string("Vclmul256");
                             default: return std::string("Vclmul512");
                             }
                         });
