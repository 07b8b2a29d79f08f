#pragma once
// The search side of the dispatcher: overview fetches for XPAT hits, queued
// search requests and the newsgroup list. The search layer implements it.
namespace vexlo {

struct WorkerTask;

class SearchDispatch {
public:
    virtual ~SearchDispatch() = default;
    // Runs before the queue walk. True when the call is settled (a task was
    // handed out, or a request must wait); the queue is then not walked.
    virtual bool dispatch(WorkerTask& task) = 0;
    // A "GetGroups" finish report arrived: fill the newsgroup list.
    virtual void groupsFetched() = 0;
};

}  // namespace vexlo
