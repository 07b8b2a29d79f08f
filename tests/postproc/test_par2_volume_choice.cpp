// Which paused recovery volumes are fetched for a set that lacks blocks.
#include <gtest/gtest.h>

#include <functional>

#include "postproc/Par2Thread.h"
#include "support/TestSupport.h"
#include "postproc/Par2VolumeChoice.h"

using namespace vexlo;

TEST(Par2VolumeChoice, SmallestReachableTargetFromTheLargestVolumeDown) {
    const struct {
        std::vector<int> counts;  // ascending
        int needed;
        int target;
        std::vector<int> chosen;
    } cases[] = {
        {{1, 2, 4, 8}, 5, 5, {2, 0}},     // 4 + 1
        {{4, 8}, 5, 8, {1}},              // 5, 6, 7 cannot be met
        {{12}, 20, 0, {}},                // not enough: nothing
        {{1, 2, 4, 8}, 15, 15, {3, 2, 1, 0}},
        {{1, 2, 4, 8}, 8, 8, {3}},
        {{3, 3, 5}, 6, 6, {1, 0}},
        {{2, 2, 2}, 3, 4, {2, 1}},
        {{}, 1, 0, {}},
        {{1, 70000}, 1, 0, {}},  // not a PAR2 volume count
    };
    for (const auto& c : cases) {
        auto r = ChooseVolumes(c.counts, c.needed);
        EXPECT_EQ(r.target, c.target) << c.needed;
        EXPECT_EQ(r.chosen, c.chosen) << c.needed;
    }
    // Many volumes stay fast: failed sub-searches are remembered.
    std::vector<int> many(60, 64);
    many.push_back(1000);
    EXPECT_EQ(ChooseVolumes(many, 1001).target, 1024);
}

// Every ascending set of up to 4 volumes of 1..8 blocks and every need, against
// brute force: the smallest target from the need up that some subset meets, and
// of the subsets meeting it the one the largest-first search reaches first (the
// one that takes the largest volumes, compared from the largest down).
TEST(Par2VolumeChoice, ExhaustiveAgainstBruteForce) {
    std::vector<int> counts;
    std::size_t sets = 0;
    std::function<void(int)> grow = [&](int from) {
        ++sets;
        const int n = static_cast<int>(counts.size());
        int sum = 0;
        for (int c : counts) sum += c;
        for (int needed = -1; needed <= sum + 2; ++needed) {
            Par2VolumeChoice want;
            for (int target = std::max(needed, 1); target <= sum && want.target == 0; ++target) {
                // Masks compared with the largest volume as the highest bit: the greatest wins.
                for (int mask = (1 << n) - 1; mask > 0; --mask) {
                    int total = 0;
                    for (int i = 0; i < n; ++i)
                        if (mask & (1 << i)) total += counts[static_cast<std::size_t>(i)];
                    if (total != target) continue;
                    want.target = target;
                    for (int i = n - 1; i >= 0; --i)
                        if (mask & (1 << i)) want.chosen.push_back(i);
                    break;
                }
            }
            const Par2VolumeChoice got = ChooseVolumes(counts, needed);
            std::string set;
            for (int c : counts) set += std::to_string(c) + " ";
            EXPECT_EQ(got.target, want.target) << "volumes " << set << "needed " << needed;
            EXPECT_EQ(got.chosen, want.chosen) << "volumes " << set << "needed " << needed;
        }
        if (n == 4) return;
        for (int c = from; c <= 8; ++c) {
            counts.push_back(c);
            grow(c);
            counts.pop_back();
        }
    };
    grow(1);
    EXPECT_EQ(sets, 495u);  // multisets of size 0..4 over 8 values
}

TEST(Par2VolumeChoice, BlockCountFromQueueNames) {
    const struct {
        const char* name;
        int blocks;
    } cases[] = {
        {"\"set.vol07+08.par2\" yenc (1/3)", 8}, {"set.vol00+01.par2", 1}, {"set.vol000-003.par2", 3},
        {"set.par2", 0},                     {"other.vol01+02.par2", 0}, {"set.vol08.par2", 0},
        {"set.vol.par2", 0},                 {"set.vol12+.par2", 0},     {"set.vol1+99999999.par2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TPar2thread::QueueVolumeBlocks(c.name, "set"), c.blocks) << c.name;
}

TEST(Par2Unrar, FirstVolumes) {
    test::TempDir dir;
    test::writeFile(dir / "rar.001", "Rar!\x1a\x07\x00");
    test::writeFile(dir / "split.001", "plain data");
    const struct {
        const char* name;
        const char* archive;
    } cases[] = {
        {"a.part01.rar", "a"},   {"a.part02.rar", ""},      {"a.rar", "a"},          {"a.r00", ""},
        {"a.part1.rar", "a"},    {"a.part10.rar", ""},      {"a.part001.rar", "a"},  {"a.part0001.rar", "a"},
        {"a.part0002.rar", ""},  {"a.part00001.rar", "a"},  {"A.PART01.RAR", "A"},   {"a.part.rar", "a.part"},
        {"rar.001", "rar"},      {"split.001", ""},         {"movie.mkv", ""},       {"b.part1x.rar", "b.part1x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPar2thread::FirstVolumeArchive(c.name, (dir / c.name).string()), c.archive) << c.name;
}
