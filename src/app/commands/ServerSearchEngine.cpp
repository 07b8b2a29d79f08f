/*
 * Wires the engine pieces around one WorkerContext. The constructor fills the context with
 * pointers to its own members, creates the master thread over it and attaches the server search.
 * The destructor stops the master before those members are destroyed.
 */
#include "app/commands/ServerSearchEngine.h"

#include <QCoreApplication>
#include <QThread>

namespace vexlo {

ServerSearchEngine::ServerSearchEngine(Queue& queue, TOptions& options, TMultiservers servers,
                                       const std::string& dataFolder)
    : servers_(std::move(servers)), dispatcher_(idle_, options, finish_), search_(queue, options, controls_) {
    ctx_.dispatcher = &dispatcher_;
    ctx_.finishList = &finish_;
    ctx_.tct = &tct_;
    ctx_.controls = &controls_;
    ctx_.options = &options;
    master_ = std::make_unique<TMasterth>(ctx_, servers_, nullptr, dataFolder);
    search_.attach(ctx_, dispatcher_, *master_);
}

ServerSearchEngine::~ServerSearchEngine() {
    // The master stops its workers through hand-overs to this thread: serve them meanwhile.
    master_->Terminate();
    // The events are served in 20 ms slices with 5 ms sleeps until the master reports that it has
    // finished.
    while (!master_->finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    master_->WaitFor();
}

}  // namespace vexlo
