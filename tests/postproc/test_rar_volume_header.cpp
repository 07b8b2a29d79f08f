// What the headers of the RAR fixtures (read in place) say about their volumes, and
// volumes of several archives sorted back into their archives.
#include <gtest/gtest.h>

#include <filesystem>

#include "postproc/RarVolumeGroups.h"
#include "postproc/RarVolumeHeader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;

namespace {

fs::path rarDir() {
    const fs::path shared = test::sharedDir();
    if (shared.empty()) ADD_FAILURE() << "no shared test data (VEXLO_SHARED_DIR): the RAR fixtures are missing";
    return shared / "testdata" / "rar";
}

struct SetCase {
    const char* stem;
    int count, digits;
    int format;
    bool solid;
};
const SetCase kSets[] = {{"rar4-multivolume-stored", 10, 2, 4, false},
                         {"rar4-multivolume", 4, 4, 4, false},
                         {"rar5-multiarchive", 8, 2, 5, false},
                         {"rar5-multiarchive-solid", 4, 2, 5, true}};

std::string volumePath(const SetCase& c, int i) {
    char name[96];
    std::snprintf(name, sizeof name, "%s.part%0*d.rar", c.stem, c.digits, i);
    return (rarDir() / name).string();
}

RarVolumeFile volumeFile(const std::string& path) {
    auto info = readRarVolumeInfo(path);
    EXPECT_TRUE(info.has_value()) << path;
    return RarVolumeFile{path, fs::file_size(path), info.value_or(RarVolumeInfo{})};
}

}  // namespace

TEST(RarVolumeHeader, VolumeNumbersFirstAndLastOfRar4AndRar5Sets) {
    for (const SetCase& c : kSets) {
        for (int i = 1; i <= c.count; ++i) {
            const std::string path = volumePath(c, i);
            const auto info = readRarVolumeInfo(path);
            ASSERT_TRUE(info.has_value()) << path;
            EXPECT_EQ(info->format, c.format) << path;
            EXPECT_TRUE(info->volume) << path;
            EXPECT_EQ(info->number, i - 1) << path;
            EXPECT_EQ(info->firstVolume, i == 1) << path;
            EXPECT_TRUE(info->lastKnown) << path;
            EXPECT_EQ(info->last, i == c.count) << path;
            EXPECT_TRUE(info->newNumbering) << path;
            EXPECT_EQ(info->solid, c.solid) << path;
            EXPECT_FALSE(info->firstEntry.name.empty()) << path;
        }
    }
    // An entry split over a boundary: the last of one volume is the first of the next.
    const auto one = readRarVolumeInfo(volumePath(kSets[2], 1)), two = readRarVolumeInfo(volumePath(kSets[2], 2));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->lastEntry.name, "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test");
    EXPECT_TRUE(one->lastEntry.splitAfter);
    EXPECT_EQ(two->firstEntry.name, one->lastEntry.name);
    EXPECT_TRUE(two->firstEntry.splitBefore);
    EXPECT_EQ(two->firstEntry.unpackedSize, 144608u);

    struct Single {
        const char* name;
        const char* password;
        bool encrypted;
        const char* firstEntry;
        const char* lastEntry;
    };
    for (const Single& s : {Single{"rar4-stored.rar", "", false, "test.txt", "testdir/test.txt"},
                            Single{"rar5-stored.rar", "", false, "helloworld.txt", "helloworld.txt"},
                            Single{"rar4-encrypted-filenames.rar", "password", true, "", ""},
                            Single{"rar5-encrypted-filenames.rar", "", true, "", ""},
                            Single{"rar5-encrypted-filenames.rar", "wrong", true, "", ""},
                            Single{"rar5-encrypted-filenames.rar", "password", true, "a.txt", "d.txt"}}) {
        SCOPED_TRACE(std::string(s.name) + " with password \"" + s.password + "\"");
        const auto info = readRarVolumeInfo((rarDir() / s.name).string(), s.password);
        ASSERT_TRUE(info.has_value());
        EXPECT_FALSE(info->volume);
        EXPECT_EQ(info->headersEncrypted, s.encrypted);
        EXPECT_EQ(info->firstEntry.name, s.firstEntry);
        EXPECT_EQ(info->lastEntry.name, s.lastEntry);
        EXPECT_EQ(info->lastKnown, *s.firstEntry != 0);
    }
    EXPECT_FALSE(readRarVolumeInfo((rarDir() / "MANIFEST.md").string()).has_value());
    EXPECT_FALSE(readRarVolumeInfo((rarDir() / "no-such-file").string()).has_value());
}

