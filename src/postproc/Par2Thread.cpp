// The PAR2 thread: start and stop, the passes over commands and jobs, the cache.
#include "postproc/Par2Thread.h"

#include <algorithm>
#include <chrono>

#include "base/MainThread.h"
#include "base/Strings.h"
#include "codec/par2/Par2Cache.h"
#include "codec/rar/RarArchive.h"
#include "config/Options.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

// Each entry of MoveFilesToUnrarDir is split on '|', and an entry is kept only when it starts with
// '1' and has a mask after that flag. For example, "1*.nfo|0*.txt|1" gives moveMasks {"*.nfo"}:
// the disabled entry is dropped, and so is the bare "1".
TPar2thread::Settings TPar2thread::Settings::from(const TOptions& o) {
    Settings s;
    s.PAR2cmdpath = o.PAR2cmdpath;
    s.PAR2Repairing = o.PAR2Repairing;
    s.CleanupAfterPAR2Repairing = o.CleanupAfterPAR2Repairing;
    s.DeleteSmallPAR2file = o.DeleteSmallPAR2file;
    s.SavePAR2info = o.SavePAR2info;
    s.RecheckPAR2AfterStart = o.RecheckPAR2AfterStart;
    s.DeleteUnraredFiles = o.DeleteUnraredFiles;
    s.CreateDirArchiveName = o.CreateDirArchiveName;
    s.DeleteSFVFiles = o.DeleteSFVFiles;
    s.DeleteMD5Files = o.DeleteMD5Files;
    s.OverwriteExistingFiles = o.OverwriteExistingFiles;
    s.DeleteEmptyFolder = o.DeleteEmptyFolder;
    for (const auto& entry : split(o.MoveFilesToUnrarDir, '|'))
        if (entry.size() > 1 && entry[0] == '1') s.moveMasks.push_back(entry.substr(1));
    return s;
}

TPar2thread::TPar2thread(const TOptions& o, Par2View& view, Queue* queue, fs::path cacheFile)
    : options_(o), view_(view), queue_(queue), cacheFile_(std::move(cacheFile)) {
    // The tool shares stop_ as its cancel flag, so setting stop_ also reaches a par2 run that is
    // under way.
    tool_.setCancelFlag(&stop_);
}

// The destructor blocks until Execute returns. If the thread is waiting in MainThread::runSync,
// that call must still be served.
TPar2thread::~TPar2thread() { Stop(); }

// Call Start only first or after a Join. Assigning a new thread to a joinable std::thread ends the
// program.
void TPar2thread::Start() {
    stop_ = false;
    finished_ = false;
    idle_ = false;  // until the cache is loaded and its rechecks are queued
    thread_ = std::thread([this] { Execute(); });
}

// Terminate only asks the thread to end and does not wait. rarLock_ keeps rar_ from changing while
// its StopProcessing flag is set, and the wake_ notification cuts the pause between passes short.
void TPar2thread::Terminate() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> g(rarLock_);
        if (rar_) rar_->StopProcessing = true;
    }
    tool_.stop();
    wake_.notify_all();
}

void TPar2thread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TPar2thread::Stop() {
    Terminate();
    Join();
}

void TPar2thread::readSettings() {
    // The copy is made on the main thread and this thread blocks until it is served, so the
    // options are never read while they are being changed.
    MainThread::get().runSync([&] { settings_ = Settings::from(options_); });
}

void TPar2thread::AddJob(Par2Job job) {
    // idle_ is cleared under jobLock_. The idle test in Execute holds this lock too, so a job
    // added after that test still leaves the thread non-idle.
    std::lock_guard<std::mutex> g(jobLock_);
    jobs_.push_back(std::move(job));
    idle_ = false;
}

void TPar2thread::decodedFile(Par2Job job) { AddJob(std::move(job)); }

void TPar2thread::AddCommand(Command command, TPar2* set) {
    // idle_ is cleared under commandLock_ for the same reason as in AddJob.
    std::lock_guard<std::mutex> g(commandLock_);
    commands_.push_back({command, set});
    idle_ = false;
}

void TPar2thread::RequestDelete(Par2ViewRow* row) {
    // Null rows, non-set rows and busy rows are ignored. Inverting the status marks the row busy,
    // so a second request for the same row returns here.
    if (!row || row->kind != Par2ViewRow::SetRow || row->busy()) return;
    row->status = ~row->status;
    view_.changed(row);
    AddCommand(CmdDelete, row->set);
}

