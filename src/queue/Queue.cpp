/*
 * Owns the download queue as a two-level tree of collections and their files, and keeps its
 * indexes and byte counters in step with every change. Structural calls notify the listener before
 * and after and increment structureChanges_. Segment calls move a file's segments through waiting,
 * fetching, fetched and missing, updating the file's counters, its collection's active count and
 * QueueRemainingBytes. That total counts only queued, downloading or retry-waiting files inside
 * unpaused collections, so pausing and joining add or remove a file's undone bytes as that
 * changes.
 */
#include "queue/Queue.h"

#include <algorithm>

#include "base/Strings.h"
#include "queue/QueueText.h"

namespace vexlo {

Queue::~Queue() {
    // Cleared first so that clear() sends no notifications while the queue is destroyed.
    listener_ = nullptr;
    clear();
}

void Queue::beginUpdate() {
    if (listener_) listener_->beginUpdate();
}

void Queue::endUpdate() {
    if (listener_) listener_->endUpdate();
}

void Queue::changed(QueueEntry* e) {
    if (listener_) listener_->entryChanged(e);
}

void Queue::queueSizeChanged() {
    if (listener_) listener_->queueSizeChanged();
}

std::size_t Queue::fileCount() const {
    std::size_t n = 0;
    for (const auto& c : collections_) n += c->Children.size();
    return n;
}

std::vector<std::unique_ptr<QueueEntry>>& Queue::siblings(const QueueEntry* e) {
    return e->Parent ? e->Parent->Children : collections_;
}

std::size_t Queue::indexOf(const QueueEntry* e) const {
    const auto& list = e->Parent ? e->Parent->Children : collections_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == e) return i;
    return npos;
}

QueueEntry* Queue::insertCollection(std::unique_ptr<QueueEntry> c, std::size_t pos) {
    ++structureChanges_;
    // A position past the end appends.
    if (pos > collections_.size()) pos = collections_.size();
    c->Level = 0;
    c->Parent = nullptr;
    if (listener_) listener_->entryAboutToBeInserted(nullptr, pos);
    QueueEntry* raw = c.get();
    collections_.insert(collections_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(c));
    // The children arrive already built; they are relinked to the new collection and their ids
    // registered.
    for (auto& f : raw->Children) {
        f->Level = 1;
        f->Parent = raw;
        if (!f->Id.empty()) ids_.emplace(f->Id, f.get());
    }
    if (listener_) listener_->entryInserted(raw);
    return raw;
}

QueueEntry* Queue::insertFile(QueueEntry* collection, std::unique_ptr<QueueEntry> f, std::size_t pos) {
    ++structureChanges_;
    auto& list = collection->Children;
    if (pos > list.size()) pos = list.size();
    f->Level = 1;
    f->Parent = collection;
    f->recountSegments();
    if (listener_) listener_->entryAboutToBeInserted(collection, pos);
    QueueEntry* raw = f.get();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), std::move(f));
    if (!raw->Id.empty()) ids_.emplace(raw->Id, raw);
    if (listener_) listener_->entryInserted(raw);
    return raw;
}

std::unique_ptr<QueueEntry> Queue::detach(QueueEntry* e) {
    auto& list = siblings(e);
    auto it = std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; });
    // Returns null when e is not in its sibling list.
    if (it == list.end()) return nullptr;
    std::unique_ptr<QueueEntry> owned = std::move(*it);
    list.erase(it);
    return owned;
}

void Queue::moveEntry(QueueEntry* e, std::size_t pos) {
    ++structureChanges_;
    auto& list = siblings(e);
    const std::size_t from = indexOf(e);
    if (from == npos) return;
    // A pos beyond the end means the last place. In [A,B,C,D], moving A from 0 to 2 gives
    // [B,C,A,D], and moving D from 3 to 1 gives [A,D,B,C].
    if (pos >= list.size()) pos = list.size() - 1;
    if (pos == from) return;
    if (listener_) listener_->layoutAboutToChange();
    auto b = list.begin();
    if (from < pos)
        std::rotate(b + static_cast<std::ptrdiff_t>(from), b + static_cast<std::ptrdiff_t>(from) + 1, b + static_cast<std::ptrdiff_t>(pos) + 1);
    else
        std::rotate(b + static_cast<std::ptrdiff_t>(pos), b + static_cast<std::ptrdiff_t>(from), b + static_cast<std::ptrdiff_t>(from) + 1);
    if (listener_) listener_->layoutChanged();
}

