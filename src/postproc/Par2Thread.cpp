#include "postproc/Par2Thread.h"

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "codec/par2/Par2Cache.h"
#include "codec/par2/Par2Names.h"
#include "codec/rar/RarArchive.h"
#include "config/Options.h"
#include "postproc/DecoderNaming.h"
#include "postproc/Par2VolumeChoice.h"
#include "queue/Queue.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

void logPar2(const std::string& text, std::uint8_t level = LogNormal, bool detail = false) {
    logMsg(LogTag::Par2, text, level, detail);
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Repeated "/" folded to one, the leading one kept.
std::string foldSlashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    return out;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool matchesMask(const std::string& mask, const std::string& name) {
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// "name.partN.rar" with N of one or more digits: N, else -1.
long partNumber(const std::string& lower) {
    if (!endsWith(lower, ".rar")) return -1;
    std::string_view stem(lower);
    stem.remove_suffix(4);
    std::size_t digits = 0;
    while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) ++digits;
    if (digits == 0 || !endsWith(stem.substr(0, stem.size() - digits), ".part")) return -1;
    std::string_view num = stem.substr(stem.size() - digits);
    long n = 0;
    for (char c : num) n = std::min<long>(n * 10 + (c - '0'), 1000000000L);
    return n;
}

bool startsWithRar(const std::string& path) {
    char head[4] = {};
    std::ifstream f(path, std::ios::binary);
    return f.read(head, 4) && std::memcmp(head, "Rar!", 4) == 0;
}

int percentOf(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

}  // namespace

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
    tool_.setCancelFlag(&stop_);
}

TPar2thread::~TPar2thread() { Stop(); }

void TPar2thread::Start() {
    stop_ = false;
    finished_ = false;
    thread_ = std::thread([this] { Execute(); });
}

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
    MainThread::get().runSync([&] { settings_ = Settings::from(options_); });
}

void TPar2thread::AddJob(Par2Job job) {
    std::lock_guard<std::mutex> g(jobLock_);
    jobs_.push_back(std::move(job));
    idle_ = false;
}

void TPar2thread::decodedFile(Par2Job job) { AddJob(std::move(job)); }

void TPar2thread::AddCommand(Command command, TPar2* set) {
    std::lock_guard<std::mutex> g(commandLock_);
    commands_.push_back({command, set});
    idle_ = false;
}

void TPar2thread::RequestDelete(Par2ViewRow* row) {
    if (!row || row->kind != Par2ViewRow::SetRow || row->busy()) return;
    row->status = ~row->status;
    view_.changed(row);
    AddCommand(CmdDelete, row->set);
}

void TPar2thread::CleanupSets() {
    std::vector<Par2ViewRow*> done;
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
        if (passes_ >= target && idle_.load()) {
            std::lock_guard<std::mutex> a(jobLock_), b(commandLock_);
            if (jobs_.empty() && commands_.empty()) return true;
        }
        if (passDone_.wait_until(lk, until) == std::cv_status::timeout) return false;
    }
}

void TPar2thread::Execute() {
    struct Finished {
        std::atomic<bool>& flag;
        ~Finished() { flag = true; }
    } finished{finished_};
    try {
        readSettings();
        loadCache();
    } catch (const std::exception& e) {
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
            } catch (const std::exception& e) {
                logPar2(e.what(), LogError);
            }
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
            } catch (const std::exception& e) {
                logPar2(e.what(), LogError);
            }
            if (stopping()) return;
        }
        {
            std::lock_guard<std::mutex> a(jobLock_), b(commandLock_);
            if (jobs_.empty() && commands_.empty()) idle_ = true;
        }
        std::unique_lock<std::mutex> lk(waitLock_);
        ++passes_;
        passDone_.notify_all();
        wake_.wait_for(lk, std::chrono::milliseconds(kPeriodMs), [this] { return stopping(); });
    }
}

// ---- Cache ----

