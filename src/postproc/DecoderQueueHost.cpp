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
    const bool playWhile = c->PlayWhileDownloading;
    const std::string downloadFolder = c->DownloadFolder;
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

    if (hooks_) hooks_->fileLeavingQueue(*f);
    // Accounting, the decode index and the queue lines; the collection goes with its last file.
    const bool collectionGone = queue_.fileDecoded(f, options_.DownloadHistoryDays, nowLocal());
    const bool complete = collectionGone || (c->RemainingBytes <= 0 && c->Progress >= 100);
    const bool nothingLeft = collectionGone || c->RemainingBytes <= 0;

    // The file that empties the collection carries its PAR2 check; a file that is not
    // handed on still sends the check alone, or missing blocks are never fetched.
    const bool checkPar2 = options_.PAR2checking && par2_;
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
            par2_->decodedFile(std::move(job));
            handedOn = true;
        }
    }
    if (playWhile && collectionGone && hooks_) hooks_->playCollectionFinished();
    if (checkPar2 && nothingLeft && !handedOn) par2_->decodedFile(Par2Job::collectionCheck(collectionJob, downloadFolder));
}

}  // namespace vexlo
