#pragma once
// The jobs the download-client API reports: every collection of the queue from the
// moment it is seen, through its post-processing (stages from the PAR2 thread), to
// its end as Completed or Failed, kept then in the history file. Main thread.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/webapi/WebApiJob.h"

namespace vexlo {

class Queue;
struct QueueEntry;
struct Par2CollectionEvent;

class WebApiJobs {
public:
    using CategoryOf = std::function<std::string(const std::string& downloadFolder)>;
    using Clock = std::function<std::int64_t()>;  // unix seconds

    // Loads the history file; categoryOf names the category of a download folder.
    WebApiJobs(std::filesystem::path file, CategoryOf categoryOf, Clock clock = {});

    // New collections of the queue become jobs; jobs still downloading whose collection
    // left the queue (deleted) are forgotten.
    void seeQueue(const Queue& queue);
    // The decoder: a file leaves the queue decoded (its collection is still its parent).
    void fileDecoded(const QueueEntry& file);
    // The decoder, after the file that completed it: the collection's download is complete;
    // its post-processing follows from the PAR2 thread, or, without a PAR2 check, it ends now.
    void downloadComplete(const std::string& name, bool par2Follows);
    // The PAR2 thread: a stage reached, or the end.
    void par2Event(const Par2CollectionEvent& event);

    // True when the collection's download is over: it shows in the history, not the queue.
    bool pastQueue(const std::string& collectionId) const;
    // Jobs in post-processing first, then the finished ones, newest first.
    std::vector<const WebApiJob*> history() const;
    // Removes finished jobs by id ("all", "completed" and "failed" name groups); the count.
    int remove(const std::vector<std::string>& ids);

    const std::filesystem::path& file() const { return file_; }

private:
    WebApiJob* byCollection(const std::string& collectionId);
    void finish(WebApiJob& job, bool ok, const std::string& failure, const std::string& folder);
    void save();

    std::filesystem::path file_;
    CategoryOf categoryOf_;
    Clock clock_;
    std::vector<WebApiJob> active_;    // downloading or post-processing
    std::vector<WebApiJob> finished_;  // newest first
    std::string lastDecoded_;          // the collection of the last file decoded
};

}  // namespace vexlo
