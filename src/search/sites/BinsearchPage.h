#pragma once
// Binsearch (and aEton, the same page with German markers) results pages and
// group lists, read from a page's bytes.
#include <string>
#include <string_view>
#include <vector>

#include "search/sites/SiteRow.h"

namespace vexlo {

struct BinsearchMarkers {
    std::string_view results;    // "<h3>Results</h3>"
    std::string_view noRecords;  // "No records"
    std::string_view records;    // "records"
};
inline constexpr BinsearchMarkers kBinsearchMarkers{"<h3>Results</h3>", "No records", "records"};
inline constexpr BinsearchMarkers kAetonMarkers{"<h3>Suchergebnis</h3>", "Keine Eintraege", "Eintraege"};

// A search reply (offset paging): rows, Previous and Next.
SitePage parseBinsearchSearch(std::string_view page, const BinsearchMarkers& m = kBinsearchMarkers);
// A browse reply (token paging); group is the group box's text, the rows'
// group and the separator of the paging block.
SitePage parseBinsearchBrowse(std::string_view page, std::string_view group,
                              const BinsearchMarkers& m = kBinsearchMarkers);

// The Binsearch group list page ("others": the server=2 links).
std::vector<std::string> parseBinsearchGroups(std::string_view page, bool others);
// The aEton front page's group box.
std::vector<std::string> parseAetonGroups(std::string_view page);

}  // namespace vexlo
