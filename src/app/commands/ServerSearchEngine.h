#pragma once
// The download engine without a queue to download, for searches from the
// command line: dispatcher, connection table, master thread and workers for
// the configured servers, with the server search attached. Main (Qt) thread.
#include <memory>
#include <string>

#include "config/Options.h"
#include "config/ServerList.h"
#include "engine/Dispatcher.h"
#include "engine/EngineControls.h"
#include "engine/FinishList.h"
#include "engine/TMasterth.h"
#include "engine/Tct.h"
#include "engine/WorkerContext.h"
#include "queue/Queue.h"
#include "search/server/ServerSearch.h"

namespace vexlo {

class ServerSearchEngine {
public:
    // queue: the data folder's queue, which the result rows link to (never downloaded).
    ServerSearchEngine(Queue& queue, TOptions& options, TMultiservers servers, const std::string& dataFolder);
    ~ServerSearchEngine();

    ServerSearch& search() { return search_; }
    // Connects: the master starts the workers.
    void connect() { controls_.setConnect(true); }

private:
    Queue idle_;  // the dispatcher's queue: nothing to download
    TMultiservers servers_;
    FinishList finish_;
    Tct tct_;
    EngineControls controls_;
    Dispatcher dispatcher_;
    WorkerContext ctx_;
    ServerSearch search_;
    std::unique_ptr<TMasterth> master_;
};

}  // namespace vexlo
