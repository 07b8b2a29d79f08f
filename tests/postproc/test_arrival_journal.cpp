// "part.journal" on its own: what it keeps, and journals whose placements do
// not fit the file (the sums of the numbers read may overflow) are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "postproc/ArrivalJournal.h"
#include "support/TestSupport.h"

using namespace vexlo;

namespace {

// In the overflow case, 7,308,604,886,776,545,280 plus 9,079,307,180,427,014,702 exceeds kMax
// (about 9.22e18), so a sum taken without care wraps negative and would look as if it lay inside
// the 8e18-byte file.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Each case saves a journal with one segment and loads it back: saving writes whatever it is
// given, and only loading checks the placement against the size.
TEST(ArrivalJournalFile, PlacementsOutsideTheFileAreRefused) {
    struct Case {
        const char* name;
        std::int64_t size, offset, length;
        bool loads;
    } cases[] = {
        {"inside", 3000, 1000, 2000, true},
        {"empty segment at the end", 3000, 3000, 0, true},
        {"past the end", 3000, 2000, 1001, false},
        {"offset and length overflow together", 8'000'000'000'000'000'000, 7'308'604'886'776'545'280,
         9'079'307'180'427'014'702, false},
        {"largest offset with a length", kMax, kMax, 1, false},
        {"negative length", 3000, 10, -5, false},
        {"negative size", -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ArrivalJournal j;
        j.size = c.size;
        j.headerName = "a.rar";
        j.segments[1] = {c.offset, c.length};
        ASSERT_TRUE(saveArrivalJournal(dir.path(), j)) << c.name;
        ArrivalJournal back;
        EXPECT_EQ(loadArrivalJournal(dir.path(), back), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(back.size, c.size) << c.name;
            EXPECT_EQ(back.segments.at(1).offset, c.offset) << c.name;
        } else {
            // A refused journal leaves the target's segments empty.
            EXPECT_TRUE(back.segments.empty()) << c.name;
        }
    }
}

}  // namespace
