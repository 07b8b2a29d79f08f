// The PAR2 thread's extraction of posts without a PAR2 set, RAR volumes under random
// names included.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/Strings.h"
#include "codec/par2/Par2Names.h"
#include "postproc/DecoderNaming.h"
#include "postproc/Par2ThreadShared.h"
#include "postproc/RarVolumeGroups.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

namespace {

// Names that already say where a file stands in its archive: x.rar, x.r00, x.001.
bool volumeName(const std::string& name) {
    // ".rar", or a three-character extension of r, s or a digit followed by two digits. For
    // example, "a.R00", "a.s01" and "a.001" match, while "a.r0" (size - dot is 3) and "a.bin" do
    // not.
    const std::string lower = toLower(name);
    if (endsWith(lower, ".rar")) return true;
    const auto dot = lower.rfind('.');
    if (dot == std::string::npos || lower.size() - dot != 4) return false;
    const char c = lower[dot + 1];
    return (c == 'r' || c == 's' || std::isdigit(static_cast<unsigned char>(c))) &&
           std::isdigit(static_cast<unsigned char>(lower[dot + 2])) && std::isdigit(static_cast<unsigned char>(lower[dot + 3]));
}

}  // namespace

// Returns without doing anything when a known set already owns the folder. Otherwise it renames
// RAR volumes whose names do not show their order to names that do, holds back archives with
// missing volumes, and passes the rest of the folder to unrar.
void TPar2thread::unrarWithoutSet(const Par2Job& job) {
    std::string folder = job.path.empty() ? job.downloadFolder : std::string(folderOf(job.path));
    if (folder.empty()) return;
    // Set folders end in "/", and target paths below are built as folder + name.
    if (folder.back() != '/') folder += '/';
    if (std::any_of(sets_.begin(), sets_.end(), [&](const auto& s) { return s->folder == folder; })) return;

    std::vector<RarVolumeFile> unnamed;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        // Files that already have volume names keep them. Only files whose RAR headers can be read
        // (with the job's password) are considered.
        if (!e.is_regular_file(ec) || volumeName(e.path().filename().string())) continue;
        if (auto info = readRarVolumeInfo(e.path().string(), job.password))
            unnamed.push_back({e.path().string(), e.file_size(ec), *info});
    }
    std::vector<RarVolumeFile> unplaced;
    // Volumes whose headers do not give their position come back in unplaced and are not renamed.
    const std::vector<RarVolumeGroup> groups = groupRarVolumes(std::move(unnamed), &unplaced);
    for (const auto& u : unplaced)
        logPar2("The headers of " + std::string(fileNameOf(u.path)) + " do not say its place among the volumes; left as it is",
                LogHighlight);
    std::vector<std::string> held;  // volumes of incomplete archives: not extracted
    const std::string cleaned = outputFileName(job.collectionName);
    // A collection name that cleans down to nothing falls back to "archive".
    const std::string collection = cleaned.empty() ? "archive" : cleaned;
    std::vector<std::string> bases;
    for (const auto& g : groups) {
        // One archive takes the collection's name, several the names of their first entries.
        std::string base = collection;
        // Two archives whose first entries are "movie.mkv" and "movie.nfo" both have the stem
        // "movie", so they become "movie" and "movie-2". With an empty stem the suffix goes on the
        // collection name.
        if (groups.size() > 1) {
            const std::string entry = g.volumes.front().info.firstEntry.name;
            std::string stem = outputFileName(fs::path(entry).stem().string());
            if (!stem.empty()) base = stem;
            for (int k = 2; std::find(bases.begin(), bases.end(), base) != bases.end(); ++k)
                base = (stem.empty() ? collection : stem) + "-" + std::to_string(k);
        }
        bases.push_back(base);
        // The width comes from the last volume number plus one, and is at least 2. Last number 149
        // gives count 150 and width 3; last number 5 gives count 6 and width 2.
        const int count = g.volumes.back().info.number + 1;
        const int width = std::max<int>(2, static_cast<int>(std::to_string(std::max(count, 1)).size()));
        std::vector<std::string> renamed;
        for (std::size_t i = 0; i < g.volumes.size(); ++i) {
            const std::string name = g.single ? base + ".rar"
                                              : rarVolumeName(base, g.number(i), g.volumes[i].info.newNumbering, width);
            const std::string target = folder + name;
            const std::string old(fileNameOf(g.volumes[i].path));
            std::string now = g.volumes[i].path;
            // symlink_status also catches a dangling link; the volume then keeps its old name.
            if (fs::exists(fs::symlink_status(target, ec))) {
                logPar2("Not renaming " + old + " to " + name + ": that file exists", LogHighlight);
            } else {
                fs::rename(g.volumes[i].path, target, ec);
                if (ec) {
                    logPar2("Renaming " + old + " to " + name + " failed: " + ec.message(), LogError);
                } else {
                    logPar2("Renamed " + old + " to " + name);
                    now = target;
                }
            }
            // Holds the name the file has now, renamed or not, so held matches the folder listing
            // below.
            renamed.push_back(std::string(fileNameOf(now)));
        }
        if (!g.complete()) {
            const std::string lacking = describeMissingVolumes(g, base, width);
            logPar2("RAR archive " + base + " in " + folder + " is missing " + lacking + "; not extracted", LogError);
            // No set is passed, so failedSets_ is unchanged; the collection still ends with this
            // reason.
            noteFailure(job.key, nullptr, "RAR archive " + base + " is missing " + lacking);
            held.insert(held.end(), renamed.begin(), renamed.end());
        }
    }

    // The folder's files stand in for the set's file table.
    TPar2 plain;
    plain.folder = folder;
    plain.collectionKey = job.key;
    plain.password = job.password;
    plain.collectionName = job.collectionName;
    plain.unrarFolder = job.unrarFolder;
    std::vector<std::string> names;
    // The folder is listed after the renames, so new names are seen. Held volumes are left out, so
    // unrar never finds an incomplete archive's first volume.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && std::find(held.begin(), held.end(), e.path().filename().string()) == held.end())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
        Tfileinfo f;
        f.name = std::move(n);
        plain.files.push_back(std::move(f));
    }
    // Each first volume among the listed names is extracted, under the job's deletion choice.
    unrar(&plain, job.archiveDeletion);
}

}  // namespace vexlo
