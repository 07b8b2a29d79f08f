#pragma once
// The NZB import thread: serves import requests first in, first out. It reads
// each file itself and builds the collection on the main thread in one
// synchronous call, then moves, renames or deletes the NZB file as the
// options say.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "config/Options.h"
#include "queue/ImportRequest.h"
#include "queue/Queue.h"

namespace vexlo {

class TImportnzbThread {
public:
    // queue and options belong to the main thread; they are touched only through MainThread::runSync.
    TImportnzbThread(Queue& queue, const TOptions& options);
    // Terminates and joins the thread. The thread may be inside a runSync call:
    // keep the main loop running until finished() before destroying it there.
    ~TImportnzbThread();
    TImportnzbThread(const TImportnzbThread&) = delete;
    TImportnzbThread& operator=(const TImportnzbThread&) = delete;

    void start();
    // Queues a request and wakes the thread (main thread).
    void AddtoNZBThread(const std::string& name, const std::string& path, const std::string& mode, const std::string& move,
                        const std::string& downloadFolder, const std::string& unrarFolder,
                        const std::string& password = std::string());
    // Asks the thread to end after the request it is serving.
    void terminate();
    // The thread's loop has ended (read by shutdown).
    bool finished() const;
    // Waits until no request is queued or being served; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);
    // Requests queued and not yet taken.
    std::size_t pending() const;
    // No request is queued or being served.
    bool idle() const;
    // Collections this thread has built or merged into since it was made.
    std::size_t imported() const;

private:
    void Execute();
    void serve(ImportRequest request, const TOptions& snapshot);
    void afterImport(ImportRequest& request, const TOptions& snapshot);

    Queue& queue_;
    const TOptions& options_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<ImportRequest> requests_;
    bool busy_ = false;
    std::size_t imported_ = 0;
    bool terminated_ = false;
    std::atomic<bool> stopRequested_{false};  // terminated_, readable without the lock
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace vexlo
