// Which paused recovery volumes are fetched for a set that lacks blocks.
#include <gtest/gtest.h>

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
