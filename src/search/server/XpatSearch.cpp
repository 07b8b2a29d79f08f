/*
 * Turns the page's commands into requests on the shared search lists for the workers. start resets
 * the finish and failure state, marks the search running and queues an XPAT request with the built
 * pattern and the header to match. abort sets the workers' abort flag and empties the queued work.
 */
#include "search/server/XpatSearch.h"

#include "base/Strings.h"
#include "engine/EngineControls.h"
#include "engine/SearchLists.h"
#include "search/server/XpatPattern.h"

namespace vexlo {

bool XpatSearch::start(const XpatSearchParams& p) {
    // With no group or blank text, nothing in the lists changes.
    if (p.group.empty() || trim(p.text).empty()) return false;
    lists_.searchFinished = false;
    lists_.searchFailure.clear();
    lists_.setSearchRunning(true);
    lists_.pushRequest(SearchRequest{"XPAT", p.group, xpatPattern(p.text, p.wildmat, p.caseSensitive),
                                     p.byPoster ? "from" : "subject", p.last, p.from});
    return true;
}

void XpatSearch::abort() {
    controls_.AbortSearch.store(true);
    lists_.dropFirstRequest();
    lists_.clearHits();
    lists_.setSearchRunning(false);
}

// A group-list request carries only its command name; every other field is empty.
void XpatSearch::getGroups() { lists_.pushRequest(SearchRequest{"GetGroups", "", "", "", "", ""}); }

}  // namespace vexlo
