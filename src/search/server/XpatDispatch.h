#pragma once
// The dispatcher's search side (GTask steps 2 to 4): overview tasks for waiting
// XPAT hits, the end of a search once no hits wait, and the queued search
// requests; and the "GetGroups" finish report. Main thread only.
#include <functional>

#include "engine/SearchDispatch.h"

namespace vexlo {

class Queue;
class SearchLists;

class XpatDispatch : public SearchDispatch {
public:
    XpatDispatch(Queue& queue, SearchLists& lists) : queue_(queue), lists_(lists) {}

    bool dispatch(WorkerTask& task) override;
    void groupsFetched() override {
        if (onGroupsFetched) onGroupsFetched();
    }

    // A "GetGroups" report arrived: the group list fills its rows from GroupLines.
    std::function<void()> onGroupsFetched;

private:
    Queue& queue_;
    SearchLists& lists_;
};

}  // namespace vexlo