void TPar2thread::loadCache() {
    std::error_code ec;
    if (!settings_.SavePAR2info || !fs::exists(cacheFile_, ec)) return;
    for (auto& owned : ReadPar2Cache(cacheFile_)) {
        TPar2* set = owned.get();
        cleanFileNames(*set);
        set->setCancelFlag(&stop_);
        sets_.push_back(std::move(owned));
        if (settings_.RecheckPAR2AfterStart) {
            set->ResetFound();
            recheckFiles(*set, false);
            for (const auto& v : volumeFiles(*set)) AddJob(Par2Job::recheck(v, *set));
        }
        addRows(set);
    }
}

void TPar2thread::SaveCache() {
    std::error_code ec;
    std::vector<const TPar2*> sets;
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
    if (!WritePar2Cache(cacheFile_, sets)) {
        fs::remove(cacheFile_, ec);
        logPar2("Writing " + cacheFile_.string() + " failed", LogError);
    }
}

// ---- Commands ----

void TPar2thread::runCommand(const CommandEntry& c) {
    auto it = std::find_if(sets_.begin(), sets_.end(), [&](const auto& s) { return s.get() == c.set; });
    if (it == sets_.end()) return;
    switch (c.command) {
    case CmdDelete:
        MainThread::get().runSync([&] {
            if (auto* row = view_.rowOfSet(c.set)) view_.removeSetRow(row);
        });
        sets_.erase(it);
        break;
    case CmdRepair:
        repair(c.set);
        break;
    case CmdUnrar:
        unrar(c.set, c.set->archiveDeletion);
        break;
    }
}

// ---- Jobs ----

TPar2* TPar2thread::findSet(const Par2Id& id) const {
    for (const auto& s : sets_)
        if (s->setId == id) return s.get();
    return nullptr;
}

void TPar2thread::takeJobSettings(TPar2* set, const Par2Job& job) {
    // A recheck carries the set's own settings; its key (the set ID) must not replace the
    // collection's, or the set loses its collection.
    if (job.checkMode) return;
    set->collectionKey = job.key;
    set->password = job.password;
    set->unrarFolder = job.unrarFolder;
    set->archiveDeletion = job.archiveDeletion;
    if (!job.collectionName.empty()) set->collectionName = job.collectionName;
}

