// The PAR2 thread's jobs: matching decoded files to their sets, new sets, rechecks and the collection check.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/Strings.h"
#include "codec/par2/Par2Names.h"
#include "codec/par2/Par2PacketReader.h"
#include "postproc/DecoderNaming.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

// A linear search that returns the first set with this ID, or nullptr.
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
    // An empty collection name keeps the set's earlier one.
    if (!job.collectionName.empty()) set->collectionName = job.collectionName;
}

// The lowercase display name, without ".par2", plus ".vol" is matched case-insensitively. For
// example, "Show.par2" matches "show.vol03+04.par2". The paths are formed as set.folder + name. An
// empty folder means the current directory, and a directory error gives an empty or partial list.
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

// Starts with the volume files, then adds other .par2 files whose set ID, read from their packets,
// equals this set's, each only once. The list is sorted.
std::vector<std::string> TPar2thread::packetFiles(const TPar2& set) const {
    std::vector<std::string> out = volumeFiles(set);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(set.folder.empty() ? "." : set.folder, ec)) {
        const std::string path = set.folder + e.path().filename().string();
        if (!endsWith(toLower(path), ".par2") || !e.is_regular_file(ec)) continue;
        if (std::find(out.begin(), out.end(), path) != out.end()) continue;
        Par2Id id{};
        if (ReadPar2SetId(path, id) && id == set.setId) out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Matches non-.par2 files whose name is longer than a set file's name and begins with it,
// case-sensitively. For example, with "a.rar" in the set, "a.rar.1" matches but "a.rar" itself and
// "A.rar.1" do not.
std::vector<std::string> TPar2thread::copiesOfFiles(const TPar2& set) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(set.folder.empty() ? "." : set.folder, ec)) {
        const std::string name = e.path().filename().string();
        if (endsWith(toLower(name), ".par2") || !e.is_regular_file(ec)) continue;
        if (std::any_of(set.files.begin(), set.files.end(), [&](const Tfileinfo& f) {
                return !f.name.empty() && name.size() > f.name.size() && startsWith(name, f.name);
            }))
            out.push_back(set.folder + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void TPar2thread::recheckFiles(const TPar2& set, bool onlyMissing) {
    for (const auto& f : set.files) {
        // With onlyMissing, files that have all their blocks are skipped. Files that do not exist
        // on disk are never queued.
        if (onlyMissing && f.foundCount >= f.blockCount) continue;
        const std::string p = set.folder + f.name;
        if (fileExists(p)) AddJob(Par2Job::recheck(p, set));
    }
}

void TPar2thread::processJob(Par2Job job) {
    // A job without a path is only a collection check.
    if (job.path.empty()) {
        collectionCheck(job);
        return;
    }
    job.path = foldSlashes(job.path);
    const std::string& path = job.path;
    // For a file that is gone, only its collection check is run.
    if (!fileExists(path)) {
        collectionCheck(job);
        return;
    }
    const Par2FileKind kind = ClassifyPar2Name(path);
    const std::string folder(folderOf(path));
    Par2Id id{};
    // A .par2 file under a random name is known by its first packet.
    if ((kind != Par2DataFile || !job.checkMode) && ReadPar2SetId(path, id)) {
        // The par2 tool reads packets from .par2 files only.
        if (kind == Par2DataFile) job.path = renamePacketFile(job.path);
        if (TPar2* set = findSet(id)) {
            if (set->ReadRecoveryFile(path)) {
                takeJobSettings(set, job);
                // newVolumes is true because the file added recovery blocks.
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
        // The file is renamed for at most one set: the first one in its folder that gives it a
        // described name.
        for (const auto& s : sets_) {
            if (s->folder != folder) continue;
            std::string renamed = renameToDescription(*s, job.path);
            if (renamed == job.path) continue;
            job.path = std::move(renamed);
            break;
        }
        // Sets of the job's collection, by name or by key, are tried before the other sets of the
        // same folder. Block scanning is tried only on the collection's own sets.
        std::vector<TPar2*> own, sameFolder;
        for (const auto& s : sets_) {
            if (s->collectionName == job.collectionName || s->collectionKey == job.key) own.push_back(s.get());
            if (s->folder == folder) sameFolder.push_back(s.get());
        }
        TPar2* gained = nullptr;
        if (job.md5 || job.crcs) {
            for (auto* s : own)
                if (!gained && matchWhole(*s, path, job.md5, job.crcs) > 0) gained = s;
            for (auto* s : sameFolder)
                if (!gained && matchWhole(*s, path, job.md5, job.crcs) > 0) gained = s;
        }
        for (auto* s : own)
            if (!gained && s->ScanDataFile(path) > 0) {
                gained = s;
                noteExtraFile(*s, path);
            }
        if (gained) {
            takeJobSettings(gained, job);
            completionRule(gained, job.unrarChoice, job.archiveDeletion);
        } else {
            // A file no set gains blocks from is kept for a set that may arrive later.
            rememberUnmatched(job);
        }
    } else {
        // Recheck jobs carry the set ID in hex as their key, so only that set scans the file.
        for (const auto& s : sets_)
            if (s->setIdHex() == job.key && s->ScanDataFile(path) > 0) {
                noteExtraFile(*s, path);
                completionRule(s.get(), job.unrarChoice, job.archiveDeletion);
                break;
            }
    }
    // This does nothing unless the job marks its collection complete.
    collectionCheck(job);
}

// The names are cleaned before rows exist and before renaming. Remembered files are matched before
// completionRule, so the first counts include them.
void TPar2thread::newSet(std::unique_ptr<TPar2> fresh, const Par2Job& job) {
    TPar2* s = fresh.get();
    cleanFileNames(*s);
    sets_.push_back(std::move(fresh));
    takeJobSettings(s, job);
    renameFolderToDescriptions(*s);
    matchUnmatched(s);
    addRows(s);
    completionRule(s, job.unrarChoice, job.archiveDeletion);
    // Files matched whole by their MD5 need no scan.
    recheckFiles(*s, true);
    for (const auto& v : packetFiles(*s))
        if (v != job.path) AddJob(Par2Job::recheck(v, *s));
}

int TPar2thread::matchWhole(TPar2& set, const std::string& path, const std::optional<Md5Digest>& md5,
                            const std::shared_ptr<const ChunkCrcs>& crcs) {
    // A whole-file MD5 match is tried first. The CRCs are used only when the MD5 finds no blocks.
    if (md5) {
        const int found = set.MatchFileMD5(*md5);
        if (found > 0) return found;
    }
    return crcs ? set.MatchFileCrcs(*crcs, path) : 0;
}

void TPar2thread::rememberUnmatched(const Par2Job& job) {
    if (!job.md5 && !job.crcs) return;  // found by the new set's rechecks instead
    // At most kMaxUnmatched entries are kept, and the oldest is dropped first.
    if (unmatched_.size() >= kMaxUnmatched) unmatched_.pop_front();
    unmatched_.push_back({job.path, job.md5, job.crcs, job.key});
    // Past the memory bound the oldest files give up their CRCs (a scan finds their blocks).
    std::size_t bytes = 0;
    for (const auto& u : unmatched_)
        if (u.crcs) bytes += u.crcs->memoryBytes();
    // Starting with the oldest entries, CRCs are dropped until the total is within
    // kMaxUnmatchedCrcBytes. An entry left with neither an MD5 nor CRCs can no longer be matched,
    // so it is erased.
    for (auto it = unmatched_.begin(); bytes > kMaxUnmatchedCrcBytes && it != unmatched_.end();) {
        if (it->crcs) {
            bytes -= it->crcs->memoryBytes();
            it->crcs.reset();
        }
        if (!it->md5 && !it->crcs) it = unmatched_.erase(it);
        else ++it;
    }
}

void TPar2thread::matchUnmatched(TPar2* set) {
    for (auto it = unmatched_.begin(); it != unmatched_.end();) {
        // A file belongs to the set when it is in the set's folder or shares a non-empty
        // collection key with it. Other files and files that are gone stay in the list.
        const bool own = folderOf(it->path) == set->folder || (!it->key.empty() && it->key == set->collectionKey);
        if (!own || !fileExists(it->path)) {
            ++it;
            continue;
        }
        // A file of the folder that is no whole file of the set may still hold its blocks.
        if (matchWhole(*set, it->path, it->md5, it->crcs) == 0 && folderOf(it->path) == set->folder)
            AddJob(Par2Job::recheck(it->path, *set));
        it = unmatched_.erase(it);
    }
}

bool TPar2thread::rechecksPending(const TPar2& set) {
    const std::string key = set.setIdHex();
    std::lock_guard<std::mutex> g(jobLock_);
    // jobLock_ is taken because other threads may be adding jobs at the same moment.
    return std::any_of(jobs_.begin(), jobs_.end(), [&](const Par2Job& j) { return j.checkMode && j.key == key; });
}

void TPar2thread::collectionCheck(const Par2Job& job) {
    if (!job.collectionComplete) return;
    std::vector<TPar2*> own;
    for (const auto& s : sets_)
        if (s->collectionKey == job.key) own.push_back(s.get());
    // Blocks still on their way in rechecks would count as missing: check after them.
    if (std::any_of(own.begin(), own.end(), [&](const TPar2* s) { return rechecksPending(*s); })) {
        AddJob(Par2Job::collectionCheck(job, job.path.empty() ? job.downloadFolder : std::string(folderOf(job.path))));
        return;
    }
    // No set known for the collection: its .par2 files may have been handed on before a
    // kill that came before the set was saved, while the queue had let their files go.
    // The folder is searched once for sets nobody knows, and the check comes after them.
    if (own.empty() && !job.folderSearched) {
        const std::string folder = job.path.empty() ? job.downloadFolder : std::string(folderOf(job.path));
        std::vector<std::string> found;
        std::error_code ec;
        if (!folder.empty())
            for (const auto& e : fs::directory_iterator(folder, ec)) {
                const std::string p = foldSlashes((fs::path(folder) / e.path().filename()).string());
                Par2Id id{};
                if (endsWith(toLower(p), ".par2") && e.is_regular_file(ec) && ReadPar2SetId(p, id) && !findSet(id))
                    found.push_back(p);
            }
        if (!found.empty()) {
            std::sort(found.begin(), found.end());
            for (const auto& f : found) {
                Par2Job j = job;
                j.path = f;
                j.md5.reset();
                j.crcs.reset();
                j.collectionComplete = false;
                j.whenSaved = nullptr;
                AddJob(std::move(j));
            }
            Par2Job again = Par2Job::collectionCheck(job, folder);
            again.folderSearched = true;
            AddJob(std::move(again));
            return;
        }
    }
    if (!job.key.empty()) {
        // operator[] creates the outcome the first time a key is seen.
        CollectionOutcome& o = outcomes_[job.key];
        o.checked = true;
        o.name = job.collectionName;
        o.folder = job.path.empty() ? job.downloadFolder : std::string(folderOf(job.path));
    }
    // Every set of the collection is known now: saved before the queue lets the collection go.
    releaseHeldFile(job);
    // A collection with no set that is marked for unrar is extracted without any PAR2 check.
    if (own.empty() && job.unrarChoice == UnrarMark) {
        unrarWithoutSet(job);
        return;
    }
    for (TPar2* s : own) {
        // For example, with 100 blocks in total, 90 found and 4 recovery blocks, 6 are lacking. If
        // no paused volume can be unpaused, the set is marked as failed.
        if (s->blocksFound + s->recoveryBlocks < s->blocksTotal) {
            const int lacking = s->blocksTotal - s->blocksFound - s->recoveryBlocks;
            if (unpauseVolumes(s, lacking) == 0)
                noteFailure(job.key, s, "Not enough recovery blocks: " + std::to_string(lacking) + " more needed");
        } else if (settings_.PAR2Repairing && s->blocksFound != s->blocksTotal) {
            repair(s);
        } else if (s->blocksFound != s->blocksTotal) {
            noteFailure(job.key, s, "Repair needed, but PAR2 repairing is off");
        }
    }
}

void TPar2thread::cleanFileNames(TPar2& set) {
    for (auto& f : set.files) {
        // Each changed name is logged before it replaces the packet's name.
        std::string clean = outputFileName(f.name);
        if (clean == f.name) continue;
        logPar2("File name \"" + f.name + "\" in " + set.par2FileName + " cleaned to \"" + clean + "\"", LogHighlight);
        f.name = std::move(clean);
    }
}

}  // namespace vexlo