void TPar2thread::CleanupSets() {
    std::vector<Par2ViewRow*> done;
    // The rows are gathered first and deleted afterwards, so RequestDelete never runs while
    // view_.sets() is being walked.
    for (const auto& r : view_.sets())
        if (r->status == SetComplete && (r->unrarState == UnrarNone || r->unrarState == UnrarDone)) done.push_back(r.get());
    for (auto* r : done) RequestDelete(r);
}

bool TPar2thread::WaitIdle(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lk(waitLock_);
    // Two full passes: the one under way may have started before the last job came in.
    const std::uint64_t target = passes_ + 2;
    while (true) {
        // The lists are tested again under both locks, because idle_ may have been read just
        // before an AddJob cleared it.
        if (passes_ >= target && idle_.load()) {
            std::lock_guard<std::mutex> a(jobLock_), b(commandLock_);
            if (jobs_.empty() && commands_.empty()) return true;
        }
        // A timeout returns false, even when the thread did become idle just then.
        if (passDone_.wait_until(lk, until) == std::cv_status::timeout) return false;
    }
}

// Each pass drains every queued command, then every queued job, then makes any requested cache
// save, marks itself idle if both lists are empty, counts the pass and sleeps up to kPeriodMs.
// Commands therefore always run before the jobs that are waiting.
void TPar2thread::Execute() {
    struct Finished {
        std::atomic<bool>& flag;
        // finished_ is set on every way out, including the early returns below, so Finished() can
        // be polled before Join.
        ~Finished() { flag = true; }
    } finished{finished_};
    try {
        readSettings();
        loadCache();
    } catch (const std::exception& e) {
        // When the cache cannot be read, the thread keeps running with whatever sets were loaded
        // before the failure.
        logPar2(std::string("Reading the PAR2 info file failed: ") + e.what(), LogError);
    }
    while (!stopping()) {
        for (;;) {
            std::optional<CommandEntry> c;
            {
                std::lock_guard<std::mutex> g(commandLock_);
                if (commands_.empty()) break;
                idle_ = false;
                c = commands_.front();
                commands_.pop_front();
            }
            try {
                readSettings();
                runCommand(*c);
                // After each command, collections whose sets have all finished or failed are
                // ended.
                settleCollections();
            } catch (const std::exception& e) {
                logPar2(e.what(), LogError);
            }
            // A stop returns at once, between two items, without counting the pass. WaitIdle then
            // times out.
            if (stopping()) return;
        }
        for (;;) {
            std::optional<Par2Job> job;
            {
                std::lock_guard<std::mutex> g(jobLock_);
                if (jobs_.empty()) break;
                idle_ = false;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                readSettings();
                processJob(std::move(*job));
                settleCollections();
            } catch (const std::exception& e) {
                logPar2(e.what(), LogError);
            }
            if (stopping()) return;
        }
        // exchange clears the request, so several requests made during one pass lead to a single
        // write.
        if (cacheSaveAsked_.exchange(false)) {
            try {
                saveCacheNow();
            } catch (const std::exception& e) {
                logPar2(e.what(), LogError);
            }
        }
        {
            std::lock_guard<std::mutex> a(jobLock_), b(commandLock_);
            // Both locks are held, so the emptiness test and setting idle_ cannot interleave with
            // AddJob or AddCommand.
            if (jobs_.empty() && commands_.empty()) idle_ = true;
        }
        std::unique_lock<std::mutex> lk(waitLock_);
        ++passes_;
        passDone_.notify_all();
        // The wait ends early only on a stop. New work and cache requests are picked up at the
        // latest after kPeriodMs.
        wake_.wait_for(lk, std::chrono::milliseconds(kPeriodMs), [this] { return stopping(); });
    }
}

// ---- Cache ----

