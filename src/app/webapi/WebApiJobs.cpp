/*
 * Tracks each queue collection as an API job from the moment it appears until it ends Completed or
 * Failed, and keeps finished jobs in a newest-first list saved to the history file. seeQueue adds
 * and prunes jobs from the queue, fileDecoded adds each decoded file's bytes, downloadComplete
 * moves the job to post-processing and either ends it at once or leaves it to par2Event, and
 * finish copies it into the history. A finished job also stays in the active list in its final
 * state, so pastQueue keeps hiding its collection from the queue view until the collection leaves
 * the queue.
 */
#include "app/webapi/WebApiJobs.h"

#include <QDateTime>
#include <algorithm>
#include <unordered_set>

#include "app/webapi/WebApiHistoryFile.h"
#include "app/webapi/WebApiServer.h"
#include "base/Log.h"
#include "postproc/Par2CollectionEvent.h"
#include "queue/Queue.h"
#include "queue/QueueEntry.h"

namespace vexlo {

namespace {

// Keeps a lone "/" intact: "/data/dl//" becomes "/data/dl", and "/" stays "/".
std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

WebApiJobs::WebApiJobs(std::filesystem::path file, CategoryOf categoryOf, Clock clock)
    : file_(std::move(file)), categoryOf_(std::move(categoryOf)), clock_(std::move(clock)) {
    // Without a given clock, times come from the system's current time in seconds.
    if (!clock_) clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    finished_ = loadWebApiHistory(file_);
}

// Linear search; the pointer stays valid only until active_ next grows or shrinks.
WebApiJob* WebApiJobs::byCollection(const std::string& collectionId) {
    for (auto& j : active_)
        if (j.collectionId == collectionId) return &j;
    return nullptr;
}

void WebApiJobs::seeQueue(const Queue& queue) {
    std::unordered_set<std::string> known, present;
    for (const auto& j : active_) known.insert(j.collectionId);
    for (const auto& c : queue.collections()) {
        present.insert(c->Id);
        // insert returns false for a collection already tracked, so each collection yields one job
        // however often the queue is seen.
        if (!known.insert(c->Id).second) continue;
        WebApiJob j;
        j.collectionId = c->Id;
        j.name = c->Name;
        j.id = WebApiServer::jobId(c->Name).toStdString();
        j.category = categoryOf_ ? categoryOf_(c->DownloadFolder) : "*";
        j.storage = withoutTrailingSlash(c->DownloadFolder);
        j.added = clock_();
        active_.push_back(std::move(j));
    }
    // Drops every job whose collection left the queue unless it is post-processing: downloading
    // jobs of deleted collections go, and so do finished ones once their collection is removed;
    // post-processing jobs stay until par2Event ends them.
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](const WebApiJob& j) {
                                     return j.state != WebApiJob::PostProcessing && !present.count(j.collectionId);
                                 }),
                  active_.end());
}

void WebApiJobs::fileDecoded(const QueueEntry& file) {
    // Files without a parent collection count toward no job.
    if (!file.Parent) return;
    if (!byCollection(file.Parent->Id)) {
        // Seen for the first time as it finishes: it was added within the last second.
        WebApiJob j;
        j.collectionId = file.Parent->Id;
        j.name = file.Parent->Name;
        j.id = WebApiServer::jobId(j.name).toStdString();
        j.category = categoryOf_ ? categoryOf_(file.Parent->DownloadFolder) : "*";
        j.storage = withoutTrailingSlash(file.Parent->DownloadFolder);
        j.added = clock_();
        active_.push_back(std::move(j));
    }
    // Remembered because downloadComplete gets only the collection's name; this lets it find the
    // job directly.
    lastDecoded_ = file.Parent->Id;
    // Looked up after the possible push_back, whose reallocation would invalidate any earlier
    // pointer.
    WebApiJob* j = byCollection(file.Parent->Id);
    j->bytes += file.FileBytes;
    if (file.Incomplete) j->articlesMissing = true;
}

void WebApiJobs::downloadComplete(const std::string& name, bool par2Follows) {
    // The last decoded collection is tried first; when its name differs, the last active job with
    // that name is used, as the loop keeps overwriting j.
    WebApiJob* j = byCollection(lastDecoded_);
    if (!j || j->name != name) {
        j = nullptr;
        for (auto& a : active_)
            if (a.name == name) j = &a;
    }
    if (!j) return;
    // downloaded is stamped only on the first transition, so a repeated call does not move it.
    if (j->state == WebApiJob::Downloading) j->downloaded = clock_();
    j->state = WebApiJob::PostProcessing;
    j->stage = "Verifying";
    // Without a PAR2 check the job ends here, failing only when a file lacked articles.
    if (!par2Follows) finish(*j, !j->articlesMissing, j->articlesMissing ? "Articles missing, and no PAR2 check to repair them" : "", {});
}

