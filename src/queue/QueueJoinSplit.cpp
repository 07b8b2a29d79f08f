/*
 * Regroups queue rows inside one update bracket. joinSelection folds the later selected
 * collections into the first one. splitSelection moves the selected files into a new collection
 * placed after the first file's collection and deletes any collections left empty. Both keep the
 * byte totals in step and report whether a play-marked collection went away.
 */
#include "queue/QueueJoinSplit.h"

#include "queue/Identity.h"
#include "queue/Queue.h"
#include "queue/QueueSelection.h"
#include "queue/QueueText.h"

namespace vexlo {

RegroupOutcome joinSelection(Queue& queue, const std::vector<QueueEntry*>& selection, TDateTime now) {
    RegroupOutcome out;
    const auto rows = sortedSelection(queue, selection);
    // Needs at least two rows, with a collection first in tree order. Otherwise nothing changes
    // and collection stays nullptr.
    if (rows.size() < 2 || !rows.front()->isCollection()) return out;
    queue.QueueExhausted = false;
    QueueEntry* target = rows.front();
    queue.beginUpdate();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Read before the join, because the row is handed to joinCollection to be folded into
        // target.
        if (rows[i]->PlayWhileDownloading) out.playCollectionDeleted = true;
        queue.joinCollection(target, rows[i]);
    }
    RefreshCollection(*target, now);
    queue.changed(target);
    queue.endUpdate();
    out.collection = target;
    return out;
}

namespace {

std::unique_ptr<QueueEntry> splitCollectionFrom(const QueueEntry& c, std::size_t index, TDateTime now) {
    auto n = std::make_unique<QueueEntry>();
    n->Name = c.Name;
    n->Status = c.Status;
    n->Unrar = c.Unrar;
    n->UnrarPassword = c.UnrarPassword;
    n->UnrarFolder = c.UnrarFolder;
    n->DownloadFolder = c.DownloadFolder;
    // The identity comes from the queue position, the current time and the copied name. The byte
    // totals start at zero and grow as files move in.
    n->Id = makeIdentity(index, localUnixSecondsNow(), c.Name);
    n->SizeText = FormatSize(0, 0);
    n->PostDate = now + 10;
    return n;
}

void recomputeTotals(QueueEntry& c) {
    c.updateCollectionProgress();
    c.updateSizeText();
}

}  // namespace

RegroupOutcome splitSelection(Queue& queue, const std::vector<QueueEntry*>& selection, TDateTime now) {
    RegroupOutcome out;
    const auto rows = sortedSelection(queue, selection);
    if (rows.empty() || !rows.front()->isFile()) return out;
    queue.QueueExhausted = false;
    queue.beginUpdate();
    QueueEntry* first = rows.front()->Parent;
    const std::size_t at = queue.indexOf(first) + 1;
    QueueEntry* n = queue.insertCollection(splitCollectionFrom(*first, at, now), at);
    const bool newPaused = n->Status == CollectionPaused;
    for (QueueEntry* f : rows) {
        QueueEntry* s = f->Parent;
        // Segments in flight follow the file. Paused files carry no bytes in any collection total,
        // so only unpaused files shift the totals.
        s->ActiveSegments -= f->ActiveSegments;
        n->ActiveSegments += f->ActiveSegments;
        if (f->Status != FilePaused) {
            s->TotalBytes -= f->FileBytes;
            s->RemainingBytes -= f->FileBytes;
            recomputeTotals(*s);
            n->TotalBytes += f->FileBytes;
            n->RemainingBytes += f->FileBytes;
            recomputeTotals(*n);
            const bool sourcePaused = s->Status == CollectionPaused;
            // The new collection copies the first source's status, so a later source may differ. A
            // file with FileBytes 1000 and DoneBytes 300 moving from an active source into a
            // paused new collection takes 700 off QueueRemainingBytes.
            if (sourcePaused && !newPaused) queue.QueueRemainingBytes += f->FileBytes - f->DoneBytes;
            if (!sourcePaused && newPaused) queue.QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
        }
        queue.reparentFile(f, n);
        // Checked after the move, so a source is deleted as soon as its last file has left.
        if (s->Children.empty()) {
            if (s->PlayWhileDownloading) out.playCollectionDeleted = true;
            queue.deleteCollection(s);
        } else {
            RefreshCollection(*s, now);
            queue.changed(s);
        }
    }
    RefreshCollection(*n, now);
    queue.changed(n);
    queue.queueSizeChanged();
    queue.endUpdate();
    out.collection = n;
    return out;
}

}  // namespace vexlo
