#pragma once
// The download queue: an ordered two-level tree (collections, their file
// entries), the global counters, the keyed indexes and the operations that
// keep the byte accounting consistent. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/DateTime.h"
#include "queue/Decodelist.h"
#include "queue/Downlist.h"
#include "queue/Extrnlist.h"
#include "queue/QueueEntry.h"
#include "queue/QueueListener.h"
#include "queue/Queuelist.h"

namespace vexlo {

class Queue {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Queue() = default;
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // ---- Global state ----
    // Bytes still to fetch over all active collections.
    std::int64_t QueueRemainingBytes = 0;
    // Bytes received from servers since the user last reset it (saved in the queue file).
    std::int64_t TransferredBytes = 0;
    // Set by the dispatcher when a pass found nothing to hand out; cleared by work-creating operations.
    bool QueueExhausted = false;

    // ---- Indexes ----
    TQueuelist Queuelist;   // subject key -> file entries
    TExtrnlist XpatList;    // subject key -> XPAT result row
    TExtrnlist NlssList;    // subject key -> NL SS result row
    TDecodelist Decodelist; // file Id -> file entry in the decoder
    TDownlist Downlist;     // download history: subject key -> last completion

    // The view to notify (may be nullptr).
    void setListener(QueueListener* l) { listener_ = l; }
    QueueListener* listener() const { return listener_; }
    // Counts the changes of the tree (insert, delete, move, join, sort) and of pause
    // states made by imports and commands: the program saves the queue soon after it moves.
    std::uint64_t structureChanges() const { return structureChanges_; }
    // Counts the files that left the queue decoded (fileDecoded).
    std::uint64_t decodedFiles() const { return decodedFiles_; }
    // Update bracket: freezes the view (nests).
    void beginUpdate();
    void endUpdate();

    // ---- Tree ----
    const std::vector<std::unique_ptr<QueueEntry>>& collections() const { return collections_; }
    std::size_t collectionCount() const { return collections_.size(); }
    QueueEntry* collectionAt(std::size_t i) const { return collections_[i].get(); }
    // Number of file entries over all collections.
    std::size_t fileCount() const;
    // Position of the entry among its siblings (npos when not in this queue).
    std::size_t indexOf(const QueueEntry* e) const;

    // Inserts a collection at pos (npos or beyond the end: appended). Sets Level 0.
    // No accounting.
    QueueEntry* insertCollection(std::unique_ptr<QueueEntry> c, std::size_t pos = npos);
    // Inserts a file entry under collection at pos (npos: last). Sets Level 1 and
    // Parent, registers a non-empty Id for findFileById. No accounting, no TQueuelist.
    QueueEntry* insertFile(QueueEntry* collection, std::unique_ptr<QueueEntry> f, std::size_t pos = npos);
    // Moves an entry to pos among its siblings (clamped).
    void moveEntry(QueueEntry* e, std::size_t pos);
    // Moves a file entry to the end of another collection. No accounting.
    void reparentFile(QueueEntry* f, QueueEntry* target);
    // Sorts a collection's files by Name, ascending, without regard to case (stable).
    void sortFilesByName(QueueEntry* collection);
    // Drops a file entry from TQueuelist, TDecodelist and the Id lookup and deletes
    // it. No accounting; the collection stays even when empty.
    void deleteFile(QueueEntry* f);
    // Deletes a collection and all its files (indexes as deleteFile). No accounting.
    void deleteCollection(QueueEntry* c);
    // Empties the tree, TQueuelist, TDecodelist and the Id lookup; QueueRemainingBytes 0.
    void clear();

    // Sets a file's Id and keeps the Id lookup current.
    void setId(QueueEntry* f, std::string id);
    // The file entry with exactly this Id, or nullptr.
    QueueEntry* findFileById(std::string_view id) const;
    bool idInUse(std::string_view id) const { return ids_.count(std::string(id)) != 0; }