void Queue::reparentFile(QueueEntry* f, QueueEntry* target) {
    ++structureChanges_;
    if (f->Parent == target) return;
    if (listener_) listener_->layoutAboutToChange();
    // The file is appended as target's last child; if f is not found nothing moves, but the
    // listener still gets both calls.
    auto owned = detach(f);
    if (owned) {
        owned->Parent = target;
        target->Children.push_back(std::move(owned));
    }
    if (listener_) listener_->layoutChanged();
}

void Queue::sortFilesByName(QueueEntry* collection) {
    ++structureChanges_;
    if (listener_) listener_->layoutAboutToChange();
    std::stable_sort(collection->Children.begin(), collection->Children.end(),
                     [](const auto& a, const auto& b) { return compareNoCase(a->Name, b->Name) < 0; });
    if (listener_) listener_->layoutChanged();
}

void Queue::dropIndexes(QueueEntry* f) {
    Queuelist.removeEntry(f->Key, f);
    if (!f->Id.empty()) {
        // Each index entry is removed only when it refers to this entry, so another entry
        // registered under the same id keeps its own.
        if (Decodelist.file(f->Id) == f) Decodelist.remove(f->Id);
        auto it = ids_.find(f->Id);
        if (it != ids_.end() && it->second == f) ids_.erase(it);
    }
}

void Queue::deleteFile(QueueEntry* f) {
    ++structureChanges_;
    if (listener_) listener_->entryAboutToBeRemoved(f);
    // The indexes go before the entry is destroyed; byte totals are not touched here, and
    // fileDecoded adjusts them before calling.
    dropIndexes(f);
    auto owned = detach(f);
    owned.reset();
    if (listener_) listener_->entryRemoved();
}

void Queue::deleteCollection(QueueEntry* c) {
    ++structureChanges_;
    if (listener_) listener_->entryAboutToBeRemoved(c);
    for (auto& f : c->Children) dropIndexes(f.get());
    auto owned = detach(c);
    owned.reset();
    if (listener_) listener_->entryRemoved();
}

void Queue::clear() {
    while (!collections_.empty()) deleteCollection(collections_.back().get());
    Queuelist.clear();
    Decodelist.clear();
    ids_.clear();
    QueueRemainingBytes = 0;
}

void Queue::setId(QueueEntry* f, std::string id) {
    if (!f->Id.empty()) {
        auto it = ids_.find(f->Id);
        if (it != ids_.end() && it->second == f) ids_.erase(it);
    }
    f->Id = std::move(id);
    // Only a file linked to a collection is indexed; insertFile and insertCollection register ids
    // when files are linked.
    if (!f->Id.empty() && f->isFile() && f->Parent) ids_.emplace(f->Id, f);
}

QueueEntry* Queue::findFileById(std::string_view id) const {
    auto it = ids_.find(std::string(id));
    return it == ids_.end() ? nullptr : it->second;
}

// ---- Segments ----

void Queue::segmentBecameWaiting(QueueEntry* f, std::uint32_t g) {
    f->SegmentStates[g] = SegWaiting;
    ++f->WaitingSegments;
    // FirstWaiting is only a lower bound: it drops to any segment that waits again, but rises by
    // one only when that very segment is handed out.
    f->FirstWaiting = std::min(f->FirstWaiting, g);
}

void Queue::inFlightDone(QueueEntry* f, bool toRetryWait) {
    --f->ActiveSegments;
    if (f->Parent) --f->Parent->ActiveSegments;
    // The status returns to queued or retry-wait only when the file's last in-flight segment ends.
    if (f->Status == FileDownloading && f->ActiveSegments <= 0) f->Status = toRetryWait ? FileRetryWait : FileQueued;
}

