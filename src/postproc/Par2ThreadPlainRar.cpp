// The PAR2 thread's extraction of posts without a PAR2 set, RAR volumes under random
// names included.
#include "postproc/Par2Thread.h"

#include <algorithm>
#include <cstdio>

#include "base/Strings.h"
#include "codec/par2/Par2Names.h"
#include "postproc/DecoderNaming.h"
#include "postproc/Par2ThreadShared.h"
#include "postproc/RarVolumeHeader.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

namespace {

// Names that already say where a file stands in its archive: x.rar, x.r00, x.001.
bool volumeName(const std::string& name) {
    const std::string lower = toLower(name);
    if (endsWith(lower, ".rar")) return true;
    const auto dot = lower.rfind('.');
    if (dot == std::string::npos || lower.size() - dot != 4) return false;
    const char c = lower[dot + 1];
    return (c == 'r' || c == 's' || std::isdigit(static_cast<unsigned char>(c))) &&
           std::isdigit(static_cast<unsigned char>(lower[dot + 2])) && std::isdigit(static_cast<unsigned char>(lower[dot + 3]));
}

}  // namespace

void TPar2thread::unrarWithoutSet(const Par2Job& job) {
    std::string folder = job.path.empty() ? job.downloadFolder : std::string(folderOf(job.path));
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    if (std::any_of(sets_.begin(), sets_.end(), [&](const auto& s) { return s->folder == folder; })) return;

    struct Volume {
        std::string path;
        int number;
        bool newNumbering;
    };
    std::vector<Volume> unnamed;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || volumeName(e.path().filename().string())) continue;
        const auto info = readRarVolumeInfo(e.path().string());
        if (info) unnamed.push_back({e.path().string(), info->volume ? info->number : -2, info->newNumbering});
    }
    // One archive of volumes numbered 0 .. n-1, or a single archive that is no volume.
    std::sort(unnamed.begin(), unnamed.end(), [](const Volume& a, const Volume& b) { return a.number < b.number; });
    bool ordered = !unnamed.empty();
    for (std::size_t i = 0; ordered && i < unnamed.size(); ++i)
        ordered = unnamed[i].number == static_cast<int>(i) || (unnamed.size() == 1 && unnamed[i].number == -2);
    if (!unnamed.empty() && !ordered)
        logPar2("RAR files of " + folder + " under other names are no one set of volumes; left as they are", LogHighlight);
    if (ordered) {
        std::string base = outputFileName(job.collectionName);
        if (base.empty()) base = "archive";
        const int width = std::max<int>(2, static_cast<int>(std::to_string(unnamed.size()).size()));
        for (std::size_t i = 0; i < unnamed.size(); ++i) {
            char part[24];
            if (unnamed.size() == 1 && unnamed[0].number == -2)
                std::snprintf(part, sizeof part, ".rar");
            else if (unnamed[i].newNumbering)
                std::snprintf(part, sizeof part, ".part%0*d.rar", width, static_cast<int>(i + 1));
            else if (i == 0)
                std::snprintf(part, sizeof part, ".rar");
            else
                std::snprintf(part, sizeof part, ".r%02d", static_cast<int>(i - 1));
            const std::string name = base + part;
            const std::string target = folder + name;
            const std::string old(fileNameOf(unnamed[i].path));
            if (fs::exists(fs::symlink_status(target, ec))) {
                logPar2("Not renaming " + old + " to " + name + ": that file exists", LogHighlight);
                continue;
            }
            fs::rename(unnamed[i].path, target, ec);
            if (ec)
                logPar2("Renaming " + old + " to " + name + " failed: " + ec.message(), LogError);
            else
                logPar2("Renamed " + old + " to " + name);
        }
    }

    // The folder's files stand in for the set's file table.
    TPar2 plain;
    plain.folder = folder;
    plain.password = job.password;
    plain.unrarFolder = job.unrarFolder;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
        Tfileinfo f;
        f.name = std::move(n);
        plain.files.push_back(std::move(f));
    }
    unrar(&plain, job.archiveDeletion);
}

}  // namespace vexlo