void TPar2thread::loadCache() {
    std::error_code ec;
    // The cache is read only when SavePAR2info is on and the file exists. An error while testing
    // for it counts as no file.
    if (!settings_.SavePAR2info || !fs::exists(cacheFile_, ec)) return;
    for (auto& owned : ReadPar2Cache(cacheFile_)) {
        TPar2* set = owned.get();
        cleanFileNames(*set);
        set->setCancelFlag(&stop_);
        sets_.push_back(std::move(owned));
        // A set still waiting for blocks, its repair or its extraction when the cache was
        // written (a crash or a kill since) is checked again, so its work is not forgotten.
        const bool unfinished = set->ClassifySet() != SetComplete || set->unrarState == UnrarPending ||
                                set->unrarState == UnrarRunning;
        // A recheck clears the found counts and queues every data file, every file holding the
        // set's packets and, for unfinished sets, the copies. This rebuilds the counts from disk.
        if (settings_.RecheckPAR2AfterStart || unfinished) {
            set->ResetFound();
            recheckFiles(*set, false);
            // Its own file too: the recovery blocks it holds were forgotten with the rest.
            for (const auto& v : packetFiles(*set)) AddJob(Par2Job::recheck(v, *set));
            if (unfinished)
                for (const auto& c : copiesOfFiles(*set)) AddJob(Par2Job::recheck(c, *set));
        }
        // After its rechecks, the collection check repairs it or fetches recovery volumes.
        if (unfinished && !set->collectionKey.empty()) {
            Par2Job after;
            after.key = set->collectionKey;
            after.collectionName = set->collectionName;
            // Jobs run first-in first-out, so this check comes after the rechecks queued above.
            // collectionCheck also queues itself again while any of those rechecks is pending.
            AddJob(Par2Job::collectionCheck(after, set->folder));
        }
        addRows(set);
    }
}

void TPar2thread::SaveCache() {
    std::error_code ec;
    std::vector<const TPar2*> sets;
    // With SavePAR2info off, no set is collected, so the file is removed below.
    if (options_.SavePAR2info)
        for (const auto& r : view_.sets()) {
            if (!r->set) continue;
            r->set->unrarState = r->unrarState;
            sets.push_back(r->set);
        }
    if (sets.empty()) {
        fs::remove(cacheFile_, ec);
        return;
    }
    // A failed write also removes the file, so no stale cache is read at the next start.
    if (!WritePar2Cache(cacheFile_, sets)) {
        fs::remove(cacheFile_, ec);
        logPar2("Writing " + cacheFile_.string() + " failed", LogError);
    }
}

void TPar2thread::RequestCacheSave() {
    cacheSaveAsked_ = true;
    wake_.notify_all();
}

// The rows' order and extraction states come from the main thread; the sets are this
// thread's, and no job is under way.
bool TPar2thread::saveCacheNow() {
    // The rows are read on the main thread, which owns them. The sets are then written here, in
    // the order of the rows.
    std::vector<std::pair<TPar2*, std::int32_t>> rows;
    bool enabled = false;
    MainThread::get().runSync([&] {
        enabled = options_.SavePAR2info;
        for (const auto& r : view_.sets())
            if (r->set) rows.emplace_back(r->set, r->unrarState);
    });
    // Saving that is turned off counts as success, so releaseHeldFile still lets the held file go.
    if (!enabled) return true;
    std::vector<const TPar2*> sets;
    for (const auto& row : rows) {
        TPar2* set = row.first;
        // Rows whose set this thread no longer owns, such as a set just deleted, are skipped and
        // not dereferenced.
        if (std::none_of(sets_.begin(), sets_.end(), [&](const auto& s) { return s.get() == set; })) continue;
        set->unrarState = row.second;
        sets.push_back(set);
    }
    std::error_code ec;
    if (sets.empty()) {
        fs::remove(cacheFile_, ec);
        return true;
    }
    if (WritePar2Cache(cacheFile_, sets)) return true;
    logPar2("Writing " + cacheFile_.string() + " failed", LogError);
    return false;
}

void TPar2thread::releaseHeldFile(const Par2Job& job) {
    // Only jobs carrying a whenSaved callback hold a queue file.
    if (!job.whenSaved) return;
    if (!saveCacheNow()) {
        logPar2("The last file of " + job.collectionName + " stays in the queue: its PAR2 check cannot be saved", LogError);
        return;
    }
    // The callback runs on the main thread, and only after the cache was written.
    MainThread::get().runSync(job.whenSaved);
}

// ---- Commands ----

void TPar2thread::runCommand(const CommandEntry& c) {
    auto it = std::find_if(sets_.begin(), sets_.end(), [&](const auto& s) { return s.get() == c.set; });
    // A command for a set that is already deleted does nothing, so a repeated delete is harmless.
    if (it == sets_.end()) return;
    switch (c.command) {
    case CmdDelete:
        // The row goes first, on the main thread, while the set it points to still exists. Erasing
        // from sets_ then destroys the set.
        MainThread::get().runSync([&] {
            if (auto* row = view_.rowOfSet(c.set)) view_.removeSetRow(row);
        });
        extraFiles_.erase(c.set);
        failedSets_.erase(c.set);
        sets_.erase(it);
        break;
    case CmdRepair:
        repair(c.set);
        break;
    case CmdUnrar:
        unrar(c.set, static_cast<Par2ArchiveDeletion>(c.set->archiveDeletion));
        break;
    }
}

}  // namespace vexlo
