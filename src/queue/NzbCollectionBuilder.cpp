/*
 * Turns a parsed NZB into a queue collection on the main thread, inside one begin/end update. The
 * collection is made on the first file. Each parsed entry is moved into it, linked to the key
 * index and to search result rows, classified, checked against the history and given an id. A
 * repeated key removes the later entry. Afterwards the queue totals are updated, the files are
 * sorted and moved ahead, and the collection may be merged into an existing one of the same name.
 */
#include "queue/NzbCollectionBuilder.h"

#include <algorithm>
#include <unordered_set>

#include "base/Log.h"
#include "base/Strings.h"
#include "queue/ClassifyFile.h"
#include "queue/Identity.h"
#include "queue/QueueText.h"

namespace vexlo {

QueueEntry* NzbCollectionBuilder::makeCollection(const ImportRequest& request) {
    auto c = std::make_unique<QueueEntry>();
    c->Name = request.name;
    c->DownloadFolder = request.downloadFolder;
    c->UnrarFolder = request.unrarFolder;
    c->UnrarPassword = request.password;
    c->Unrar = options_.AutoUnrar;
    c->Status = request.paused() ? CollectionPaused : CollectionActive;
    // The collection goes to the front only when first is asked and the queue already has
    // collections. Otherwise it is appended, so with 3 collections pos is 3.
    const std::size_t pos = (request.first() && queue_.collectionCount() > 0) ? 0 : queue_.collectionCount();
    // Two imports of one NZB in the same second would give equal ids: step the time.
    const std::int64_t secs = localUnixSecondsNow();
    c->Id = makeIdentity(pos, secs, request.path);
    auto inUse = [&](const std::string& id) {
        return std::any_of(queue_.collections().begin(), queue_.collections().end(),
                           [&](const auto& other) { return other->Id == id; });
    };
    // On a clash, the loop tries secs+1, secs+2 and so on until no collection holds the id.
    for (std::int64_t k = 1; inUse(c->Id); ++k) c->Id = makeIdentity(pos, secs + k, request.path);
    c->updateSizeText();
    return queue_.insertCollection(std::move(c), pos);
}

BuildResult NzbCollectionBuilder::build(const ImportRequest& request, ParsedNzb& nzb) {
    BuildResult result;
    queue_.QueueExhausted = false;
    std::unordered_set<std::uint32_t> keysSeen;
    std::vector<QueueEntry*> moveAhead;
    const TDateTime now = nowLocal();
    const std::int64_t nowSecs = localUnixSecondsNow();
    const bool history = options_.DownloadHistoryDays > 0;

    queue_.beginUpdate();
    QueueEntry* c = nullptr;
    for (ParsedNzbFile& pf : nzb.files) {
        // Made lazily, so an NZB with no file elements adds no collection and result.collection
        // stays null.
        if (!c) {
            c = makeCollection(request);
            // The password from the NZB applies only when the request gave none.
            if (c->UnrarPassword.empty()) c->UnrarPassword = nzb.password;
        }
        ++result.files;
        // Add the entry (its segment lists are filled already).
        std::unique_ptr<QueueEntry> owned = std::move(pf.entry);
        owned->AgeText = FormatAge(owned->PostDate, now);
        owned->TempFolder.clear();
        QueueEntry* f = queue_.insertFile(c, std::move(owned));
        queue_.Queuelist.addEntry(f->Key, f);
        f->XpatResult = queue_.XpatList.row(f->Key);
        f->NlssResult = queue_.NlssList.row(f->Key);
        if (f->XpatResult) f->XpatResult->showQueueState(f, false);
        if (f->NlssResult) f->NlssResult->showQueueState(f, false);
        // ClassifyFile may change the status itself. A true result marks the file for moving ahead
        // after the loop.
        if (request.classify && ClassifyFile(toLower(f->Name), f->Status, options_)) moveAhead.push_back(f);
        if (history) {
            f->InHistory = queue_.Downlist.contains(f->Key);
            if (f->InHistory && options_.ImportAlreadyDownloadedAsPaused) f->Status = FilePaused;
        }

        // Finish it.
        f->Incomplete = static_cast<std::uint32_t>(f->SegmentsPresent) < f->segmentCount();
        f->updatePartsText();
        // A zero byte sum is stored as 1, so the file never counts as zero-sized.
        f->FileBytes = pf.byteSum != 0 ? pf.byteSum : 1;
        // Only queued files add to the remaining bytes, so paused files are left out here and also
        // in TotalBytes below.
        if (f->Status == FileQueued) c->RemainingBytes += f->FileBytes;
        c->updateSizeText();
        f->updateSizeText();
        // An entry with no segments present gets no id and skips the duplicate check below.
        if (f->SegmentsPresent == 0) continue;
        const std::size_t index = c->Children.size() - 1;
        std::string id = makeIdentity(index, nowSecs, f->Name);
        // Two imports of one NZB in the same second would give equal ids: step the time.
        for (std::int64_t k = 1; queue_.idInUse(id); ++k) id = makeIdentity(index, nowSecs + k, f->Name);
        queue_.setId(f, std::move(id));
        // The first entry with a given Key stays. A later entry with the same Key undoes its byte
        // count, leaves moveAhead and is deleted, and its rows are pointed at the kept entry.
        if (!keysSeen.insert(f->Key).second) {
            if (f->Status == FileQueued) {
                c->RemainingBytes -= f->FileBytes;
                c->updateSizeText();
            }
            moveAhead.erase(std::remove(moveAhead.begin(), moveAhead.end(), f), moveAhead.end());
            ExternalResultRow* rows[] = {f->XpatResult, f->NlssResult};
            const std::uint32_t key = f->Key;
            queue_.deleteFile(f);
            // The rows showed the deleted entry; they now show the first one kept.
            for (ExternalResultRow* row : rows)
                if (row) row->showQueueState(queue_.Queuelist.first(key), false);
        }
    }

    if (nzb.failed()) {
        logMsg(LogTag::Nzb, "Exception " + nzb.error, LogError);
        logMsg(LogTag::Nzb, request.path + " import failed", LogError);
    }
    if (c) {
        // Even after a failure the queue totals must cover what stays in the queue.
        if (c->Status != CollectionPaused) {
            queue_.QueueRemainingBytes += c->RemainingBytes;
            queue_.queueSizeChanged();
        }
        // After a parse failure, sorting and moving ahead are skipped, and the files read so far
        // stay in the order they were read.
        if (!nzb.failed()) {
            if (options_.SortNZBWhileImporting) queue_.sortFilesByName(c);
            for (QueueEntry* f : moveAhead) queue_.moveEntry(f, 0);
        }
        c->TotalBytes = c->RemainingBytes;
        c->updateCollectionProgress();
        QueueEntry* target = nullptr;
        if (options_.MergeNZB && !nzb.failed()) {
            // A collection's open mark: its files open when done.
            auto openMark = [](const QueueEntry& col) {
                return std::any_of(col.Children.begin(), col.Children.end(), [](const auto& f) { return f->OpenWhenDone; });
            };
            const bool mark = openMark(*c);
            // The first other collection whose name matches, ignoring case, becomes the target.
            // With mergeByOpenMark it must also agree on whether any of its files opens when done.
            for (const auto& other : queue_.collections())
                if (other.get() != c && equalsNoCase(other->Name, c->Name) &&
                    (!request.mergeByOpenMark || openMark(*other) == mark)) {
                    target = other.get();
                    break;
                }
        }
        if (target) {
            // The target keeps its own password and takes the new one only when it has none.
            if (target->UnrarPassword.empty()) target->UnrarPassword = c->UnrarPassword;
            queue_.joinCollection(target, c);
            c = target;
        }
        RefreshCollection(*c, now);
        queue_.changed(c);
        result.collection = c;
    }
    queue_.endUpdate();
    if (!nzb.failed()) logMsg(LogTag::Nzb, request.path + " imported - " + std::to_string(result.files) + " files");
    return result;
}

}  // namespace vexlo
