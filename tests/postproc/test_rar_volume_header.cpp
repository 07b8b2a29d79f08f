// Volume numbers read from the headers of the RAR fixtures (read in place).
#include <gtest/gtest.h>

#include "postproc/RarVolumeHeader.h"
#include "support/TestSupport.h"

using namespace vexlo;

TEST(RarVolumeHeader, VolumeNumbersOfRar4AndRar5Sets) {
    if (test::sharedDir().empty()) FAIL() << "no shared test data (VEXLO_SHARED_DIR)";
    const auto rar = test::sharedDir() / "testdata" / "rar";
    struct Case {
        const char* stem;
        int count, digits;
    };
    // Part names differ in padding width: the "rar4-multivolume" set uses four digits and the
    // others use two, while count gives each set's number of parts.
    for (const Case& c : {Case{"rar4-multivolume-stored", 10, 2}, Case{"rar4-multivolume", 4, 4},
                          Case{"rar5-multiarchive", 8, 2}, Case{"rar5-multiarchive-solid", 4, 2}}) {
        for (int i = 1; i <= c.count; ++i) {
            char name[96];
            // "%0*d" takes its width from digits, so stem "rar5-multiarchive" with digits 2 and i
            // 3 yields "rar5-multiarchive.part03.rar".
            std::snprintf(name, sizeof name, "%s.part%0*d.rar", c.stem, c.digits, i);
            const auto info = readRarVolumeInfo((rar / name).string());
            ASSERT_TRUE(info.has_value()) << name;
            EXPECT_TRUE(info->volume) << name;
            // Volume numbers read from the headers count from zero, so part01 reads 0 and part10
            // reads 9.
            EXPECT_EQ(info->number, i - 1) << name;
            EXPECT_TRUE(info->newNumbering) << name;
        }
    }
    for (const char* single : {"rar4-stored.rar", "rar5-stored.rar"}) {
        const auto info = readRarVolumeInfo((rar / single).string());
        ASSERT_TRUE(info.has_value()) << single;
        EXPECT_FALSE(info->volume) << single;
        EXPECT_EQ(info->number, 0) << single;
    }
    // A file that is not a RAR and a path that does not exist both give an empty optional.
    EXPECT_FALSE(readRarVolumeInfo((rar / "MANIFEST.md").string()).has_value());
    EXPECT_FALSE(readRarVolumeInfo((rar / "no-such-file").string()).has_value());
}
