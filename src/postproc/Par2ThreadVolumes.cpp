// The PAR2 thread unpausing just enough recovery volumes of a set in the queue.
#include "postproc/Par2Thread.h"

#include <algorithm>

#include "base/MainThread.h"
#include "base/Strings.h"
#include "postproc/Par2VolumeChoice.h"
#include "queue/Queue.h"
#include "postproc/Par2ThreadShared.h"

namespace fs = std::filesystem;

namespace vexlo {

using namespace par2thread;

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

int TPar2thread::unpauseVolumes(TPar2* set, int needed, bool anyName) {
    if (!queue_) return 0;
    int unpaused = 0;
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
        auto collect = [&](bool otherNames) {
            for (const auto& f : collection->Children) {
                if (f->Status != FilePaused) continue;
                const std::string name = toLower(f->Name);
                int n = QueueVolumeBlocks(name, base);
                // Volumes posted under another name than the set's.
                if (n == 0 && otherNames)
                    if (const auto at = name.rfind(".vol"); at != std::string::npos)
                        n = QueueVolumeBlocks(name, name.substr(0, at));
                if (n > 0) volumes.push_back({f.get(), n});
            }
        };
        collect(anyName);
        // A set read from a file under another name than its volumes'.
        if (volumes.empty() && !anyName) collect(true);
        if (volumes.empty()) return;
        std::stable_sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.blocks < b.blocks; });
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
        unpaused = choice.target;
    });
    return unpaused;
}

}  // namespace vexlo