void WebApiJobs::par2Event(const Par2CollectionEvent& e) {
    WebApiJob* j = byCollection(e.key);
    // Stage events only relabel a job already in post-processing; every stage other than Repairing
    // shows as Extracting.
    if (e.stage != Par2CollectionEvent::Ended) {
        if (j && j->state == WebApiJob::PostProcessing) j->stage = e.stage == Par2CollectionEvent::Repairing ? "Repairing" : "Extracting";
        return;
    }
    // The rebuilt job gets added and downloaded set to now, so its download time reads zero.
    if (!j) {
        // Its post-processing went on after a restart: known by its name only.
        if (e.collectionName.empty()) return;
        WebApiJob fresh;
        fresh.collectionId = e.key;
        fresh.name = e.collectionName;
        fresh.id = WebApiServer::jobId(e.collectionName).toStdString();
        fresh.category = categoryOf_ ? categoryOf_(e.folder) : "*";
        fresh.storage = withoutTrailingSlash(e.folder);
        fresh.added = fresh.downloaded = clock_();
        fresh.state = WebApiJob::PostProcessing;
        active_.push_back(std::move(fresh));
        j = &active_.back();
    }
    std::string failure = e.failure;
    // Files with missing articles are whole only when a PAR2 set repaired them.
    if (failure.empty() && j->articlesMissing && !e.hadSet) failure = "Articles missing, and no PAR2 set to repair them";
    finish(*j, failure.empty(), failure, e.folder);
}

void WebApiJobs::finish(WebApiJob& job, bool ok, const std::string& failure, const std::string& folder) {
    // The history gets a copy with its final state, folder and times; the active job takes only
    // the new state.
    WebApiJob done = job;
    done.state = ok ? WebApiJob::Completed : WebApiJob::Failed;
    done.failMessage = ok ? std::string() : failure;
    done.stage.clear();
    done.completed = clock_();
    // A job that never recorded its download end gets the completion time, which makes its
    // post-processing time zero.
    if (done.downloaded == 0) done.downloaded = done.completed;
    if (!folder.empty()) done.storage = withoutTrailingSlash(folder);
    // The collection may stay in the queue with paused files: it shows in the history only.
    job.state = done.state;
    // Any entry with the same id is replaced, so one name keeps one history row; the new one goes
    // to the front.
    finished_.erase(std::remove_if(finished_.begin(), finished_.end(), [&](const WebApiJob& f) { return f.id == done.id; }),
                    finished_.end());
    finished_.insert(finished_.begin(), done);
    if (finished_.size() > kWebApiHistoryCap) finished_.resize(kWebApiHistoryCap);
    logMsg(" [API] ", done.name + (ok ? " completed" : " failed: " + failure), ok ? LogNormal : LogError, ok);
    // Every finish rewrites the whole history file.
    save();
}

bool WebApiJobs::pastQueue(const std::string& collectionId) const {
    for (const auto& j : active_)
        if (j.collectionId == collectionId) return j.state != WebApiJob::Downloading;
    return false;
}

std::vector<const WebApiJob*> WebApiJobs::history() const {
    std::vector<const WebApiJob*> out;
    // Walking active_ backwards lists the most recently added post-processing jobs first.
    for (auto it = active_.rbegin(); it != active_.rend(); ++it)
        if (it->state == WebApiJob::PostProcessing) out.push_back(&*it);
    // The pointers stay valid only until active_ or finished_ changes.
    for (const auto& j : finished_) out.push_back(&j);
    return out;
}

int WebApiJobs::remove(const std::vector<std::string>& ids) {
    const std::size_t before = finished_.size();
    for (const std::string& id : ids) {
        finished_.erase(std::remove_if(finished_.begin(), finished_.end(),
                                       [&](const WebApiJob& j) {
                                           // "all" removes every entry, "completed" and "failed"
                                           // remove by state, anything else matches an id exactly;
                                           // ids matching nothing are skipped.
                                           return id == "all" || j.id == id ||
                                                  (id == "completed" && j.state == WebApiJob::Completed) ||
                                                  (id == "failed" && j.state == WebApiJob::Failed);
                                       }),
                        finished_.end());
    }
    const int removed = static_cast<int>(before - finished_.size());
    // The file is written only when something was removed.
    if (removed > 0) save();
    return removed;
}

void WebApiJobs::save() { saveWebApiHistory(file_, finished_); }

}  // namespace vexlo
