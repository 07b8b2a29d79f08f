#pragma once
// One result row of a web search site, and what a parsed results page holds
// besides its rows (paging, group list, parse trouble).
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

struct SiteRow {
    std::string subject;  // entities decoded
    std::string sizeText;
    std::int64_t size = 0;  // bytes; 1 when the text is unreadable
    int files = 1;
    std::string ageText = "99d";
    int ageKey = 142560;  // minutes (99 days) unless the site says otherwise
    std::string group;
    float completion = 100.0f;
    bool incomplete = false;
    std::string postId;
    std::string poster;
    std::string nfoLink;
    bool hidden = false;  // by the tab's filter words
};

struct SitePage {
    std::vector<SiteRow> rows;
    bool pageMarker = true;   // the page carried the site's results marker
    bool parseError = false;  // a row could not be read and was dropped
    bool prevEnabled = false;
    bool nextEnabled = false;
    int totalPages = 0;       // 0: unknown
    std::string prevToken, nextToken;
    std::vector<std::string> groups;    // group box texts, when the page lists them
    std::vector<std::string> groupIds;  // parallel hidden ids (Newzleech, NZBIndex)
};

}  // namespace vexlo
