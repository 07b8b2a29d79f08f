#pragma once
// One node of the download queue: a collection (level 0) or a file entry
// (level 1). One record layout serves both; a field that has no meaning on a
// kind stays zero or empty. Only the main thread touches a QueueEntry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "queue/MessageIdList.h"
#include "queue/SparseSegmentArray.h"

namespace vexlo {

class ExternalResultRow;

// A segment's state, one byte per segment. The values are the characters the
// queue file stores ("0".."3").
enum SegmentState : std::uint8_t {
    SegMissing = '0',   // not listed in the NZB, or failed for good: never fetched
    SegWaiting = '1',   // waiting to be fetched
    SegFetching = '2',  // handed to a worker
    SegFetched = '3',   // fetched
};

// File entry `Status` values.
enum FileStatus : std::uint8_t { FileQueued = 1, FilePaused = 2, FileDownloading = 3, FileRetryWait = 4 };
// Collection `Status` values.
enum CollectionStatus : std::uint8_t { CollectionActive = 0, CollectionPaused = 99 };

struct QueueEntry {
    // ---- Fields in record order ----
    // Collection: 0 follow the option, 1 delete archives after extraction, 2 keep them.
    std::uint8_t DeleteArchives = 0;
    // Collection: CollectionActive / CollectionPaused. File: FileStatus.
    std::uint8_t Status = 0;
    // File: fewer segments present than announced, or a segment failed for good.
    bool Incomplete = false;
    // Collection: name. File: subject with its part counter cut out.
    std::string Name;
    // FormatSize in KB, no decimals: of RemainingBytes (collection) or FileBytes (file).
    std::string SizeText;
    // Collection: "12f/3p" counts (RefreshCollection). File: present "/" total segments.
    std::string PartsText;
    // FormatAge of PostDate.
    std::string AgeText;
    // File: newsgroup (the last one listed).
    std::string Group;
    // File: poster.
    std::string Poster;
    // Percent done 0..100; a file handed to the decoder holds -1.
    std::int32_t Progress = 0;
    // Collection: sum of FileBytes of its counted (not paused) files.
    std::int64_t TotalBytes = 0;
    // File: bytes of the segments fetched so far.
    std::int64_t DoneBytes = 0;
    // Segments being fetched now (collection: over all its files).
    std::int32_t ActiveSegments = 0;
    // Collection: folder its files are written to.
    std::string DownloadFolder;
    // 32 lower-case hex digits (see makeIdentity); names a file's temp subfolder.
    std::string Id;
    // File: posting date (local time). Collection: oldest PostDate of its files.
    TDateTime PostDate = 0;
    // Collection: sum of FileBytes of its counted files not completed yet.
    std::int64_t RemainingBytes = 0;
    // File: sum of the sizes of its present segments (at least 1 at import).
    std::int64_t FileBytes = 0;
    // File: number of segments with a message-id.
    std::int32_t SegmentsPresent = 0;

    // File: the five parallel segment lists, all of length N (segmentCount());
    // index i is segment number i+1.
    MessageIdList MessageIds;                     // empty id: not listed
    std::vector<std::uint8_t> SegmentStates;      // SegmentState values
    std::vector<std::uint32_t> SegmentSizes;      // byte count, 1 when unknown or 0
    SparseSegmentArray<std::int32_t> SegmentRetries;  // failures so far
    SparseSegmentArray<TDateTime> SegmentFailTimes;   // last failure (0 = never)

    // Collection: extract its archives after download.
    bool Unrar = false;
    // Collection: archive password (empty: none).
    std::string UnrarPassword;
    // Collection: extraction folder.
    std::string UnrarFolder;
    // File: folder holding the fetched bodies (subfolder Id); empty until the first hand-out.
    std::string TempFolder;
    // File: the subject key was in the download history at import.
    bool InHistory = false;
    // File: all segments are in; waiting in or running through the decoder.
    bool Decoding = false;
    // File: subject key (MakeKey of lower-case Name + decimal N).
    std::uint32_t Key = 0;
    // File: linked search result rows with the same key, or nullptr.
    ExternalResultRow* XpatResult = nullptr;
    ExternalResultRow* NlssResult = nullptr;
    // File: transient entry, opened when done and never saved.
    bool OpenWhenDone = false;
    // Collection: marked for play while downloading / player started.
    bool PlayWhileDownloading = false;
    bool PlayStarted = false;

    // ---- Tree links (owned by Queue) ----
    // 0 collection, 1 file entry.
    std::uint8_t Level = 0;
    // File: its collection. Collection: nullptr.
    QueueEntry* Parent = nullptr;
    // Collection: its file entries in download order.
    std::vector<std::unique_ptr<QueueEntry>> Children;

    // ---- Dispatcher helpers, kept by Queue's segment operations ----
    // File: number of segments in state SegWaiting.
    std::uint32_t WaitingSegments = 0;
    // File: no segment below this index is in state SegWaiting.
    std::uint32_t FirstWaiting = 0;

    bool isCollection() const { return Level == 0; }
    bool isFile() const { return Level == 1; }
    // File: N, the segment total.
    std::uint32_t segmentCount() const { return static_cast<std::uint32_t>(SegmentStates.size()); }
    // File: paused itself. Collection: paused.
    bool isPaused() const { return isFile() ? Status == FilePaused : Status == CollectionPaused; }

    // File: makes the five lists N long: ids empty, states "0", sizes 1, no retries;
    // SegmentsPresent 0.
    void initSegments(std::uint32_t n);
    // File: recomputes WaitingSegments and FirstWaiting from SegmentStates
    // (call after filling the states directly, as the queue file loader does).
    void recountSegments();
    // File: "present/N".
    void updatePartsText();
    // File: round(DoneBytes / FileBytes * 100), 0 when FileBytes <= 0.
    void updateFileProgress();
    // Collection: round((1 - RemainingBytes / TotalBytes) * 100), 0 when TotalBytes is 0.
    void updateCollectionProgress();
    // SizeText = FormatSize(FileBytes or RemainingBytes) in KB, no decimals.
    void updateSizeText();
    // Heap bytes held by this record (not its children), for memory accounting.
    std::size_t memoryBytes() const;
};

}  // namespace vexlo
