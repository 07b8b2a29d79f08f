// The PAR2 thread's repair of a set by the par2 tool.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/Strings.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

void TPar2thread::repair(TPar2* set) {
    // A crash during the repair finds the set waiting for it at the next start.
    saveCacheNow();
    const std::string path = set->folder + set->par2FileName;
    logPar2("Repairing " + set->par2FileName);
    setStatus(set, SetRepairing);
    logPar2(quoted(path) + " Par2 repair started");
    setPhase(set, PhaseChecking, 0);
    std::vector<std::string> lines;
    int lastPercent = -1;
    // Files of the set under other names go along, for the tool to take blocks from.
    std::vector<std::string> args{"r", path}, extra;
    for (const auto& e : extraFiles_[set])
        if (fileExists(e)) extra.push_back(e);
    args.insert(args.end(), extra.begin(), extra.end());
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
            extraFiles_.erase(set);
        }
        return;
    }
    logPar2(quoted(path) + " Par2 repair failed", LogError);
    if (!res.started) logPar2(res.error, LogError);
    for (const auto& l : lines) logPar2(l, LogError);
    setPhase(set, PhaseRepairFailed, 0);
    setStatus(set, SetRepairFailed);
}

}  // namespace vexlo
