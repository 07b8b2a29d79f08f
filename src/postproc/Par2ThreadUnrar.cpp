// The PAR2 thread's extraction of a set's RAR archives and the cleanup after it.
#include "postproc/Par2Thread.h"

#include <fnmatch.h>

#include <algorithm>

#include "base/Strings.h"
#include "codec/par2/Par2Names.h"
#include "codec/rar/RarArchive.h"
#include "codec/rar/RarSignature.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

namespace {

bool matchesMask(const std::string& mask, const std::string& name) {
    // A shell-style match that ignores case, so "*.sfv" matches "NAME.SFV".
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// "name.partN.rar" with N of one or more digits: N, else -1.
long partNumber(const std::string& lower) {
    // "x.part01.rar" gives 1, while "x.part.rar" and "x.rar" give -1. The value is capped at
    // 1000000000, so very long digit runs stay bounded.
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

// The reason a history shows for an extraction that ended with the code.
std::string unrarFailureText(int code) {
    // Maps the library's error code to the text shown in the history; unknown codes get the plain
    // text.
    switch (code) {
        case ERAR_MISSING_PASSWORD: return "Unrar failed: the archive needs a password";
        case ERAR_BAD_PASSWORD: return "Unrar failed: wrong password";
        case ERAR_BAD_DATA: return "Unrar failed: CRC error";
        case ERAR_EOPEN: return "Unrar failed: RAR volume missing";
        case ERAR_BAD_ARCHIVE: return "Unrar failed: broken archive";
        case ERAR_EWRITE: case ERAR_ECREATE: return "Unrar failed: cannot write the extracted files";
        default: return "Unrar failed";
    }
}

// A total of zero or less gives 0, and done past total gives 100. For example, 50 of 200 gives 25.
int percentOf(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

}  // namespace

// Returns the archive name for a first volume, and empty for anything else. "a.001" gives "a" only
// if the file starts with a RAR signature. "a.part01.rar" gives "a" and "a.part2.rar" gives empty.
// "a.rar" gives "a", and "a.r00" gives empty. The original case is kept.
std::string TPar2thread::FirstVolumeArchive(const std::string& name, const std::string& path) {
    const std::string lower = toLower(name);
    const long part = partNumber(lower);
    if (endsWith(lower, ".001")) return beginsWithRarSignature(path) ? name.substr(0, name.size() - 4) : std::string();
    if (part == 1) return name.substr(0, lower.rfind(".part"));
    if (part < 0 && endsWith(lower, ".rar")) return name.substr(0, name.size() - 4);
    return {};
}

void TPar2thread::unrar(TPar2* set, Par2ArchiveDeletion archiveDeletion) {
    // Saved while still pending: a crash during the extraction leaves it to do.
    saveCacheNow();
    setUnrarState(set, UnrarRunning);
    // Deduplicated by path, so each archive is opened once even if the table lists it twice.
    std::vector<std::pair<std::string, std::string>> firsts;  // path, archive name
    for (const auto& f : set->files) {
        const std::string path = foldSlashes(set->folder + f.name);
        const std::string archive = FirstVolumeArchive(f.name, path);
        if (archive.empty()) continue;
        if (std::none_of(firsts.begin(), firsts.end(), [&](const auto& p) { return p.first == path; }))
            firsts.emplace_back(path, archive);
    }
    // No first volume means no Extracting stage is reported.
    if (firsts.empty()) {
        setUnrarState(set, UnrarDone);  // nothing to extract
        return;
    }
    tellStage(set->collectionKey, Par2CollectionEvent::Extracting);
    bool failed = false;
    fs::path target = set->folder;
    for (const auto& [path, archive] : firsts) {
        // A stop leaves the state Running and records no failure.
        if (stopping()) return;
        // Every archive is tried even after a failure. target ends as the folder the last attempt
        // chose.
        if (!extractArchive(set, path, archive, target, archiveDeletion)) failed = true;
    }
    if (failed) {
        // unrarFailure_ holds the text left by the most recent extractArchive call.
        noteFailure(set->collectionKey, nullptr, unrarFailure_);
        setUnrarState(set, UnrarFailed);
        return;
    }
    noteExtracted(set->collectionKey, target);
    std::error_code ec;
    const fs::path source = set->folder;
    std::vector<fs::path> present;  // listed first: entries leave the folder below
    for (const auto& e : fs::directory_iterator(source, ec))
        if (e.is_regular_file(ec)) present.push_back(e.path());
    for (const auto& p : present) {
        const std::string name = p.filename().string();
        const bool move = std::any_of(settings_.moveMasks.begin(), settings_.moveMasks.end(),
                                      [&](const std::string& m) { return matchesMask(m, name); });
        // Files matching a move mask go to the extraction folder unless that folder is the source
        // itself. Otherwise .sfv and .md5 files are deleted per the settings.
        if (move && !fs::equivalent(source, target, ec)) fs::rename(p, target / name, ec);
        else if ((settings_.DeleteSFVFiles && matchesMask("*.sfv", name)) ||
                 (settings_.DeleteMD5Files && matchesMask("*.md5", name)))
            fs::remove(p, ec);
    }
    // The source folder is removed only once nothing is left in it.
    if (settings_.DeleteEmptyFolder && fs::is_empty(source, ec)) fs::remove(source, ec);
    setUnrarState(set, UnrarDone);
}

// Makes two passes over the archive: a listing that sums the unpacked sizes, then extraction with
// progress against that total. Returns false on any failure, leaving the reason in unrarFailure_.
bool TPar2thread::extractArchive(TPar2* set, const std::string& path, const std::string& archiveName, fs::path& target,
                                 Par2ArchiveDeletion archiveDeletion) {
    // Reset on every call, so a reason from an earlier archive does not carry over.
    unrarFailure_ = "Unrar failed";
    if (!fileExists(path)) {
        logPar2(quoted(path) + " unrar failed - file doesnt exist", LogError);
        unrarFailure_ = "Unrar failed: RAR volume missing: " + std::string(fileNameOf(path));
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
        // Sizes are summed only in the listing pass, and directories are skipped.
        if (rar.Mode == DFRAR_LIST && !h.isDirectory()) total += h.UnpSize;
    };
    {
        std::lock_guard<std::mutex> g(rarLock_);
        // The running archive is reachable through rar_ under rarLock_. Clear resets it on every
        // return path below.
        rar_ = &rar;
    }
    struct Clear {
        TPar2thread* t;
        ~Clear() {
            std::lock_guard<std::mutex> g(t->rarLock_);
            t->rar_ = nullptr;
        }
    } clear{this};
    // The stop check comes after rar_ is set, so a stop that arrives later can still find the
    // archive.
    if (stopping()) return false;

    rar.Mode = DFRAR_LIST;
    bool ok = rar.Process() && !error;
    if (ok) {
        const fs::path source = set->folder;
        // The default is the source folder. The extraction folder replaces it only if it exists
        // after creation.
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
                // Without an error-code argument this throws on failure, which the catch turns
                // into a log line.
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
        // Returning false ends the extraction. A missing next volume records its file name as the
        // reason.
        rar.OnVolChange = [&](const fs::path& next) {
            if (stopping()) return false;
            if (fs::exists(next)) return true;
            logPar2("Error, file missing " + next.string(), LogError);
            logPar2("Unrar aborted!", LogError);
            unrarFailure_ = "Unrar failed: RAR volume missing: " + next.filename().string();
            return false;
        };
        rar.OnOverride = [&](const std::string& name) {
            // Without the overwrite setting, the first existing file aborts the whole extraction.
            if (settings_.OverwriteExistingFiles) {
                logPar2(name + " already exists - overwriting", LogHighlight);
                return RarOverrideAnswer::Overwrite;
            }
            logPar2(name + " already exists - unraring aborted", LogError);
            unrarFailure_ = "Unrar failed: " + name + " already exists";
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
        // A stop during extraction counts as a failure.
        ok = rar.Process() && !error && !stopping();
        setPhase(set, PhaseNone, 0);
    }
    if (!ok) {
        // Only the generic text is replaced by the code's meaning; reasons set by the callbacks
        // are kept.
        if (unrarFailure_ == "Unrar failed") unrarFailure_ = unrarFailureText(rar.ErrorCode());
        if (rar.ErrorCode() == ERAR_MISSING_PASSWORD && set->password.empty())
            logPar2("Password needed: " + (set->collectionName.empty() ? archiveName : set->collectionName), LogError);
        logPar2(quoted(path) + " unrar failed", LogError);
        return false;
    }
    logPar2(quoted(path) + " unrar finished");
    // Only the volumes the library reports as used are deleted, and only on success.
    if (archiveDeletion == DeleteAlways || (archiveDeletion == DeleteByOption && settings_.DeleteUnraredFiles)) {
        std::error_code ec;
        for (const auto& v : rar.UsedVolumes()) fs::remove(v, ec);
    }
    return true;
}

}  // namespace vexlo
