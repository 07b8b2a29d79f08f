#pragma once
// Search on the user's own news server: the XPAT result list and the newsgroup
// list with the shared lists the workers fill, wired into the engine's
// dispatcher, workers and master thread. One object, owned by the controller
// (or by the command line's engine). Main thread only.
#include <filesystem>
#include <functional>

#include "engine/SearchLists.h"
#include "search/server/GroupList.h"
#include "search/server/XpatDispatch.h"
#include "search/server/XpatResults.h"
#include "search/server/XpatSearch.h"

namespace vexlo {

class Dispatcher;
class Queue;
class TMasterth;
struct EngineControls;
struct TOptions;
struct WorkerContext;

class ServerSearch {
public:
    ServerSearch(Queue& queue, const TOptions& options, EngineControls& controls);
    ServerSearch(const ServerSearch&) = delete;
    ServerSearch& operator=(const ServerSearch&) = delete;

    // Hooks the search into the engine: the workers' lists, the dispatcher's search
    // side, the master's updatexpatlist. Call before the master starts workers; the
    // engine objects must be gone (or idle) before this object goes.
    void attach(WorkerContext& ctx, Dispatcher& dispatcher, TMasterth& master);

    SearchLists& lists() { return lists_; }
    XpatResults& results() { return results_; }
    GroupList& groups() { return groups_; }
    XpatSearch& search() { return search_; }

    // updatexpatlist: merges the waiting overview lines.
    void updatexpatlist();
    // The "GetGroups" report: the group list takes the fetched lines.
    void groupsFetched();

    // The group list file: loaded once (the first visit of the page), saved when changed.
    void loadGroupsOnce(const std::filesystem::path& file);
    bool saveGroupsIfChanged(const std::filesystem::path& file);

    // Rows were merged (repaint the result list).
    std::function<void()> onResultsChanged;
    // The results reached their memory limit and the search was aborted.
    std::function<void()> onLimitReached;
    // A fetched group list filled the rows.
    std::function<void()> onGroupsChanged;
    // A group was checked or unchecked in the newsgroup list.
    std::function<void()> onFavouritesChanged;

private:
    SearchLists lists_;
    XpatDispatch dispatch_;
    XpatResults results_;
    GroupList groups_;
    XpatSearch search_;
    bool groupsLoaded_ = false;
};

}  // namespace vexlo