std::vector<std::string> TPar2thread::volumeFiles(const TPar2& set) const {
    std::vector<std::string> out;
    std::string base = toLower(set.displayName);
    if (endsWith(base, ".par2")) base.resize(base.size() - 5);
    const std::string prefix = base + ".vol";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(set.folder.empty() ? "." : set.folder, ec)) {
        const std::string name = e.path().filename().string();
        const std::string lower = toLower(name);
        if (startsWith(lower, prefix) && endsWith(lower, ".par2") && e.is_regular_file(ec)) out.push_back(set.folder + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void TPar2thread::recheckFiles(const TPar2& set, bool onlyMissing) {
    for (const auto& f : set.files) {
        if (onlyMissing && f.foundCount >= f.blockCount) continue;
        const std::string p = set.folder + f.name;
        if (fileExists(p)) AddJob(Par2Job::recheck(p, set));
    }
}

void TPar2thread::processJob(Par2Job job) {
    if (job.path.empty()) {
        collectionCheck(job);
        return;
    }
    job.path = foldSlashes(job.path);
    const std::string& path = job.path;
    if (!fileExists(path)) {
        collectionCheck(job);
        return;
    }
    const Par2FileKind kind = ClassifyPar2Name(path);
    const std::string folder(folderOf(path));
    Par2Id id{};
    if (kind != Par2DataFile && ReadPar2SetId(path, id)) {
        if (TPar2* set = findSet(id)) {
            if (set->ReadRecoveryFile(path)) {
                takeJobSettings(set, job);
                completionRule(set, job.unrarChoice, job.archiveDeletion, true);
            }
        } else {
            auto fresh = std::make_unique<TPar2>();
            fresh->setCancelFlag(&stop_);
            if (fresh->ReadPar2File(path)) {
                newSet(std::move(fresh), job);
            } else {
                for (const auto& s : sets_)
                    if (s->folder == folder && s->ScanDataFile(path) > 0) {
                        completionRule(s.get(), job.unrarChoice, job.archiveDeletion);
                        break;
                    }
            }
        }
    } else if (!job.checkMode) {
        std::vector<TPar2*> own, sameFolder;
        for (const auto& s : sets_) {
            if (s->collectionName == job.collectionName || s->collectionKey == job.key) own.push_back(s.get());
            if (s->folder == folder) sameFolder.push_back(s.get());
        }
        TPar2* gained = nullptr;
        if (job.md5) {
            for (auto* s : own)
                if (!gained && s->MatchFileMD5(*job.md5) > 0) gained = s;
            for (auto* s : sameFolder)
                if (!gained && s->MatchFileMD5(*job.md5) > 0) gained = s;
        }
        for (auto* s : own)
            if (!gained && s->ScanDataFile(path) > 0) gained = s;
        if (gained) {
            takeJobSettings(gained, job);
            completionRule(gained, job.unrarChoice, job.archiveDeletion);
        } else {
            rememberUnmatched(job);
        }
    } else {
        for (const auto& s : sets_)
            if (s->setIdHex() == job.key && s->ScanDataFile(path) > 0) {
                completionRule(s.get(), job.unrarChoice, job.archiveDeletion);
                break;
            }
    }
    collectionCheck(job);
}

void TPar2thread::newSet(std::unique_ptr<TPar2> fresh, const Par2Job& job) {
    TPar2* s = fresh.get();
    cleanFileNames(*s);
    sets_.push_back(std::move(fresh));
    takeJobSettings(s, job);
    matchUnmatched(s);
    addRows(s);
    completionRule(s, job.unrarChoice, job.archiveDeletion);
    // Files matched whole by their MD5 need no scan.
    recheckFiles(*s, true);
    for (const auto& v : volumeFiles(*s))
        if (v != job.path) AddJob(Par2Job::recheck(v, *s));
}

void TPar2thread::rememberUnmatched(const Par2Job& job) {
    if (!job.md5) return;  // found by the new set's rechecks instead
    if (unmatched_.size() >= kMaxUnmatched) unmatched_.pop_front();
    unmatched_.push_back({job.path, *job.md5, job.key});
}

void TPar2thread::matchUnmatched(TPar2* set) {
    for (auto it = unmatched_.begin(); it != unmatched_.end();) {
        const bool own = folderOf(it->path) == set->folder || (!it->key.empty() && it->key == set->collectionKey);
        if (own && fileExists(it->path) && set->MatchFileMD5(it->md5) > 0)
            it = unmatched_.erase(it);
        else
            ++it;
    }
}

bool TPar2thread::rechecksPending(const TPar2& set) {
    const std::string key = set.setIdHex();
    std::lock_guard<std::mutex> g(jobLock_);
    return std::any_of(jobs_.begin(), jobs_.end(), [&](const Par2Job& j) { return j.checkMode && j.key == key; });
}

void TPar2thread::collectionCheck(const Par2Job& job) {
    if (!job.collectionComplete) return;
    std::vector<TPar2*> own;
    for (const auto& s : sets_)
        if (s->collectionKey == job.key) own.push_back(s.get());
    // Blocks still on their way in rechecks would count as missing: check after them.
    if (std::any_of(own.begin(), own.end(), [&](const TPar2* s) { return rechecksPending(*s); })) {
        AddJob(Par2Job::collectionCheck(job.key));
        return;
    }
    for (TPar2* s : own) {
        if (s->blocksFound + s->recoveryBlocks < s->blocksTotal)
            unpauseVolumes(s);
        else if (settings_.PAR2Repairing && s->blocksFound != s->blocksTotal)
            repair(s);
    }
}

void TPar2thread::cleanFileNames(TPar2& set) {
    for (auto& f : set.files) {
        std::string clean = outputFileName(f.name);
        if (clean == f.name) continue;
        logPar2("File name \"" + f.name + "\" in " + set.par2FileName + " cleaned to \"" + clean + "\"", LogHighlight);
        f.name = std::move(clean);
    }
}

// ---- Rows ----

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
        row->blocksA = set->blocksFound + set->recoveryBlocks;
        row->blocksB = set->blocksTotal;
        row->status = set->ClassifySet();
        row->unrarState = set->unrarState;
        row->password = set->password;
        row->unrarFolder = set->unrarFolder;
        view_.changed(row);
    });
}

