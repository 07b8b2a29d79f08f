#pragma once
// The queue a search command's --add fills: read from queue.vex, fed through the
// import thread by the search client's import sink, and saved once the import
// thread has answered for what it built.
#include <functional>
#include <string>
#include <vector>

#include "app/DataFolder.h"
#include "queue/ImportRequest.h"
#include "queue/ImportnzbThread.h"
#include "queue/Queue.h"

namespace vexlo {

struct TOptions;

class CommandQueue {
public:
    CommandQueue(const DataFolder& data, const TOptions& options);
    ~CommandQueue();

    // Empty, or why queue.vex could not be read.
    const std::string& loadError() const { return loadError_; }
    // Hands each fetched NZB to the import thread and notes its path.
    std::function<void(const ImportRequest&)> sink();
    const std::vector<std::string>& fetched() const { return fetched_; }
    // Waits for the import and saves the queue; empty, or the failure to print.
    std::string finish();

private:
    const DataFolder& data_;
    Queue queue_;
    TImportnzbThread import_;
    std::string loadError_;
    std::vector<std::string> fetched_;
};

}  // namespace vexlo
