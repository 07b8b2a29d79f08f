// The PAR2 thread's repair of a set by the par2 tool.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/Strings.h"
#include "codec/par2/Par2Names.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

namespace {

// The recovery blocks the tool says it lacks ("You need 3 more recovery blocks ..."), else 0.
int blocksLacking(const std::vector<std::string>& lines) {
    static const std::string kNeed = "You need ";
    for (const auto& l : lines) {
        const auto at = l.find(kNeed);
        if (at == std::string::npos || l.find(" more recovery block", at) == std::string::npos) continue;
        std::size_t end = at + kNeed.size();
        while (end < l.size() && std::isdigit(static_cast<unsigned char>(l[end]))) ++end;
        int n = 0;
        if (parseInt(std::string_view(l).substr(at + kNeed.size(), end - at - kNeed.size()), n) && n > 0) return n;
    }
    return 0;
}

}  // namespace

std::vector<std::string> TPar2thread::repairFiles(const TPar2& set) {
    // The tool reads the packets of the .par2 file given and of the files named
    // "<its name less .par2>.*.par2"; it must be told of every other one.
    std::string main = set.par2FileName;
    const std::string lower = toLower(main);
    if (endsWith(lower, ".par2")) main.resize(main.size() - 5);
    const auto vol = toLower(main).rfind(".vol");
    if (vol != std::string::npos && VolumeBlockCount(lower) > 0) main.resize(vol);
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        if (fileExists(path) && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    for (const auto& r : set.recoveryFiles) {
        const bool found = startsWith(r.name, main + ".") && (endsWith(r.name, ".par2") || endsWith(r.name, ".PAR2"));
        if (!found && r.name != set.par2FileName) add(set.folder + r.name);
    }
    if (const auto it = extraFiles_.find(&set); it != extraFiles_.end())
        for (const auto& e : it->second) add(e);
    return out;
}

void TPar2thread::repair(TPar2* set) {
    // A crash during the repair finds the set waiting for it at the next start.
    saveCacheNow();
    const std::string path = set->folder + set->par2FileName;
    logPar2("Repairing " + set->par2FileName);
    tellStage(set->collectionKey, Par2CollectionEvent::Repairing);
    setStatus(set, SetRepairing);
    logPar2(quoted(path) + " Par2 repair started");
    setPhase(set, PhaseChecking, 0);
    std::vector<std::string> lines;
    int lastPercent = -1;
    // Files of the set under other names go along, for the tool to take packets and blocks from.
    std::vector<std::string> args{"r", path};
    std::vector<std::string> extra;
    if (const auto it = extraFiles_.find(set); it != extraFiles_.end())
        for (const auto& e : it->second)
            if (fileExists(e)) extra.push_back(e);
    const std::vector<std::string> given = repairFiles(*set);
    args.insert(args.end(), given.begin(), given.end());
    auto res = tool_.RunConsole(settings_.PAR2cmdpath, args, lines, [&](const std::string& line) {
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
            // Their blocks now are in the repaired files.
            for (const auto& e : extra) fs::remove(e, ec);
            for (const auto& g : given) fs::remove(g, ec);
            extraFiles_.erase(set);
        }
        return;
    }
    // Blocks still paused in the queue: fetch them and repair again once they are here.
    if (const int lacking = res.started ? blocksLacking(lines) : 0; lacking > 0 && !stopping()) {
        if (unpauseVolumes(set, lacking, true) > 0) {
            logPar2(quoted(path) + " Par2 repair needs " + std::to_string(lacking) +
                        " more recovery blocks; repairing again when the volumes unpaused are here",
                    LogHighlight);
            setPhase(set, PhaseNone, 0);
            setStatus(set, SetNotEnough);
            return;
        }
    }
    logPar2(quoted(path) + " Par2 repair failed", LogError);
    noteFailure(set->collectionKey, set, "Par2 repair failed");
    if (!res.started) logPar2(res.error, LogError);
    for (const auto& l : lines) logPar2(l, LogError);
    setPhase(set, PhaseRepairFailed, 0);
    setStatus(set, SetRepairFailed);
}

}  // namespace vexlo