void TPar2thread::addVolumeRow(Par2ViewRow* row, Trecblckinfo& r) {
    Par2ViewRow* vr = view_.addChildRow(row, Par2ViewRow::VolumeRow);
    vr->name = r.name;
    vr->size = r.size;
    vr->blocksA = r.blocks;
    vr->blocksB = r.announced;
    vr->status = 3;
    r.viewRow = static_cast<int>(row->children.size()) - 1;
}

void TPar2thread::updateRows(TPar2* set, int unrarChoice, bool newVolumes) {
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
    row->status = row->busy() ? ~status : status;
    row->password = set->password;
    row->unrarFolder = set->unrarFolder;
    if (unrarChoice == UnrarMark && row->unrarState == UnrarNone) row->unrarState = UnrarPending;
    if (unrarChoice == UnrarUnmark && row->unrarState == UnrarPending) row->unrarState = UnrarNone;
    set->unrarState = row->unrarState;
    view_.changed(row);
}

void TPar2thread::completionRule(TPar2* set, int unrarChoice, int archiveDeletion, bool newVolumes) {
    MainThread::get().runSync([&] { updateRows(set, unrarChoice, newVolumes); });
    if (set->ClassifySet() != SetComplete) return;
    if (settings_.DeleteSmallPAR2file) {
        std::error_code ec;
        fs::remove(set->folder + set->par2FileName, ec);
    }
    if (set->unrarState == UnrarPending) unrar(set, archiveDeletion);
}

void TPar2thread::setPhase(TPar2* set, int phase, int percent) {
    MainThread::get().runSync([&] {
        if (Par2ViewRow* row = view_.rowOfSet(set)) {
            row->phase = static_cast<std::uint8_t>(phase);
            row->progress = static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
            view_.changed(row);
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

void TPar2thread::setUnrarState(TPar2* set, int state) {
    set->unrarState = state;
    MainThread::get().runSync([&] {
        if (Par2ViewRow* row = view_.rowOfSet(set)) {
            row->unrarState = state;
            view_.changed(row);
        }
    });
}

// ---- Volumes ----

int TPar2thread::QueueVolumeBlocks(const std::string& lowerName, const std::string& lowerBase) {
    const std::string needle = lowerBase + ".vol";
    std::size_t at = lowerName.find(needle);
    if (at == std::string::npos) return 0;
    at += needle.size();
    std::size_t end = lowerName.find(".par2", at);
    if (end == std::string::npos) return 0;
    std::string_view part(lowerName.data() + at, end - at);
    std::size_t digits = 0;
    while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[part.size() - 1 - digits]))) ++digits;
    if (digits == 0 || digits == part.size() || digits > 5) return 0;
    int n = 0;
    if (!parseInt(part.substr(part.size() - digits), n) || n <= 0 || n > kMaxVolumeBlocks) return 0;
    return n;
}

void TPar2thread::unpauseVolumes(TPar2* set) {
    if (!queue_) return;
    MainThread::get().runSync([&] {
        QueueEntry* collection = nullptr;
        for (const auto& c : queue_->collections())
            if (c->Id == set->collectionKey) collection = c.get();
        if (!collection) return;
        // The display name: a set read from a volume still names its volumes by the index name.
        std::string base = toLower(set->displayName);
        if (endsWith(base, ".par2")) base.resize(base.size() - 5);
        struct Volume {
            QueueEntry* file;
            int blocks;
        };
        std::vector<Volume> volumes;
        for (const auto& f : collection->Children)
            if (f->Status == FilePaused)
                if (int n = QueueVolumeBlocks(toLower(f->Name), base); n > 0) volumes.push_back({f.get(), n});
        if (volumes.empty()) return;
        std::stable_sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.blocks < b.blocks; });
        const int needed = set->blocksTotal - set->blocksFound - set->recoveryBlocks;
        std::vector<int> counts;
        std::int64_t available = 0;
        for (const auto& v : volumes) {
            counts.push_back(v.blocks);
            available += v.blocks;
        }
        logPar2(set->par2FileName + " needs " + std::to_string(needed) + " more blocks, " + std::to_string(available) +
                    " available",
                LogHighlight);
        if (available < needed) return;
        Par2VolumeChoice choice = ChooseVolumes(counts, needed);
        if (choice.target == 0) return;
        for (int i : choice.chosen) queue_->unpauseFile(volumes[i].file);
        RefreshCollection(*collection);
        logPar2(set->par2FileName + " unpaused " + std::to_string(choice.target) + " blocks", LogHighlight);
    });
}

