// The PAR2 thread's rows of the view and the completion rule, changed on the main thread.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/MainThread.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

// Builds, on the main thread, the set's row and one child row per file and per recovery volume.
// Each entry's viewRow is its child index, which updateRows uses later. Change flags are cleared,
// so only later changes count.
void TPar2thread::addRows(TPar2* set) {
    MainThread::get().runSync([&] {
        Par2ViewRow* row = view_.addSetRow(set);
        row->name = set->par2FileName;
        std::int64_t size = 0;
        for (auto& f : set->files) {
            size += f.length;
            Par2ViewRow* fr = view_.addChildRow(row, Par2ViewRow::FileRow);
            fr->name = f.name;
            fr->size = f.length;
            fr->blocksA = f.foundCount;
            fr->blocksB = f.blockCount;
            // Status 1 while blocks are missing and 2 when all are found; volume rows always use
            // 3.
            fr->status = f.foundCount < f.blockCount ? 1 : 2;
            f.viewRow = static_cast<int>(row->children.size()) - 1;
            f.changed = false;
        }
        for (auto& r : set->recoveryFiles) {
            addVolumeRow(row, r);
            r.flag = 0;
        }
        row->size = size;
        row->info = std::to_string(set->files.size()) + " files, " + std::to_string(set->blockSize) +
                    " bytes block size, " + set->creator;
        // The found count includes recovery blocks, so a set can reach blocksTotal with data
        // blocks still missing.
        row->blocksA = set->blocksFound + set->recoveryBlocks;
        row->blocksB = set->blocksTotal;
        row->status = set->ClassifySet();
        row->unrarState = set->unrarState;
        row->password = set->password;
        row->unrarFolder = set->unrarFolder;
        view_.changed(row);
    });
}

// Appends at the end, so the child's index is size - 1. Called only inside main-thread code, from
// addRows and from updateRows.
void TPar2thread::addVolumeRow(Par2ViewRow* row, Trecblckinfo& r) {
    Par2ViewRow* vr = view_.addChildRow(row, Par2ViewRow::VolumeRow);
    vr->name = r.name;
    vr->size = r.size;
    vr->blocksA = r.blocks;
    vr->blocksB = r.announced;
    vr->status = 3;
    r.viewRow = static_cast<int>(row->children.size()) - 1;
}

// Runs on the main thread. Only changed files with an index inside the child list are refreshed.
// With newVolumes, known volumes update their block count and unknown ones get new rows.
void TPar2thread::updateRows(TPar2* set, Par2UnrarChoice unrarChoice, bool newVolumes) {
    Par2ViewRow* row = view_.rowOfSet(set);
    if (!row) return;
    for (auto& f : set->files) {
        if (!f.changed || f.viewRow < 0 || f.viewRow >= static_cast<int>(row->children.size())) continue;
        Par2ViewRow* fr = row->children[f.viewRow].get();
        fr->blocksA = f.foundCount;
        fr->status = f.foundCount < f.blockCount ? 1 : 2;
        f.changed = false;
    }
    if (newVolumes)
        for (auto& r : set->recoveryFiles) {
            if (r.viewRow >= 0) {
                row->children[r.viewRow]->blocksA = r.blocks;
                continue;
            }
            addVolumeRow(row, r);
        }
    row->blocksA = set->blocksFound + set->recoveryBlocks;
    row->blocksB = set->blocksTotal;
    const int status = set->ClassifySet();
    // A busy row holds the bitwise complement of the status, e.g. 2 becomes -3, so a negative
    // value means busy.
    row->status = row->busy() ? ~status : status;
    row->password = set->password;
    row->unrarFolder = set->unrarFolder;
    // Marking moves only None to Pending, and unmarking only Pending to None; Running, Done and
    // Failed are left as they are. The row's state is then copied to the set.
    if (unrarChoice == UnrarMark && row->unrarState == UnrarNone) row->unrarState = UnrarPending;
    if (unrarChoice == UnrarUnmark && row->unrarState == UnrarPending) row->unrarState = UnrarNone;
    set->unrarState = row->unrarState;
    view_.changed(row);
}

void TPar2thread::completionRule(TPar2* set, Par2UnrarChoice unrarChoice, Par2ArchiveDeletion archiveDeletion,
                                 bool newVolumes) {
    MainThread::get().runSync([&] { updateRows(set, unrarChoice, newVolumes); });
    // Deletion and extraction happen only once the set is complete; an incomplete set only has its
    // rows refreshed.
    if (set->ClassifySet() != SetComplete) return;
    if (settings_.DeleteSmallPAR2file) {
        std::error_code ec;
        // Removes the set's own .par2 file; the error code makes a missing file harmless.
        fs::remove(set->folder + set->par2FileName, ec);
    }
    if (set->unrarState == UnrarPending) unrar(set, archiveDeletion);
}

void TPar2thread::setPhase(TPar2* set, int phase, int percent) {
    MainThread::get().runSync([&] {
        if (Par2ViewRow* row = view_.rowOfSet(set)) {
            row->phase = static_cast<std::uint8_t>(phase);
            // The percent is clamped to 0..100 before narrowing, so 130 is stored as 100 and -5 as
            // 0.
            row->progress = static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
            view_.changed(row);
            // Only the two repair end phases notify, and the flag tells success from failure.
            if ((phase == PhaseRepairOk || phase == PhaseRepairFailed) && view_.onRepairEnded)
                view_.onRepairEnded(*row, phase == PhaseRepairOk);
        }
    });
}

void TPar2thread::setStatus(TPar2* set, int status) {
    MainThread::get().runSync([&] {
        if (Par2ViewRow* row = view_.rowOfSet(set)) {
            row->status = row->busy() ? ~status : status;
            view_.changed(row);
        }
    });
}

// The set's state changes on the calling thread first; the row follows on the main thread.
void TPar2thread::setUnrarState(TPar2* set, int state) {
    set->unrarState = state;
    MainThread::get().runSync([&] {
        if (Par2ViewRow* row = view_.rowOfSet(set)) {
            row->unrarState = state;
            view_.changed(row);
        }
    });
}

}  // namespace vexlo