std::size_t Queue::nextWaiting(const QueueEntry* f, std::size_t from) const {
    const std::size_t n = f->SegmentStates.size();
    if (f->WaitingSegments == 0) return npos;
    // Starts at the later of from and FirstWaiting; returns npos when nothing waits.
    for (std::size_t i = std::max<std::size_t>(from, f->FirstWaiting); i < n; ++i)
        if (f->SegmentStates[i] == SegWaiting) return i;
    return npos;
}

void Queue::segmentHandedOut(QueueEntry* f, std::uint32_t g) {
    // Ignored unless the segment is waiting, so handing out the same segment twice changes
    // nothing.
    if (g >= f->segmentCount() || f->SegmentStates[g] != SegWaiting) return;
    f->SegmentStates[g] = SegFetching;
    --f->WaitingSegments;
    if (g == f->FirstWaiting) f->FirstWaiting = g + 1;
    ++f->ActiveSegments;
    if (f->Parent) ++f->Parent->ActiveSegments;
    f->Status = FileDownloading;
    changed(f);
}

bool Queue::segmentFetched(QueueEntry* f, std::uint32_t g) {
    // A report for a segment that is not in flight (repeated report) changes nothing.
    if (g >= f->segmentCount() || f->SegmentStates[g] != SegFetching) return isComplete(f);
    inFlightDone(f, false);
    f->SegmentStates[g] = SegFetched;
    const std::int64_t size = f->SegmentSizes[g];
    f->DoneBytes += size;
    f->updateFileProgress();
    // Paused files and files in a paused collection are already outside QueueRemainingBytes, so
    // only the others lower it.
    if (f->Status != FilePaused && f->Parent && f->Parent->Status != CollectionPaused) {
        QueueRemainingBytes -= size;
        queueSizeChanged();
    }
    changed(f);
    return isComplete(f);
}

void Queue::segmentLost(QueueEntry* f, std::uint32_t g) {
    // Only a fetched segment can be lost; its bytes leave DoneBytes, return to the queue total,
    // and the segment waits again.
    if (g >= f->segmentCount() || f->SegmentStates[g] != SegFetched) return;
    QueueExhausted = false;
    const std::int64_t size = f->SegmentSizes[g];
    f->DoneBytes -= size;
    f->updateFileProgress();
    segmentBecameWaiting(f, g);
    if (f->Status != FilePaused && f->Parent && f->Parent->Status != CollectionPaused) {
        QueueRemainingBytes += size;
        queueSizeChanged();
    }
    changed(f);
}

void Queue::segmentRequeued(QueueEntry* f, std::uint32_t g) {
    QueueExhausted = false;
    if (g >= f->segmentCount() || f->SegmentStates[g] != SegFetching) return;
    inFlightDone(f, false);
    segmentBecameWaiting(f, g);
    changed(f);
}

Queue::ErrorResult Queue::segmentError(QueueEntry* f, std::uint32_t g, int retryCount, TDateTime now) {
    if (g >= f->segmentCount() || f->SegmentStates[g] != SegFetching) return ErrorResult::WaitsForRetry;
    // With retryCount 3, errors one to three store now as the fail time and put the segment back
    // to waiting; the fourth fails it for good.
    const std::int32_t retries = f->SegmentRetries[g] + 1;
    f->SegmentRetries.set(g, retries);
    if (retries > retryCount) {
        segmentFailedForGood(f, g);
        return ErrorResult::FailedForGood;
    }
    QueueExhausted = false;
    f->SegmentFailTimes.set(g, now);
    inFlightDone(f, true);
    segmentBecameWaiting(f, g);
    changed(f);
    return ErrorResult::WaitsForRetry;
}

