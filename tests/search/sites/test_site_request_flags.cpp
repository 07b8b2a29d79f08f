// Every request flag of every site ticked alone, for searches and browsing:
// the request differs from the unflagged one in exactly the parameters that
// flag owns, with their exact values, and in nothing else.
#include <gtest/gtest.h>

#include <map>

#include "search/sites/SiteKind.h"
#include "search/sites/SiteRequests.h"

using namespace vexlo;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// The address's path and the "key=value" pairs of its query and of the form, in order.
Params paramsOf(const SiteCall& call) {
    // Turns a call into comparable pairs. "@path" holds the address up to '?', and "@post" records
    // whether the call is a POST. Form keys get a "form:" prefix, so the same key in the query and
    // in the form stays apart.
    Params out;
    const auto q = call.url.find('?');
    out.push_back({"@path", call.url.substr(0, q)});
    out.push_back({"@post", call.post ? "1" : "0"});
    // Splits on '&'. A pair without '=' gets an empty value, and empty pairs, as from "a&&b" or a
    // trailing '&', are skipped. An empty string adds nothing.
    auto take = [&out](const std::string& s, const char* where) {
        std::size_t at = 0;
        while (at <= s.size() && !s.empty()) {
            const auto amp = s.find('&', at);
            const std::string pair = s.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            const auto eq = pair.find('=');
            if (!pair.empty()) out.push_back({where + pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1)});
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
    };
    if (q != std::string::npos) take(call.url.substr(q + 1), "");
    take(call.form, "form:");
    return out;
}

// Pairs of b not in a (changed or added), and keys of a gone from b (value "<gone>").
std::map<std::string, std::string> difference(const Params& a, const Params& b) {
    // Maps built from the pair lists keep the first value of a repeated key and ignore parameter
    // order.
    std::map<std::string, std::string> ma(a.begin(), a.end()), mb(b.begin(), b.end());
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : mb)
        if (!ma.count(k) || ma[k] != v) out[k] = v;
    for (const auto& [k, v] : ma)
        if (!mb.count(k)) out[k] = "<gone>";
    return out;
}

// Must stay in the same order as kFlagNames, which is indexed by Flag for trace names.
enum Flag { Others, Collections, NfoOnly, Complete, Crossposts, SizeMax };
const char* const kFlagNames[] = {"others", "collections", "nfoOnly", "complete", "crossposts", "sizeMax"};

void set(SiteQuery& q, Flag f) {
    switch (f) {
        case Others: q.others = true; break;
        case Collections: q.collections = true; break;
        case NfoOnly: q.nfoOnly = true; break;
        case Complete: q.complete = true; break;
        case Crossposts: q.crossposts = true; break;
        case SizeMax: q.sizeMax = true; break;
    }
}

// One table row: for a site and a flag, the pairs the flag adds or changes in the search call and
// in the browse call.
struct Expect {
    SiteKind site;
    Flag flag;
    std::map<std::string, std::string> search, browse;  // what the flag changes; empty: nothing
};