// ---- Repair ----

void TPar2thread::repair(TPar2* set) {
    const std::string path = set->folder + set->par2FileName;
    logPar2("Repairing " + set->par2FileName);
    setStatus(set, SetRepairing);
    logPar2(quoted(path) + " Par2 repair started");
    setPhase(set, PhaseChecking, 0);
    std::vector<std::string> lines;
    int lastPercent = -1;
    auto res = tool_.RunConsole(settings_.PAR2cmdpath, {"r", path}, lines, [&](const std::string& line) {
        if (line.find("Repairing: ") == std::string::npos || line.size() <= 11) return;
        const std::string rest = line.substr(11);
        const int percent = toIntDef(rest.substr(0, rest.find('.')), 0);
        if (percent != lastPercent) {
            lastPercent = percent;
            setPhase(set, PhaseRepairing, percent);
        }
    });
    const bool ok = std::find(lines.begin(), lines.end(), "Repair complete.") != lines.end();
    if (ok) {
        logPar2(quoted(path) + " Par2 repair successful");
        setPhase(set, PhaseRepairOk, 0);
        recheckFiles(*set, true);
        if (settings_.CleanupAfterPAR2Repairing) {
            std::error_code ec;
            std::vector<fs::path> backups;
            for (const auto& e : fs::directory_iterator(set->folder, ec))
                if (e.path().extension() == ".1" && e.is_regular_file(ec)) backups.push_back(e.path());
            for (const auto& b : backups) fs::remove(b, ec);
            for (const auto& v : volumeFiles(*set)) fs::remove(v, ec);
        }
        return;
    }
    logPar2(quoted(path) + " Par2 repair failed", LogError);
    if (!res.started) logPar2(res.error, LogError);
    for (const auto& l : lines) logPar2(l, LogError);
    setPhase(set, PhaseRepairFailed, 0);
    setStatus(set, SetRepairFailed);
}

// ---- Unrar ----

std::string TPar2thread::FirstVolumeArchive(const std::string& name, const std::string& path) {
    const std::string lower = toLower(name);
    const long part = partNumber(lower);
    if (endsWith(lower, ".001")) return startsWithRar(path) ? name.substr(0, name.size() - 4) : std::string();
    if (part == 1) return name.substr(0, lower.rfind(".part"));
    if (part < 0 && endsWith(lower, ".rar")) return name.substr(0, name.size() - 4);
    return {};
}

void TPar2thread::unrar(TPar2* set, int archiveDeletion) {
    setUnrarState(set, UnrarRunning);
    std::vector<std::pair<std::string, std::string>> firsts;  // path, archive name
    for (const auto& f : set->files) {
        const std::string path = foldSlashes(set->folder + f.name);
        const std::string archive = FirstVolumeArchive(f.name, path);
        if (archive.empty()) continue;
        if (std::none_of(firsts.begin(), firsts.end(), [&](const auto& p) { return p.first == path; }))
            firsts.emplace_back(path, archive);
    }
    if (firsts.empty()) {
        setUnrarState(set, UnrarDone);  // nothing to extract
        return;
    }
    bool failed = false;
    fs::path target = set->folder;
    for (const auto& [path, archive] : firsts) {
        if (stopping()) return;
        if (!extractArchive(set, path, archive, target, archiveDeletion)) failed = true;
    }
    if (failed) {
        setUnrarState(set, UnrarFailed);
        return;
    }
    std::error_code ec;
    const fs::path source = set->folder;
    std::vector<fs::path> present;  // listed first: entries leave the folder below
    for (const auto& e : fs::directory_iterator(source, ec))
        if (e.is_regular_file(ec)) present.push_back(e.path());
    for (const auto& p : present) {
        const std::string name = p.filename().string();
        const bool move = std::any_of(settings_.moveMasks.begin(), settings_.moveMasks.end(),
                                      [&](const std::string& m) { return matchesMask(m, name); });
        if (move && !fs::equivalent(source, target, ec)) fs::rename(p, target / name, ec);
        else if ((settings_.DeleteSFVFiles && matchesMask("*.sfv", name)) ||
                 (settings_.DeleteMD5Files && matchesMask("*.md5", name)))
            fs::remove(p, ec);
    }
    if (settings_.DeleteEmptyFolder && fs::is_empty(source, ec)) fs::remove(source, ec);
    setUnrarState(set, UnrarDone);
}

