/*
 * Runs the import worker around one mutex-guarded request deque. The main thread appends requests
 * and signals wake_. The worker takes them one at a time in batches, clears busy_ when a batch
 * runs dry and signals idle_ for waiters. terminated_ stops the loop between requests, its atomic
 * copy lets a running parse stop early, and finished_ marks the end of the loop.
 */
#include "queue/ImportnzbThread.h"

#include <filesystem>
#include <system_error>

#include "base/Log.h"
#include "base/MainThread.h"
#include "base/MoveFile.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"

namespace vexlo {

namespace fs = std::filesystem;

TImportnzbThread::TImportnzbThread(Queue& queue, const TOptions& options) : queue_(queue), options_(options) {}

TImportnzbThread::~TImportnzbThread() {
    // terminate wakes a worker that is blocked in its wait, so the join only waits for a request
    // that is already being served.
    terminate();
    if (thread_.joinable()) thread_.join();
}

void TImportnzbThread::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TImportnzbThread::AddtoNZBThread(const std::string& name, const std::string& path, const std::string& mode,
                                      const std::string& move, const std::string& downloadFolder, const std::string& unrarFolder,
                                      const std::string& password) {
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(ImportRequest{name, path, mode, move, downloadFolder, unrarFolder, password});
    }
    wake_.notify_one();
}

void TImportnzbThread::terminate() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Set under the lock so that the worker's wait predicate cannot miss the change. The parse
        // callback holds no lock, so it reads the atomic copy instead.
        terminated_ = true;
    }
    stopRequested_.store(true);
    wake_.notify_all();
}

bool TImportnzbThread::finished() const {
    std::lock_guard<std::mutex> g(lock_);
    return finished_;
}

std::size_t TImportnzbThread::pending() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_.size();
}

bool TImportnzbThread::idle() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_.empty() && !busy_;
}

std::size_t TImportnzbThread::imported() const {
    std::lock_guard<std::mutex> g(lock_);
    return imported_;
}

bool TImportnzbThread::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(lock_);
    // Also true once the loop has finished, so a waiter does not sit out the whole time-out after
    // shutdown.
    return idle_.wait_for(g, timeout, [this] { return (requests_.empty() && !busy_) || finished_; });
}

void TImportnzbThread::Execute() {
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return terminated_ || !requests_.empty(); });
            if (terminated_) break;
            busy_ = true;
        }
        TOptions snapshot;
        // One snapshot per batch. It is copied on the main thread because options_ belongs to that
        // thread.
        MainThread::get().runSync([&] { snapshot = options_; });
        for (;;) {
            ImportRequest request;
            {
                std::lock_guard<std::mutex> g(lock_);
                if (requests_.empty() || terminated_) {
                    // Cleared only under the lock that found the deque empty, so idle() is never
                    // true while a taken request is still being served.
                    busy_ = false;
                    break;
                }
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            try {
                // Exceptions are caught per request, so one bad file neither ends the thread nor
                // leaves busy_ set.
                serve(std::move(request), snapshot);
            } catch (const std::exception& e) {
                logMsg(LogTag::Nzb, std::string("Exception ") + e.what(), LogError);
            }
        }
        idle_.notify_all();
    }
    std::lock_guard<std::mutex> g(lock_);
    busy_ = false;
    finished_ = true;
    idle_.notify_all();
}

void TImportnzbThread::serve(ImportRequest request, const TOptions& snapshot) {
    std::error_code ec;
    // A path that is not a regular file is dropped with no log line and no move, rename or delete.
    if (!fs::is_regular_file(request.path, ec)) return;
    std::string doc, error;
    if (!NzbReader::load(request.path, doc, error)) {
        logMsg(LogTag::Nzb, request.path + " import failed", LogError);
    } else {
        ParsedNzb nzb = NzbReader::parse(doc, [this] { return stopRequested_.load(); });
        doc = std::string();
        if (nzb.stopped) return;  // closing: the NZB file stays where it is
        if (nzb.invalidIds > 0)
            logMsg(LogTag::Nzb, request.path + ": " + std::to_string(nzb.invalidIds) + " segments with an invalid message-id ignored",
                   LogError);
        if (!nzb.isNzb) {
            logMsg(LogTag::Nzb, request.path + " import failed", LogError);
        } else {
            TOptions options = snapshot;
            bool built = false;
            MainThread::get().runSync([&] {
                // Live options, with the per-batch snapshot values kept.
                options = options_;
                // The other options are read live for the build, while sorting keeps the value
                // from the start of the batch.
                options.SortNZBWhileImporting = snapshot.SortNZBWhileImporting;
                built = NzbCollectionBuilder(queue_, options).build(request, nzb).collection != nullptr;
            });
            if (built) {
                std::lock_guard<std::mutex> g(lock_);
                ++imported_;
            }
        }
    }
    // Also reached after a load or format failure, so a failed NZB is still moved, renamed or
    // deleted.
    afterImport(request, snapshot);
}

void TImportnzbThread::afterImport(ImportRequest& request, const TOptions& snapshot) {
    fs::path path = request.path;
    std::error_code ec;
    if (request.move == "1" && !snapshot.NZBDir.empty()) {
        std::string b = path.filename().string();
        // The last four characters are taken as the extension, so "show.nzb" gives "show". If
        // NZBDir already holds show.nzb, the names showx.nzb, showxx.nzb and so on are tried in
        // turn.
        b = b.size() > 4 ? b.substr(0, b.size() - 4) : b;
        const fs::path dir = snapshot.NZBDir;
        while (fs::exists(dir / (b + ".nzb"), ec)) b += "x";
        const fs::path target = dir / (b + ".nzb");
        if (moveFile(path, target))
            path = target;
        else
            logMsg(LogTag::Nzb, path.string() + " could not be moved to " + target.string(), LogError);
    }
    // Acts on the file where it now lies, which is NZBDir after a successful move. A failed rename
    // leaves the path as it was for the delete.
    if (snapshot.RenameNZBAfterImport) {
        const fs::path target = path.parent_path() / ("IMPORTED_" + path.filename().string());
        fs::rename(path, target, ec);
        if (!ec) path = target;
    }
    if (snapshot.DeleteNZBAfterImport) fs::remove(path, ec);
}

}  // namespace vexlo
