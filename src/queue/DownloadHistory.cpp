/*
 * Loads, saves and prunes the download history file around a TDownlist. The file holds a version
 * header, then one entry after another, each a 32-bit key followed by a 64-bit float stamp.
 * Loading tolerates a missing, empty or truncated file, and it sets an unreadable one aside before
 * reporting it.
 */
#include "queue/DownloadHistory.h"

#include <chrono>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "queue/Downlist.h"

namespace vexlo {

namespace {
std::int64_t millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

std::int64_t loadDownloadHistory(TDownlist& history, const std::filesystem::path& path) {
    const auto start = std::chrono::steady_clock::now();
    // Keeps an unreadable file aside, so the next save cannot overwrite it.
    auto keep = [&] {
        const auto aside = keepAside(path);
        logMsg(LogTag::Main,
               "Download history file " + path.string() + " is not readable" +
                   (aside.empty() ? std::string() : ", kept as " + aside.string()) + "; starting with an empty history.",
               LogError);
        return millisSince(start);
    };
    BinaryReader r;
    if (!r.open(path)) {
        std::error_code ec;
        // If the open fails on a file that exists, that file is unreadable and must be set aside.
        // A file that does not exist is a normal first run, with nothing to load.
        return std::filesystem::exists(path, ec) ? keep() : millisSince(start);
    }
    // An empty file has no header, so it counts as an empty history and not as a foreign file.
    if (r.size() == 0) return millisSince(start);
    if (r.readVersionHeader() < 0) return keep();
    try {
        while (!r.atEnd()) {
            const std::uint32_t key = r.u32();
            const TDateTime when = r.f64();
            // The first occurrence of a key in the file wins, and a later duplicate never
            // overwrites it.
            if (!history.contains(key)) history.addOrRefresh(key, when);
        }
    } catch (const BinaryFormatError&) {
        logMsg(LogTag::Main,
               "Download history file " + path.string() + " ends in a truncated entry; " + std::to_string(history.count()) +
                   " entries loaded.",
               LogError);
    }
    return millisSince(start);
}

bool saveDownloadHistory(const TDownlist& history, const std::filesystem::path& path) {
    AtomicFileWriter w;
    if (!w.open(path)) return false;
    w.versionHeader(kDownloadHistoryVersion);
    history.walk([&w](const TDownlist::Node& n) {
        w.u32(n.key);
        w.f64(n.payload);
        return true;
    });
    return w.commit();
}

// With historyDays 30, every entry stamped thirty days or more before now goes. The logged time
// covers the prune only.
std::size_t pruneDownloadHistory(TDownlist& history, int historyDays, TDateTime now) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t removed = history.prune(downloadHistoryCutoff(historyDays, now));
    logMsg(LogTag::Main,
           std::to_string(removed) + " outdated items removed from download history list in " + std::to_string(millisSince(start)) +
               "ms.",
           LogNormal, true);
    return removed;
}

}  // namespace vexlo