TEST(RarVolumeGroups, VolumesOfSeveralArchivesFindTheirArchiveAndWhatIsMissing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<int>>> sets;  // set index, volumes present (1-based)
        // per set: missing volume numbers (0-based), last missing
        std::vector<std::pair<std::vector<int>, bool>> expect;
    };
    const std::vector<Case> cases = {
        {"two RAR5 and one RAR4 set, complete",
         {{2, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, {1, 2, 3, 4}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
         {{{}, false}, {{}, false}, {{}, false}}},
        {"first volume missing", {{2, {2, 3, 4, 5, 6, 7, 8}}, {3, {1, 2, 3, 4}}}, {{{0}, false}, {{}, false}}},
        {"a middle volume missing", {{0, {1, 2, 3, 4, 6, 7, 8, 9, 10}}, {2, {1, 2, 3, 4, 5, 6, 7, 8}}},
         {{{4}, false}, {{}, false}}},
        {"the last volumes missing", {{2, {1, 2, 3, 4, 5, 6}}, {3, {1, 2, 3, 4}}}, {{{}, true}, {{}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Handed over in a mixed order, as a folder listing of random names would be.
        std::vector<RarVolumeFile> files;
        for (const auto& [set, present] : c.sets)
            for (int v : present) files.insert(files.begin() + static_cast<std::ptrdiff_t>(files.size() / 2),
                                               volumeFile(volumePath(kSets[set], v)));
        std::vector<RarVolumeFile> unplaced;
        const auto groups = groupRarVolumes(files, &unplaced);
        EXPECT_TRUE(unplaced.empty());
        ASSERT_EQ(groups.size(), c.sets.size());
        for (std::size_t s = 0; s < c.sets.size(); ++s) {
            const SetCase& set = kSets[c.sets[s].first];
            const auto it = std::find_if(groups.begin(), groups.end(), [&](const RarVolumeGroup& g) {
                return fs::path(g.volumes.front().path).filename().string().rfind(std::string(set.stem) + ".part", 0) == 0;
            });
            ASSERT_NE(it, groups.end()) << set.stem;
            ASSERT_EQ(it->volumes.size(), c.sets[s].second.size()) << set.stem;
            for (std::size_t i = 0; i < it->volumes.size(); ++i)
                EXPECT_EQ(it->volumes[i].path, volumePath(set, c.sets[s].second[i])) << set.stem;
            EXPECT_EQ(it->missing, c.expect[s].first) << set.stem;
            EXPECT_EQ(it->lastMissing, c.expect[s].second) << set.stem;
            EXPECT_EQ(it->complete(), c.expect[s].first.empty() && !c.expect[s].second) << set.stem;
        }
    }
}

TEST(RarVolumeGroups, VolumeNamesAndWhatIsMissingInThem) {
    EXPECT_EQ(rarVolumeName("a", 0, true, 2), "a.part01.rar");
    EXPECT_EQ(rarVolumeName("a", 9, true, 3), "a.part010.rar");
    EXPECT_EQ(rarVolumeName("a", 0, false, 2), "a.rar");
    EXPECT_EQ(rarVolumeName("a", 1, false, 2), "a.r00");
    EXPECT_EQ(rarVolumeName("a", 100, false, 2), "a.r99");
    EXPECT_EQ(rarVolumeName("a", 101, false, 2), "a.s00");

    RarVolumeGroup g;
    RarVolumeFile v;
    v.info.volume = true;
    v.info.number = 3;
    g.volumes.push_back(v);
    g.missing = {0, 1};
    g.lastMissing = true;
    EXPECT_EQ(describeMissingVolumes(g, "x", 2), "x.part01.rar, x.part02.rar and the volumes after x.part04.rar");
    g.lastMissing = false;
    g.missing = {0};
    EXPECT_EQ(describeMissingVolumes(g, "x", 2), "x.part01.rar");
    g.missing = {0, 2, 3, 4, 5, 7, 8};
    EXPECT_EQ(describeMissingVolumes(g, "x", 2), "x.part01.rar, x.part03.rar to x.part06.rar, x.part08.rar and x.part09.rar");
    g.volumes[0].info.newNumbering = false;
    g.missing = {0, 1};
    EXPECT_EQ(describeMissingVolumes(g, "x", 2), "x.rar and x.r00");
    g.missing.clear();
    EXPECT_EQ(describeMissingVolumes(g, "x", 2), "");
}
