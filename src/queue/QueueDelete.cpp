#include "queue/QueueDelete.h"

#include <algorithm>
#include <unordered_set>

#include "base/TempFolder.h"
#include "queue/Queue.h"
#include "queue/QueueSelection.h"

namespace vexlo {

namespace {

bool counted(const QueueEntry* f) {
    return f->Status == FileQueued || f->Status == FileDownloading || f->Status == FileRetryWait;
}

// An Id names a subfolder of the temp folder; anything that could reach outside it is refused.
bool safeFolderName(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// The search rows of the file's key show the first queue file left with that key, or nothing.
void repointSearchRows(Queue& queue, const QueueEntry* gone) {
    QueueEntry* next = nullptr;
    if (const auto* list = queue.Queuelist.entries(gone->Key))
        for (QueueEntry* other : *list)
            if (other != gone) {
                next = other;
                break;
            }
    auto repoint = [next](ExternalResultRow* row, ExternalResultRow* QueueEntry::* link) {
        if (!row) return;
        if (next && !(next->*link)) next->*link = row;
        row->showQueueState(next, false);
    };
    std::unordered_set<ExternalResultRow*> seen;
    for (auto [row, link] : {std::pair{gone->XpatResult, &QueueEntry::XpatResult},
                             std::pair{queue.XpatList.row(gone->Key), &QueueEntry::XpatResult},
                             std::pair{gone->NlssResult, &QueueEntry::NlssResult},
                             std::pair{queue.NlssList.row(gone->Key), &QueueEntry::NlssResult}})
        if (row && seen.insert(row).second) repoint(row, link);
}

// Everything of one file but the node itself and the collection's totals.
void releaseFile(Queue& queue, QueueEntry* f, const std::filesystem::path& tempDir) {
    queue.Queuelist.removeEntry(f->Key, f);
    repointSearchRows(queue, f);
    if (counted(f) && f->Parent->Status != CollectionPaused) queue.QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
    if (safeFolderName(f->Id)) {
        const std::filesystem::path base = f->TempFolder.empty() ? tempDir : std::filesystem::path(f->TempFolder);
        if (!base.empty()) DeleteTempFolder(base / f->Id);
    }
}

void deleteCollectionOf(Queue& queue, QueueEntry* c, DeleteOutcome& out) {
    if (c->PlayWhileDownloading) out.playCollectionDeleted = true;
    queue.deleteCollection(c);
}

// The next sibling of the focused row, else its previous one; none when that row is selected.
const QueueEntry* neighbourOf(const Queue& queue, const QueueEntry* focused) {
    const auto& list = focused->Parent ? focused->Parent->Children : queue.collections();
    const std::size_t i = queue.indexOf(focused);
    if (i == Queue::npos) return nullptr;
    if (i + 1 < list.size()) return list[i + 1].get();
    if (i > 0) return list[i - 1].get();
    return nullptr;
}

bool isCollectionOf(const Queue& queue, const QueueEntry* c) {
    const auto& list = queue.collections();
    return std::any_of(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
}

}  // namespace

DeleteOutcome deleteSelection(Queue& queue, const std::vector<QueueEntry*>& selection, const QueueEntry* focused,
                              const std::filesystem::path& tempDir) {
    DeleteOutcome out;
    const auto rows = sortedSelection(queue, selection);
    if (rows.empty()) return out;
    const std::unordered_set<const QueueEntry*> chosen(rows.begin(), rows.end());
    const QueueEntry* noted = focused ? neighbourOf(queue, focused) : nullptr;
    // A row that goes, or a file whose collection goes, cannot take the selection.
    auto goes = [&chosen](const QueueEntry* e) { return chosen.count(e) != 0 || (e->Parent && chosen.count(e->Parent) != 0); };
    if (noted && goes(noted)) noted = nullptr;
    // When the focused file's collection goes away with it, its neighbour collection takes the selection.
    const QueueEntry* fallback = nullptr;
    if (!noted && focused && focused->isFile() &&
        (chosen.count(focused->Parent) != 0 ||
         std::all_of(focused->Parent->Children.begin(), focused->Parent->Children.end(),
                     [&chosen](const auto& f) { return chosen.count(f.get()) != 0; })))
        fallback = neighbourOf(queue, focused->Parent);
    if (fallback && goes(fallback)) fallback = nullptr;
    queue.beginUpdate();
    if (rows.front()->isFile()) {
        for (QueueEntry* f : rows) {
            QueueEntry* c = f->Parent;
            releaseFile(queue, f, tempDir);
            // Its segments still with a worker are no longer the collection's.
            c->ActiveSegments -= f->ActiveSegments;
            if (counted(f)) {
                c->TotalBytes -= f->FileBytes;
                c->RemainingBytes -= f->FileBytes;
                c->updateCollectionProgress();
                c->updateSizeText();
            }
            queue.deleteFile(f);
            if (c->Children.empty()) {
                deleteCollectionOf(queue, c, out);
            } else {
                RefreshCollection(*c);
                queue.changed(c);
            }
        }
    } else {
        for (QueueEntry* c : rows) {
            for (auto& f : c->Children) releaseFile(queue, f.get(), tempDir);
            deleteCollectionOf(queue, c, out);
        }
    }
    queue.queueSizeChanged();
    queue.endUpdate();
    if (noted) {
        out.select = const_cast<QueueEntry*>(noted);
    } else if (fallback && isCollectionOf(queue, fallback)) {
        out.select = const_cast<QueueEntry*>(fallback);
    }
    return out;
}

}  // namespace vexlo