bool TPar2thread::extractArchive(TPar2* set, const std::string& path, const std::string& archiveName, fs::path& target,
                                 int archiveDeletion) {
    if (!fileExists(path)) {
        logPar2(quoted(path) + " unrar failed - file doesnt exist", LogError);
        return false;
    }
    logPar2(quoted(path) + " unrar started");
    RarArchive rar;
    rar.FileName = path;
    if (!set->password.empty()) rar.Password = set->password;
    rar.OverrideEvent = OR_EVENT;
    std::int64_t total = 0, done = 0;
    bool error = false;
    rar.OnError = [&](int code, const std::string& message) {
        logPar2("Error[" + std::to_string(code) + "]" + message, LogError);
        error = true;
    };
    rar.OnFileProcessing = [&](const RarHeaderData& h) {
        if (rar.Mode == DFRAR_LIST && !h.isDirectory()) total += h.UnpSize;
    };
    {
        std::lock_guard<std::mutex> g(rarLock_);
        rar_ = &rar;
    }
    struct Clear {
        TPar2thread* t;
        ~Clear() {
            std::lock_guard<std::mutex> g(t->rarLock_);
            t->rar_ = nullptr;
        }
    } clear{this};
    if (stopping()) return false;

    rar.Mode = DFRAR_LIST;
    bool ok = rar.Process() && !error;
    if (ok) {
        const fs::path source = set->folder;
        target = source;
        logPar2("Source dir: " + set->folder, LogNormal, true);
        logPar2("Unrar dir: " + set->unrarFolder, LogNormal, true);
        if (!set->unrarFolder.empty()) {
            fs::path dir = set->unrarFolder;
            if (settings_.CreateDirArchiveName) {
                dir /= archiveName;
                logPar2("Archive name: " + archiveName, LogNormal, true);
            }
            try {
                fs::create_directories(dir);
                if (fs::is_directory(dir))
                    target = dir;
                else
                    logPar2("Failed creating unrar dir: " + dir.string(), LogError, true);
            } catch (const std::exception&) {
                logPar2("Exception while creating unrar dir: " + dir.string(), LogError, true);
            }
        }
        int lastPercent = -1;
        rar.Mode = DFRAR_EXTRACT;
        rar.Directory = target;
        rar.OnVolChange = [&](const fs::path& next) {
            if (stopping()) return false;
            if (fs::exists(next)) return true;
            logPar2("Error, file missing " + next.string(), LogError);
            logPar2("Unrar aborted!", LogError);
            return false;
        };
        rar.OnOverride = [&](const std::string& name) {
            if (settings_.OverwriteExistingFiles) {
                logPar2(name + " already exists - overwriting", LogHighlight);
                return RarOverrideAnswer::Overwrite;
            }
            logPar2(name + " already exists - unraring aborted", LogError);
            return RarOverrideAnswer::Abort;
        };
        rar.OnProgress = [&](std::int64_t bytes) {
            done = bytes;
            const int percent = percentOf(done, total);
            if (percent != lastPercent) {
                lastPercent = percent;
                setPhase(set, PhaseUnraring, percent);
            }
        };
        ok = rar.Process() && !error && !stopping();
        setPhase(set, PhaseNone, 0);
    }
    if (!ok) {
        logPar2(quoted(path) + " unrar failed", LogError);
        return false;
    }
    logPar2(quoted(path) + " unrar finished");
    if (archiveDeletion == DeleteAlways || (archiveDeletion == DeleteByOption && settings_.DeleteUnraredFiles)) {
        std::error_code ec;
        for (const auto& v : rar.UsedVolumes()) fs::remove(v, ec);
    }
    return true;
}

}  // namespace vexlo
