// The PAR2 thread's account of a collection's post-processing: its stages and its end.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/MainThread.h"
#include "postproc/Par2ThreadShared.h"

namespace vexlo {

using namespace par2thread;

// Keeps only the first reason given for a collection, so later errors do not replace the cause
// that was logged first. A set named here is left out of the open/complete test in
// settleCollections. An empty key is ignored, and nothing is recorded while stopping.
void TPar2thread::noteFailure(const std::string& key, const TPar2* set, const std::string& why) {
    if (key.empty() || stopping()) return;  // a stop is no failure: the next start goes on
    CollectionOutcome& o = outcomes_[key];
    if (o.failure.empty()) o.failure = why;
    if (set) failedSets_.insert(set);
}

// settleCollections reports this path as the collection's folder, in place of the download folder.
void TPar2thread::noteExtracted(const std::string& key, const std::filesystem::path& target) {
    if (!key.empty()) outcomes_[key].extractedTo = target.string();
}

void TPar2thread::tellStage(const std::string& key, Par2CollectionEvent::Stage stage) {
    if (key.empty() || !onCollectionEvent) return;
    Par2CollectionEvent e;
    e.stage = stage;
    e.key = key;
    MainThread::get().runSync([&] { onCollectionEvent(e); });
}

// A collection stays open while it is unchecked, while any set carrying its key is incomplete or
// has unrar pending or running, or while a queued job names the key or a set's id. Sets marked
// failed do not hold it open. A closed collection is removed and reported once as Ended.
void TPar2thread::settleCollections() {
    if (stopping()) return;
    for (auto it = outcomes_.begin(); it != outcomes_.end();) {
        const std::string& key = it->first;
        CollectionOutcome& o = it->second;
        std::vector<const TPar2*> own;
        bool open = !o.checked;
        for (const auto& s : sets_) {
            if (s->collectionKey != key) continue;
            own.push_back(s.get());
            if (failedSets_.count(s.get())) continue;
            // A failed extraction becomes the collection's reason only if no other reason was
            // recorded first.
            if (s->unrarState == UnrarFailed && o.failure.empty()) o.failure = "Unrar failed";
            const bool whole = s->ClassifySet() == SetComplete;
            if (!whole || s->unrarState == UnrarPending || s->unrarState == UnrarRunning) open = true;
        }
        // The queue is read only when the sets leave the collection closed; jobs_ is shared, hence
        // the lock.
        if (!open) {
            std::lock_guard<std::mutex> g(jobLock_);
            open = std::any_of(jobs_.begin(), jobs_.end(), [&](const Par2Job& j) {
                return j.key == key || std::any_of(own.begin(), own.end(), [&](const TPar2* s) { return j.key == s->setIdHex(); });
            });
        }
        if (open) {
            ++it;
            continue;
        }
        Par2CollectionEvent e;
        e.stage = Par2CollectionEvent::Ended;
        e.key = key;
        e.collectionName = o.name;
        e.failure = o.failure;
        // Empty when no set in sets_ carries the key, as after unrarWithoutSet, whose set is
        // local.
        e.hadSet = !own.empty();
        e.folder = o.extractedTo.empty() ? o.folder : o.extractedTo;
        for (const TPar2* s : own) failedSets_.erase(s);
        // erase returns the next entry, so the loop goes on without incrementing.
        it = outcomes_.erase(it);
        if (e.failure.empty()) logPar2("Post-processing of " + e.collectionName + " done", LogNormal, true);
        else logPar2("Post-processing of " + e.collectionName + " failed: " + e.failure, LogError);
        if (onCollectionEvent) MainThread::get().runSync([&] { onCollectionEvent(e); });
    }
}

}  // namespace vexlo