void Queue::segmentFailedForGood(QueueEntry* f, std::uint32_t g) {
    if (g >= f->segmentCount()) return;
    const std::uint8_t state = f->SegmentStates[g];
    // Missing and fetched segments stay as they are. A waiting or fetching segment leaves its
    // counter, and its bytes leave the file size and, unless paused, the collection and queue
    // totals.
    if (state == SegMissing || state == SegFetched) return;
    if (state == SegFetching) inFlightDone(f, false);
    if (state == SegWaiting) --f->WaitingSegments;
    f->SegmentStates[g] = SegMissing;
    f->Incomplete = true;
    const std::int64_t size = f->SegmentSizes[g];
    f->FileBytes -= size;
    f->updateSizeText();
    QueueEntry* c = f->Parent;
    if (f->Status != FilePaused && c) {
        c->RemainingBytes -= size;
        c->updateSizeText();
        c->updateCollectionProgress();
        if (c->Status != CollectionPaused) {
            QueueRemainingBytes -= size;
            queueSizeChanged();
        }
    }
    f->updateFileProgress();
    --f->SegmentsPresent;
    f->updatePartsText();
    changed(f);
    if (c) changed(c);
}

void Queue::markDecoding(QueueEntry* f) {
    if (!f->Id.empty()) Decodelist.addFile(f->Id, f);
    // Progress stays at -1 while decoding; unmarkDecoding recomputes it.
    f->Progress = -1;
    f->Decoding = true;
    changed(f);
}

void Queue::unmarkDecoding(QueueEntry* f) {
    if (!f->Decoding) return;
    if (!f->Id.empty() && Decodelist.file(f->Id) == f) Decodelist.remove(f->Id);
    f->Decoding = false;
    f->updateFileProgress();
    changed(f);
}

// ---- Pause ----

static bool counted(const QueueEntry* f) {
    // The statuses whose undone bytes are part of QueueRemainingBytes.
    return f->Status == FileQueued || f->Status == FileDownloading || f->Status == FileRetryWait;
}

bool Queue::pauseFile(QueueEntry* f) {
    ++structureChanges_;
    if (!f->isFile() || !counted(f)) return false;
    QueueExhausted = false;
    QueueEntry* c = f->Parent;
    // Example with FileBytes 100 and DoneBytes 30: the queue total loses 70, while the
    // collection's remaining and total bytes each lose the full 100.
    if (c->Status != CollectionPaused) QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
    c->RemainingBytes -= f->FileBytes;
    c->TotalBytes -= f->FileBytes;
    c->updateCollectionProgress();
    c->updateSizeText();
    f->Status = FilePaused;
    RefreshCollection(*c);
    changed(f);
    changed(c);
    queueSizeChanged();
    return true;
}

bool Queue::unpauseFile(QueueEntry* f) {
    ++structureChanges_;
    if (!f->isFile() || f->Status != FilePaused) return false;
    QueueExhausted = false;
    QueueEntry* c = f->Parent;
    if (c->Status != CollectionPaused) QueueRemainingBytes += f->FileBytes - f->DoneBytes;
    c->RemainingBytes += f->FileBytes;
    c->TotalBytes += f->FileBytes;
    c->updateCollectionProgress();
    c->updateSizeText();
    f->Status = f->ActiveSegments > 0 ? FileDownloading : FileQueued;
    // Unpausing starts the file's retries afresh.
    f->SegmentRetries.clear();
    f->SegmentFailTimes.clear();
    RefreshCollection(*c);
    changed(f);
    changed(c);
    queueSizeChanged();
    return true;
}

bool Queue::pauseCollection(QueueEntry* c) {
    ++structureChanges_;
    if (!c->isCollection() || c->Status != CollectionActive) return false;
    QueueExhausted = false;
    c->Status = CollectionPaused;
    // The files keep their own statuses; only the undone bytes of counted files leave the queue
    // total.
    for (auto& f : c->Children)
        if (counted(f.get())) QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
    changed(c);
    queueSizeChanged();
    return true;
}

