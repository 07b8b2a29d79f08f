// Release names found in subjects, and the name prompt's history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/NameHistory.h"
#include "config/ReleaseName.h"

using namespace vexlo;

// releaseNameOf takes a bracketed release name, with the blanks inside the brackets trimmed, even
// when other bracket groups such as [1234] come first. Without one, it takes the quoted file name
// and drops its .partNN.rar, .volNN+NN.par2 or plain extension. Anything else gives "".
TEST(ReleaseName, FromSubjects) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Some Movie (2007) yEnc", ""},
        {"[1234]-[#a.b.mm@EFNet]-[ Some.Movie.2007-GRP ]-[01/50] - \"some.movie-grp.part01.rar\" yEnc",
         "Some.Movie.2007-GRP"},
        {"Holiday \"holiday.pics-grp.part01.rar\" yEnc", "holiday.pics-grp"},
        {"Show \"show.s01-lol.vol03+04.par2\" yEnc", "show.s01-lol"},
        {"Show \"show.s01-lol.mkv\" yEnc", "show.s01-lol"},
        {"x [Name.With(Year)-Group] y", "Name.With(Year)-Group"},
        {"no delimiter before:name-grp ", ""},
        {"", ""},
    };
    for (const auto& [subject, release] : cases) EXPECT_EQ(releaseNameOf(subject), release) << subject;
}

// NameHistory keeps at most ten names, newest first and without repeats, and a repeated add
// changes nothing. After n1 to n10, the oldest name "a" is gone. Picking n5 from index 5 swaps it
// with the front name: n5 moves first and n10 moves to index 5. Picking an unknown name does
// nothing.
TEST(NameHistoryTest, NewestFirstTenAtMostNoRepeats) {
    NameHistory h;
    h.add("a");
    h.add("a");
    EXPECT_EQ(h.names(), std::vector<std::string>{"a"});
    for (int i = 1; i <= 10; ++i) h.add("n" + std::to_string(i));
    ASSERT_EQ(h.names().size(), 10u);
    EXPECT_EQ(h.names().front(), "n10");
    EXPECT_EQ(h.names().back(), "n1");  // "a", the oldest, went
    h.picked("n5");
    EXPECT_EQ(h.names().front(), "n5");
    EXPECT_EQ(h.names()[5], "n10");
    h.picked("unknown");
    EXPECT_EQ(h.names().front(), "n5");
}