// One row per site and flag. Newzleech and Bnl rows are all empty, so no flag changes their
// requests.
const std::vector<Expect> kExpected = {
    {SiteKind::Newzleech, Others, {}, {}},
    {SiteKind::Newzleech, Collections, {}, {}},
    {SiteKind::Newzleech, NfoOnly, {}, {}},
    {SiteKind::Newzleech, Complete, {}, {}},
    {SiteKind::Newzleech, Crossposts, {}, {}},
    {SiteKind::Newzleech, SizeMax, {}, {}},
    {SiteKind::Binsearch, Others, {{"server", "2"}}, {{"server", "2"}}},
    {SiteKind::Binsearch, Collections, {{"adv_col", "on"}}, {{"adv_col", "on"}}},
    {SiteKind::Binsearch, NfoOnly, {{"adv_nfo", "on"}}, {}},
    {SiteKind::Binsearch, Complete, {}, {}},
    {SiteKind::Binsearch, Crossposts, {}, {}},
    {SiteKind::Binsearch, SizeMax, {}, {}},
    {SiteKind::Bnl, Others, {}, {}},
    {SiteKind::Bnl, Collections, {}, {}},
    {SiteKind::Bnl, NfoOnly, {}, {}},
    {SiteKind::Bnl, Complete, {}, {}},
    {SiteKind::Bnl, Crossposts, {}, {}},
    {SiteKind::Bnl, SizeMax, {}, {}},
    {SiteKind::NzbIndex, Others, {}, {}},
    {SiteKind::NzbIndex, Collections, {}, {}},
    {SiteKind::NzbIndex, NfoOnly, {}, {}},
    {SiteKind::NzbIndex, Complete, {{"complete", "1"}}, {}},
    {SiteKind::NzbIndex, Crossposts, {{"groupcrossposts", "1"}}, {}},
    {SiteKind::NzbIndex, SizeMax, {}, {}},
    {SiteKind::Yabse, Others, {}, {}},
    {SiteKind::Yabse, Collections, {{"colonly", "1"}}, {}},
    {SiteKind::Yabse, NfoOnly, {}, {}},
    {SiteKind::Yabse, Complete, {}, {}},
    {SiteKind::Yabse, Crossposts, {}, {}},
    {SiteKind::Yabse, SizeMax, {{"sizecond", "max"}}, {}},
    {SiteKind::Aeton, Others, {}, {}},
    {SiteKind::Aeton, Collections, {{"adv_col", "on"}}, {{"adv_col", "on"}}},
    {SiteKind::Aeton, NfoOnly, {}, {}},
    {SiteKind::Aeton, Complete, {}, {}},
    {SiteKind::Aeton, Crossposts, {}, {}},
    {SiteKind::Aeton, SizeMax, {}, {}},
};

TEST(SiteRequestFlags, EachFlagAloneChangesOnlyItsOwnParameters) {
    // The random source returns half its bound, so any random parameter is equal in both calls and
    // only the flag differs.
    const SiteRandom fixed = [](int max) { return max / 2; };
    // Fails when a site kind or flag is added without the matching number of table rows.
    ASSERT_EQ(kExpected.size(), std::size(kSiteKinds) * std::size(kFlagNames));
    for (const Expect& e : kExpected) {
        SCOPED_TRACE(std::string(siteName(e.site)) + " " + kFlagNames[e.flag]);
        SiteQuery base;
        base.text = "film title";
        base.group = "alt.binaries.test";
        base.groupId = "42";
        SiteQuery flagged = base;
        set(flagged, e.flag);
        // Catches pairs the flag adds or changes, and pairs it removes, which show as "<gone>".
        EXPECT_EQ(difference(paramsOf(siteSearchCall(e.site, "http://site", base, fixed)),
                             paramsOf(siteSearchCall(e.site, "http://site", flagged, fixed))),
                  e.search);
        EXPECT_EQ(difference(paramsOf(siteBrowseCall(e.site, "http://site", base)),
                             paramsOf(siteBrowseCall(e.site, "http://site", flagged))),
                  e.browse);
    }
}

// Sets every flag for the site at once. The expected search difference is the union of each flag's
// own changes. Browse calls are not checked here.
TEST(SiteRequestFlags, AllFlagsTogetherAreTheSumOfEachAlone) {
    const SiteRandom fixed = [](int max) { return max / 2; };
    for (SiteKind site : kSiteKinds) {
        SCOPED_TRACE(siteName(site));
        SiteQuery base;
        base.text = "film";
        SiteQuery all = base;
        std::map<std::string, std::string> want;
        for (const Expect& e : kExpected)
            if (e.site == site) {
                set(all, e.flag);
                // insert keeps a key already present, so a key shared by two flags takes the first
                // flag's value.
                want.insert(e.search.begin(), e.search.end());
            }
        EXPECT_EQ(difference(paramsOf(siteSearchCall(site, "http://site", base, fixed)),
                             paramsOf(siteSearchCall(site, "http://site", all, fixed))),
                  want);
    }
}

}  // namespace