    // ---- Segment outcomes (dispatcher) ----
    // A report for a segment that is not in flight (state other than "2", or an
    // index beyond N) changes nothing.
    // Segment g (0-based) goes to a worker: state "2", ActiveSegments of file and
    // collection + 1, file Status 3.
    void segmentHandedOut(QueueEntry* f, std::uint32_t g);
    // Segment g was fetched: state "3", DoneBytes + size, file percent; unless the
    // file or collection is paused QueueRemainingBytes - size; in-flight counts - 1
    // (a file in Status 3 with nothing in flight returns to 1). Returns isComplete(f).
    bool segmentFetched(QueueEntry* f, std::uint32_t g);
    // "Retry" report: in-flight counts - 1 (Status 3 -> 1 when none left), state "1",
    // QueueExhausted cleared. Retry count and fail time untouched.
    void segmentRequeued(QueueEntry* f, std::uint32_t g);
    enum class ErrorResult { WaitsForRetry, FailedForGood };
    // "Error" report: the retry count grows; above retryCount the segment fails for
    // good (segmentFailedForGood), else it waits: fail time = now, in-flight - 1,
    // Status 3 -> 4 when it was the last in flight, state "1", QueueExhausted cleared.
    ErrorResult segmentError(QueueEntry* f, std::uint32_t g, int retryCount, TDateTime now);
    // Failed for good: state "0", Incomplete, in-flight - 1 (Status 3 -> 1 when none
    // left) if it was in flight, FileBytes - size and SizeText; unless the file is
    // paused the collection's RemainingBytes - size (and SizeText), and unless the
    // collection is paused too QueueRemainingBytes - size; file percent;
    // SegmentsPresent - 1 and PartsText.
    void segmentFailedForGood(QueueEntry* f, std::uint32_t g);
    // A fetched segment whose data did not survive a crash: state "1" again, DoneBytes
    // - size, file percent; unless the file or collection is paused QueueRemainingBytes + size.
    void segmentLost(QueueEntry* f, std::uint32_t g);
    // No segment of the file is in state "1" or "2".
    static bool isComplete(const QueueEntry* f) { return f->WaitingSegments == 0 && f->ActiveSegments == 0; }
    // Hands the file to the decode index: TDecodelist, Progress -1, Decoding set.
    // (Queuing the decoder job is the caller's.)
    void markDecoding(QueueEntry* f);
    // Takes the file back from the decode index before its lost segments are fetched again.
    void unmarkDecoding(QueueEntry* f);
    // The first segment index >= from in state "1", or npos.
    std::size_t nextWaiting(const QueueEntry* f, std::size_t from = 0) const;

    // ---- Pause and unpause ----
    // File in Status 1, 3 or 4 -> 2 with the pause accounting; RefreshCollection.
    // Returns false when the file was not pausable.
    bool pauseFile(QueueEntry* f);
    // File in Status 2 -> 3 (segments in flight) or 1, reverse accounting, retry
    // counters and fail times cleared; RefreshCollection.
    bool unpauseFile(QueueEntry* f);
    // Active collection -> 99; QueueRemainingBytes - (FileBytes - DoneBytes) of its
    // files in Status 1, 3, 4.
    bool pauseCollection(QueueEntry* c);
    bool unpauseCollection(QueueEntry* c);

    // ---- Completion and joins ----
    // The file was decoded: its key goes into Downlist (when historyDays > 0), it
    // leaves TQueuelist and TDecodelist, the collection's RemainingBytes - FileBytes
    // and percent; the file is deleted, and the collection too when empty (else
    // RefreshCollection). Returns true when the collection was deleted.
    bool fileDecoded(QueueEntry* f, int historyDays, TDateTime now);
    // Joins source into target (files appended, counters added, source deleted).
    void joinCollection(QueueEntry* target, QueueEntry* source);

    // Tells the view that an entry's fields changed.
    void changed(QueueEntry* e);
    void queueSizeChanged();

private:
    std::vector<std::unique_ptr<QueueEntry>>& siblings(const QueueEntry* e);
    std::unique_ptr<QueueEntry> detach(QueueEntry* e);
    void dropIndexes(QueueEntry* f);
    void inFlightDone(QueueEntry* f, bool toRetryWait);
    void segmentBecameWaiting(QueueEntry* f, std::uint32_t g);

    std::vector<std::unique_ptr<QueueEntry>> collections_;
    std::unordered_map<std::string, QueueEntry*> ids_;
    QueueListener* listener_ = nullptr;
    std::uint64_t structureChanges_ = 0;
    std::uint64_t decodedFiles_ = 0;
};

// Recomputes a collection's PartsText ("12f/3p"), PostDate (oldest of its files,
// at most now + 10 days) and AgeText.
void RefreshCollection(QueueEntry& collection, TDateTime now);
void RefreshCollection(QueueEntry& collection);

}  // namespace vexlo
