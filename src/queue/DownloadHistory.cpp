#include "queue/DownloadHistory.h"

#include <chrono>

#include "base/BinaryFile.h"
#include "base/Log.h"

namespace vexlo {

namespace {
constexpr std::uint8_t kHistoryVersion = 0;
}

bool DownloadHistory::addOrRefresh(std::uint32_t key, TDateTime when) {
    auto [it, added] = entries_.try_emplace(key, when);
    if (!added) it->second = when;
    return added;
}

TDateTime DownloadHistory::stamp(std::uint32_t key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second;
}

std::int64_t DownloadHistory::load(const std::filesystem::path& path) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    BinaryReader r;
    if (!r.open(path)) return elapsed();
    if (r.size() == 0) return elapsed();
    if (r.readVersionHeader() < 0) {
        auto aside = keepAside(path);
        logMsg(LogTag::Main,
               "Download history file " + path.string() + " is not readable" +
                   (aside.empty() ? std::string() : ", kept as " + aside.string()) + "; starting with an empty history.",
               LogError);
        return elapsed();
    }
    try {
        while (!r.atEnd()) {
            const std::uint32_t key = r.u32();
            const TDateTime when = r.f64();
            entries_.try_emplace(key, when);
        }
    } catch (const BinaryFormatError&) {
        logMsg(LogTag::Main, "Download history file " + path.string() + " ends in a truncated entry; loaded " +
                                 std::to_string(entries_.size()) + " entries.",
               LogError);
    }
    return elapsed();
}

bool DownloadHistory::save(const std::filesystem::path& path) const {
    AtomicFileWriter w;
    if (!w.open(path)) return false;
    w.versionHeader(kHistoryVersion);
    for (const auto& [key, when] : entries_) {
        w.u32(key);
        w.f64(when);
    }
    return w.commit();
}

std::size_t DownloadHistory::prune(TDateTime cutoff) {
    return std::erase_if(entries_, [cutoff](const auto& e) { return e.second <= cutoff; });
}

}  // namespace vexlo
