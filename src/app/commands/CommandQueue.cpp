/*
 * Owns one command run's queue and its import thread. The constructor reads queue.vex from the
 * misc folder when that file exists, and starts the import thread only if the read succeeded, so
 * loadError() is non-empty exactly when the thread never started. sink() gives the search client a
 * callback that records each fetched path and hands the NZB to the thread. finish() waits for the
 * thread, stops it and writes the queue back.
 */
#include "app/commands/CommandQueue.h"

#include <chrono>
#include <filesystem>

#include "queue/QueueFile.h"

namespace fs = std::filesystem;

namespace vexlo {

CommandQueue::CommandQueue(const DataFolder& data, const TOptions& options) : data_(data), import_(queue_, options) {
    const fs::path file = data.misc() / "queue.vex";
    std::error_code ec;
    // A missing queue.vex, or one whose existence cannot be checked, is not an error: the queue
    // starts empty and the import thread still starts.
    if (fs::exists(file, ec) && !downloadtreeLoad(queue_, file).ok) loadError_ = file.string() + " cannot be read";
    else import_.start();
}

CommandQueue::~CommandQueue() { import_.terminate(); }

std::function<void(const ImportRequest&)> CommandQueue::sink() {
    // The lambda captures this, so the callback must not be called after this CommandQueue is
    // destroyed.
    return [this](const ImportRequest& r) {
        fetched_.push_back(r.path);
        import_.AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder, r.password);
    };
}

std::string CommandQueue::finish() {
    // On a timeout the queue is not saved; the thread is then stopped by the destructor.
    if (!import_.waitIdle(std::chrono::seconds(60))) return "the import did not finish";
    import_.terminate();
    if (import_.imported() == 0)
        return "nothing was imported from " + (fetched_.empty() ? std::string("the fetched NZB") : fetched_.front());
    std::error_code ec;
    // The folder is created before saving; its error code is ignored because a failed save reports
    // the problem anyway.
    fs::create_directories(data_.misc(), ec);
    if (!downloadtreeSave(queue_, data_.misc(), "queue.vex")) return "the queue cannot be saved in " + data_.misc().string();
    return {};
}

}  // namespace vexlo