bool Queue::unpauseCollection(QueueEntry* c) {
    ++structureChanges_;
    if (!c->isCollection() || c->Status != CollectionPaused) return false;
    QueueExhausted = false;
    c->Status = CollectionActive;
    for (auto& f : c->Children)
        if (counted(f.get())) QueueRemainingBytes += f->FileBytes - f->DoneBytes;
    changed(c);
    queueSizeChanged();
    return true;
}

// ---- Completion and joins ----

bool Queue::fileDecoded(QueueEntry* f, int historyDays, TDateTime now) {
    // Counted as a decoded file, not as a change of structure.
    const std::uint64_t changes = structureChanges_;
    // The destructor runs on either return, after deleteFile and deleteCollection have raised
    // structureChanges_. It puts the counter back to its value on entry and counts one decoded
    // file.
    struct Count {
        Queue& q;
        std::uint64_t changes;
        ~Count() {
            q.structureChanges_ = changes;
            ++q.decodedFiles_;
        }
    } count{*this, changes};
    QueueEntry* c = f->Parent;
    if (historyDays > 0) Downlist.addOrRefresh(f->Key, now);
    // A paused file's bytes already left the collection's totals when it was paused.
    if (f->Status != FilePaused) {
        c->RemainingBytes -= f->FileBytes;
        c->updateCollectionProgress();
        c->updateSizeText();
    }
    deleteFile(f);
    // Returns true when the decoded file was the collection's last, so the collection was deleted
    // too.
    if (c->Children.empty()) {
        deleteCollection(c);
        return true;
    }
    RefreshCollection(*c, now);
    changed(c);
    return false;
}

void Queue::joinCollection(QueueEntry* target, QueueEntry* source) {
    ++structureChanges_;
    if (target == source) return;
    QueueExhausted = false;
    // The active segment counts move along with the files.
    target->ActiveSegments += source->ActiveSegments;
    const bool sourcePaused = source->Status == CollectionPaused;
    const bool targetPaused = target->Status == CollectionPaused;
    // Only the two collections' pause states matter: a paused source joining an active target adds
    // its files' undone bytes, and the reverse removes them; paused files are skipped.
    for (auto& f : source->Children) {
        if (f->Status == FilePaused) continue;
        if (sourcePaused && !targetPaused) QueueRemainingBytes += f->FileBytes - f->DoneBytes;
        if (!sourcePaused && targetPaused) QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
    }
    if (listener_) listener_->layoutAboutToChange();
    for (auto& f : source->Children) {
        f->Parent = target;
        target->Children.push_back(std::move(f));
    }
    // The moved-from slots are null and are removed here, so deleteCollection below finds no
    // children to unindex.
    source->Children.clear();
    if (listener_) listener_->layoutChanged();
    target->RemainingBytes += source->RemainingBytes;
    target->TotalBytes += source->TotalBytes;
    target->updateCollectionProgress();
    target->updateSizeText();
    deleteCollection(source);
    changed(target);
    queueSizeChanged();
}

void RefreshCollection(QueueEntry& collection, TDateTime now) {
    // The starting value lies after now, so an empty collection gets now + 10 as its post date;
    // otherwise it gets the oldest file's date.
    TDateTime oldest = now + 10;
    int paused = 0, active = 0;
    for (const auto& f : collection.Children) {
        oldest = std::min(oldest, f->PostDate);
        if (f->Status == FilePaused)
            ++paused;
        else
            ++active;
    }
    collection.PostDate = oldest;
    collection.AgeText = FormatAge(oldest, now);
    std::string parts;
    // Three active and one paused file give "3f/1p", only two paused give "2p", and no files give
    // "".
    if (active > 0) {
        parts = std::to_string(active) + "f";
        if (paused > 0) parts += "/" + std::to_string(paused) + "p";
    } else if (paused > 0) {
        parts = std::to_string(paused) + "p";
    }
    collection.PartsText = std::move(parts);
}

void RefreshCollection(QueueEntry& collection) { RefreshCollection(collection, nowLocal()); }

}  // namespace vexlo
