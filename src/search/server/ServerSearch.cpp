/*
 * Connects the server search parts. The constructor routes the dispatcher's group report to
 * groupsFetched. attach hands the shared lists and callbacks to the engine. updatexpatlist merges
 * the workers' overview results into the rows and aborts the search once the memory limit is hit.
 * The group list file is loaded and saved through the owned GroupList.
 */
#include "search/server/ServerSearch.h"

#include "base/DateTime.h"
#include "config/Options.h"
#include "engine/Dispatcher.h"
#include "engine/TMasterth.h"
#include "engine/WorkerContext.h"

namespace vexlo {

// lists_ is declared before dispatch_ and search_, so it is already constructed when they take
// references to it.
ServerSearch::ServerSearch(Queue& queue, const TOptions& options, EngineControls& controls)
    : dispatch_(queue, lists_),
      results_(queue, options),
      groups_(options),
      search_(lists_, controls) {
    dispatch_.onGroupsFetched = [this] { groupsFetched(); };
}

void ServerSearch::attach(WorkerContext& ctx, Dispatcher& dispatcher, TMasterth& master) {
    ctx.search = &lists_;
    ctx.clearXpatHits = [this] { lists_.clearHits(); };
    dispatcher.setSearch(&dispatch_);
    master.updatexpatlist = [this] { updatexpatlist(); };
}

void ServerSearch::updatexpatlist() {
    // With no results waiting, both the merge and the limit check are skipped.
    if (lists_.resultCount() == 0) return;
    const bool wasReached = results_.limitReached();
    if (results_.merge(lists_, nowLocal()) > 0 && onResultsChanged) onResultsChanged();
    // Results past their memory limit end the search, and every later one until the list is cleared.
    if (results_.limitReached() && (!wasReached || lists_.searchRunning)) {
        // Example: on the first call past the limit, wasReached is false, so the search is aborted
        // and onLimitReached fires. A search started later, before the list is cleared, finds the
        // limit still reached and is aborted at once, this time without the callback.
        lists_.searchFailure = results_.limitText();
        search_.abort();
        if (!wasReached && onLimitReached) onLimitReached();
    }
}

void ServerSearch::groupsFetched() {
    {
        // The workers fill groupLines, so the list is read under their lock; the callback runs
        // after the lock is released.
        std::lock_guard lock(lists_.groupLock);
        groups_.fill(lists_.groupLines);
    }
    if (onGroupsChanged) onGroupsChanged();
}

void ServerSearch::loadGroupsOnce(const std::filesystem::path& file) {
    if (groupsLoaded_) return;
    // The flag is set before loading, so a missing or unreadable file is not tried again. The
    // error_code form of exists does not throw.
    groupsLoaded_ = true;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && groups_.load(file) && onGroupsChanged) onGroupsChanged();
}

bool ServerSearch::saveGroupsIfChanged(const std::filesystem::path& file) {
    // If nothing changed, this reports success without writing.
    if (!groups_.changed()) return true;
    return groups_.save(file);
}

}  // namespace vexlo
