// The search sites' request addresses and form bodies.
#include <gtest/gtest.h>

#include "search/sites/SiteRequests.h"

using namespace vexlo;

namespace {

// Always returns half its argument, rounded down, so every value siteSearchCall and siteNzbCall
// draw from it is the same on each run and the expected strings can be written out literally.
const SiteRandom kFixed = [](int max) { return max / 2; };

// One query fills every field, so each expected address shows which fields that site uses:
// Newzleech and NzbIndex take groupId "12" where the others take the group name, and the digit in
// "big film 2" comes out as %32 while spaces become "+" (or "%2b" inside NzbIndex's and Yabse's
// search text).
TEST(SiteRequests, SearchAddresses) {
    SiteQuery q;
    q.text = "big film 2";
    q.group = "alt.binaries.x";
    q.groupId = "12";
    q.perPage = 50;
    q.age = "7";
    q.minSize = "100";
    q.collections = true;
    struct Case {
        SiteKind kind;
        SiteCall call;
    } cases[] = {
        {SiteKind::Binsearch, {"R/index.php/?server=1&adv_g=alt.binaries.x&max=50&adv_age=7&q=big+film+%32&adv_sort=date&minsize=100&maxsize=&adv_col=on", "", false}},
        {SiteKind::Aeton, {"R/?q=big+film+%32&adv_g=alt.binaries.x&adv_age=7&max=50&adv_sort=date&adv_col=on", "", false}},
        {SiteKind::Newzleech, {"R/index.php", "group=12&view=Files&min=100&max=max&sort=age&age=7&mode=usenet&q=big+film+%32&adv=1", true}},
        {SiteKind::Bnl, {"R/search.html", "q=big+film+%32&days=7", true}},
        {SiteKind::NzbIndex, {"R/?go=search&showmoreinfo=1&searchitem=big%2bfilm%2b%32&age=7&results=50&group=12&sort=age_desc&min_size=100&max_size=0&poster=&new=1&x=31&y=10", "", false}},
        {SiteKind::Yabse, {"R/asearch.php?q=big%2bfilm%2b%32&group=alt.binaries.x&colonly=1&sizecond=min&size=100&age=7&sort=sdanf&lang=en", "", false}},
    };
    // SiteCall compares url, form and a flag that in these cases is true exactly where a form body
    // is expected; the site name is streamed out so a failing case says which site it was.
    for (const auto& c : cases) EXPECT_EQ(siteSearchCall(c.kind, "R", q, kFixed), c.call) << siteName(c.kind);
    // With no text, Yabse switches from asearch.php to browsegroups.php and keeps only group, sort
    // and lang.
    q.text.clear();
    EXPECT_EQ(siteSearchCall(SiteKind::Yabse, "R", q, kFixed).url, "R/browsegroups.php?group=alt.binaries.x&sort=sdanf&lang=en");
    q.others = true;
    // With others set, Binsearch asks server=2, where the search above asked server=1.
    EXPECT_EQ(siteBrowseCall(SiteKind::Binsearch, "R", q).url, "R/browse.php?bg=alt.binaries.x&server=2&adv_sort=date&max=50&adv_col=on");
}

TEST(SiteRequests, NzbAndOutsideValues) {
    // Ids holding "|", "&" and "=" show that each id is percent-encoded before it is used as a key
    // or value, e.g. "1|2" becomes "1%7C2".
    const std::vector<std::string> ids = {"1|2", "a&b=c"};
    // The true argument adds server=2 to the Binsearch request.
    EXPECT_EQ(siteNzbCall(SiteKind::Binsearch, "R", ids, true, kFixed).url, "R/index.php?action=nzb&1%7C2=on&a%26b%3Dc=on&server=2");
    EXPECT_EQ(siteNzbCall(SiteKind::NzbIndex, "R", ids, false, kFixed),
              (SiteCall{"R/?go=nzb", "go=nzb&searchitem=vexlo&release0=1%7C2&release1=a%26b%3Dc&x=31&y=10", true}));
    EXPECT_EQ(siteNzbCall(SiteKind::Newzleech, "R", {"5"}, false, kFixed).form, "getnzb=Get+NZB&binary%5B%5D=5");
    EXPECT_EQ(siteNzbCall(SiteKind::Bnl, "R", {"5", "6"}, false, kFixed), (SiteCall{"R/nzb", "action=nzb&5=on&6=on", true}));
    // Yabse's form for the single id "5" starts with a bare "&".
    EXPECT_EQ(siteNzbCall(SiteKind::Yabse, "R", {"5"}, false, kFixed), (SiteCall{"R/createnzb.php", "&5=on", true}));
    EXPECT_EQ(siteGroupsCall(SiteKind::Binsearch, "R", true).url, "R/groups.php?server=2");
    // For Aeton the group list is fetched from the root address itself.
    EXPECT_EQ(siteGroupsCall(SiteKind::Aeton, "R", false).url, "R");
}

// sitePageCall updates the paging state it is given, so repeated calls move on: Newzleech steps by
// 60, giving offset 60, then 120, then back to 60.
TEST(SiteRequests, Paging) {
    SitePaging p;
    p.base = {"B", "F", true};
    EXPECT_EQ(sitePageCall(SiteKind::Newzleech, p, true).form, "offset=60&F");
    EXPECT_EQ(sitePageCall(SiteKind::Newzleech, p, true).form, "offset=120&F");
    EXPECT_EQ(sitePageCall(SiteKind::Newzleech, p, false).form, "offset=60&F");
    SitePaging y;
    y.base = {"Y", "", false};
    // Yabse appends to the base address; stepping back to the first page gives offset=0 and drops
    // the empty "limit=".
    EXPECT_EQ(sitePageCall(SiteKind::Yabse, y, true).url, "Y&limit=&offset=20&limit=20");
    EXPECT_EQ(sitePageCall(SiteKind::Yabse, y, true).url, "Y&limit=&offset=40&limit=20");
    EXPECT_EQ(sitePageCall(SiteKind::Yabse, y, false).url, "Y&limit=&offset=20&limit=20");
    EXPECT_EQ(sitePageCall(SiteKind::Yabse, y, false).url, "Y&offset=0&limit=20");
    SitePaging b;
    b.base = {"S", "", false};
    b.perPage = 25;
    // Binsearch uses perPage as the step, so with 25 the next page is min=25 and the previous one
    // min=0.
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, b, true).url, "S&min=25");
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, b, false).url, "S&min=0");
    SitePaging t;
    t.base = {"T", "", false};
    t.tokens = true;
    t.tokenList = {"0"};
    t.nextToken = "k2";
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, t, true).url, "T&s=k2");
    t.prevToken = "0";
    t.nextToken = "k3";
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, t, true).url, "T&s=k3");
    // Going back returns the token of the page before the current one, here k2, not prevToken
    // itself.
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, t, false).url, "T&s=k2");
    t.prevToken.clear();  // the page offered only a next token
    EXPECT_EQ(sitePageCall(SiteKind::Binsearch, t, false).url, "T");
    SitePaging n;
    n.base = {"N", "F", true};
    // The same state n serves both kinds: after Bnl moves it to page 2, the NzbIndex call goes on
    // to page 3.
    EXPECT_EQ(sitePageCall(SiteKind::Bnl, n, true).form, "F&p=2");
    EXPECT_EQ(sitePageCall(SiteKind::NzbIndex, n, true).url, "N&page=3");
}

}  // namespace
