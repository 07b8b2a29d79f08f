#include "postproc/DecoderQueueHost.h"

#include "base/DateTime.h"
#include "codec/rar/RarSignature.h"
#include "config/Options.h"
#include "queue/Queue.h"

namespace vexlo {

DecoderQueueHost::DecoderQueueHost(Queue& queue, const TOptions& options, std::filesystem::path programFolder,
                                   DecoderHooks* hooks, DecodedFileReceiver* par2)
    : queue_(queue), options_(options), programFolder_(std::move(programFolder)), hooks_(hooks), par2_(par2) {}

DecoderOptions DecoderQueueHost::decoderOptions() {
    return DecoderOptions{options_.CorrectPartOffset, options_.LowercaseOKfile, options_.Uppercasebrokenfile};
}

std::filesystem::path DecoderQueueHost::secondaryOutputFolder() {
    std::error_code ec;
    if (!options_.DownloadDir.empty() && std::filesystem::is_directory(options_.DownloadDir, ec))
        return std::filesystem::path(options_.DownloadDir);
    const auto download = programFolder_ / "download";
    std::filesystem::create_directories(download, ec);
    if (std::filesystem::is_directory(download, ec)) return download;
    return programFolder_;
}

void DecoderQueueHost::decoderProgress(const std::string& id, int percent) {
    QueueEntry* f = queue_.Decodelist.file(id);
    if (!f) return;
    f->Progress = percent;
    queue_.changed(f);
}

void DecoderQueueHost::decoderFinished(const DecodeReport& report) {
    QueueEntry* f = queue_.Decodelist.file(report.id);
    if (!f || !f->Decoding) return;
    QueueEntry* c = f->Parent;
    const bool openWhenDone = f->OpenWhenDone;
    const std::string collectionId = c->Id, collectionName = c->Name;
    const std::string downloadFolder = c->DownloadFolder;
    const bool playWhile = c->PlayWhileDownloading;
    // What every PAR2 job of the collection carries.
    Par2Job collectionJob;
    collectionJob.key = collectionId;
    collectionJob.unrarChoice = c->Unrar ? UnrarMark : UnrarUnmark;
    collectionJob.collectionName = collectionName;
    collectionJob.password = c->UnrarPassword;
    collectionJob.unrarFolder = c->UnrarFolder;
    collectionJob.archiveDeletion =
        c->DeleteArchives == 1 ? DeleteAlways : c->DeleteArchives == 2 ? DeleteNever : DeleteByOption;

    // A RAR file of the collection marked for play goes to the play thread, not to PAR2.
    const bool playFile = !openWhenDone && playWhile && !report.outputPath.empty() &&
                          beginsWithRarSignature(report.outputPath);
    const bool playStarted = c->PlayStarted;
    if (playFile) c->PlayStarted = true;

    // A file that empties the collection (or leaves only paused files) carries the PAR2
    // check of its sets. Until the PAR2 thread has saved them the queue keeps the file: a
    // kill before that finds it at the next start, and its check is made again.
    const bool lastFile = c->Children.size() == 1;
    const std::int64_t remainingAfter = c->RemainingBytes - (f->Status != FilePaused ? f->FileBytes : 0);
    const bool nothingLeft = lastFile || remainingAfter <= 0;
    const bool complete = lastFile || (remainingAfter <= 0 && c->TotalBytes != 0);
    const bool checkPar2 = options_.PAR2checking && par2_;
    const bool held = checkPar2 && nothingLeft;
    if (!held) leaveQueue(report.id);

    bool handedOn = false;
    if (openWhenDone) {
        if (hooks_ && !report.outputPath.empty()) hooks_->openWithShell(report.outputPath);
    } else {
        if (complete && hooks_) {
            if (options_.TrayBalloon) hooks_->showBalloon("Download complete", collectionName, 60);
            hooks_->collectionComplete(collectionName);
            if (options_.PlaySound) hooks_->playSound(options_.OnFinishedDownload);
        }
        if (playFile) {
            if (hooks_) hooks_->playWhileDownloading(report.outputPath, playStarted);
        } else if (checkPar2 && !report.notDecoded && !report.outputPath.empty()) {
            Par2Job job = collectionJob;
            job.path = report.outputPath;
            job.md5 = report.md5;
            job.crcs = report.crcs;
            job.collectionComplete = nothingLeft;
            if (held) job.whenSaved = [this, id = report.id] { leaveQueue(id); };
            par2_->decodedFile(std::move(job));
            handedOn = true;
        }
    }
    // A file that is not handed on still sends the check alone, or missing blocks are never fetched.
    if (held && !handedOn) {
        Par2Job check = Par2Job::collectionCheck(collectionJob, downloadFolder);
        check.whenSaved = [this, id = report.id] { leaveQueue(id); };
        par2_->decodedFile(std::move(check));
    }
}

void DecoderQueueHost::leaveQueue(const std::string& id) {
    QueueEntry* f = queue_.Decodelist.file(id);
    if (!f || !f->Decoding) return;  // deleted meanwhile
    const bool playWhile = f->Parent->PlayWhileDownloading;
    if (hooks_) hooks_->fileLeavingQueue(*f);
    // Accounting, the decode index and the queue lines; the collection goes with its last file.
    const bool collectionGone = queue_.fileDecoded(f, options_.DownloadHistoryDays, nowLocal());
    if (playWhile && collectionGone && hooks_) hooks_->playCollectionFinished();
}

}  // namespace vexlo
