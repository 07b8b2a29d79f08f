#pragma once
// The addresses and form bodies of the search sites' requests: search,
// browse, pages, group lists, NZB documents.
#include <functional>
#include <string>
#include <vector>

#include "search/sites/SiteKind.h"

namespace vexlo {

// What the tab's boxes hold for a search or browse.
struct SiteQuery {
    std::string text;
    std::string group;    // the group box's text; empty for "all groups"
    std::string groupId;  // Newzleech and NZBIndex: the hidden id of the group
    bool others = false;  // Binsearch: the "others" group set
    int perPage = 25;
    std::string age;      // days; empty for "all" / "Any"
    std::string sort;     // the site's sort code (Newzleech: the sort box text)
    std::string minSize = "0";
    std::string maxSize = "0";
    bool collections = false;
    bool nfoOnly = false;     // Binsearch
    bool complete = false;    // NZBIndex
    bool crossposts = false;  // NZBIndex
    bool sizeMax = false;     // Yabse: "max" instead of "min"
};

struct SiteCall {
    std::string url;
    std::string form;  // POST body
    bool post = false;
    bool operator==(const SiteCall&) const = default;
};

// Page state of a tab after a search or browse.
struct SitePaging {
    SiteCall base;  // the search's request (Newzleech: its body is the base query without "&")
    bool tokens = false;  // Binsearch and aEton browse
    int page = 1;
    int totalPages = 0;
    int offset = 0;
    int perPage = 25;
    std::vector<std::string> tokenList;  // token of page n at n - 1
    std::string prevToken, nextToken;    // offered by the current page
};

// A random number generator for NZBIndex's "x" and "y": returns 0..max.
using SiteRandom = std::function<int(int max)>;

SiteCall siteSearchCall(SiteKind kind, const std::string& root, const SiteQuery& q, const SiteRandom& random);
// Browse of q.group (Binsearch, aEton, Newzleech, Yabse).
SiteCall siteBrowseCall(SiteKind kind, const std::string& root, const SiteQuery& q);
// The next or previous page's request; updates the page state (page, offset, tokens).
SiteCall sitePageCall(SiteKind kind, SitePaging& paging, bool next);
// Group list download (Binsearch: "others" list when set; aEton: its root).
SiteCall siteGroupsCall(SiteKind kind, const std::string& root, bool others);
// The NZB of the given post ids.
SiteCall siteNzbCall(SiteKind kind, const std::string& root, const std::vector<std::string>& postIds, bool others,
                     const SiteRandom& random);
// The NFO text of a row's link (Newzleech links are full addresses).
SiteCall siteNfoCall(SiteKind kind, const std::string& root, const std::string& link);

}  // namespace vexlo
