#pragma once
// The XPAT page's commands without the page, shared by the tab and the command
// line: start a search (the request for the workers), abort it, ask for the
// group list. Main thread only.
#include <string>

namespace vexlo {

class SearchLists;
struct EngineControls;

struct XpatSearchParams {
    std::string group;
    std::string text;
    bool byPoster = false;       // "Search by": poster (header "from") instead of subject
    bool wildmat = false;        // "Type of search": the text is a wildmat pattern
    bool caseSensitive = false;  // substrings only
    std::string last;            // "Last" count, empty when not used
    std::string from;            // "From" article number, empty when not used
};

class XpatSearch {
public:
    XpatSearch(SearchLists& lists, EngineControls& controls) : lists_(lists), controls_(controls) {}

    // Queues the search request; false (nothing queued) without a group or text.
    bool start(const XpatSearchParams& params);
    // Abort: the master aborts the searching workers; queued request and hits are dropped.
    void abort();
    // "Get groups": queues a group-list request.
    void getGroups();

private:
    SearchLists& lists_;
    EngineControls& controls_;
};

}  // namespace vexlo
