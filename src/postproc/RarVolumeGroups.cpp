/*
 * Sorts RAR files into archives. Files that are not volumes become single groups. Volumes are
 * sorted by number and path, then linked into chains, each volume taking the best-scoring
 * successor that no other volume has taken. Chains are joined across gaps when the fit is unique
 * both ways. Each group then records the missing numbers between its volumes and whether its last
 * volume is missing. rarVolumeName and describeMissingVolumes turn those numbers back into file
 * names for messages.
 */
#include "postproc/RarVolumeGroups.h"

#include <algorithm>
#include <cstdio>

namespace vexlo {

namespace {

// Compares header properties only; file names play no part.
bool sameArchive(const RarVolumeInfo& a, const RarVolumeInfo& b) {
    return a.format == b.format && a.archiveFlags == b.archiveFlags && a.newNumbering == b.newNumbering &&
           a.solid == b.solid && a.headersEncrypted == b.headersEncrypted;
}

bool isLast(const RarVolumeInfo& i) { return i.lastKnown && i.last; }

// Volume b may stand somewhere after volume a of the same archive: all volumes but the
// last have one size.
bool laterVolume(const RarVolumeFile& a, const RarVolumeFile& b) {
    // All volumes but the last share one size, so a later non-last volume must match a's size
    // exactly, while the last may be smaller or equal.
    if (!sameArchive(a.info, b.info) || isLast(a.info) || b.info.firstVolume || b.info.number <= a.info.number)
        return false;
    return isLast(b.info) ? b.size <= a.size : b.size == a.size;
}

// How well b follows a directly: -1 not at all; higher when an entry split at the
// boundary ties them.
int linkScore(const RarVolumeFile& a, const RarVolumeFile& b) {
    // Example: volume 3 ending in a split entry "video.mkv", and volume 4 starting with that entry
    // split before with the same unpacked size, scores 2. Neither side split scores 1. Any
    // mismatch scores -1.
    if (b.info.number != a.info.number + 1 || !laterVolume(a, b)) return -1;
    const RarVolumeEntry& e = a.info.lastEntry;
    const RarVolumeEntry& f = b.info.firstEntry;
    // Score 0 is the lowest link, taken only when no volume scores higher.
    if (a.info.headersEncrypted && !a.info.lastKnown) return 0;  // headers not read
    if (e.splitAfter != f.splitBefore) return -1;
    if (e.splitAfter && (e.name != f.name || e.unpackedSize != f.unpackedSize)) return -1;
    return e.splitAfter ? 2 : 1;
}

}  // namespace

std::vector<RarVolumeGroup> groupRarVolumes(std::vector<RarVolumeFile> files, std::vector<RarVolumeFile>* unplaced) {
    std::vector<RarVolumeGroup> groups;
    std::vector<RarVolumeFile> volumes;
    for (auto& f : files) {
        // Without readable headers a RAR 5 archive says nothing: taken as one archive.
        if (!f.info.volume && (f.info.number == 0 || (f.info.format == 5 && f.info.headersEncrypted))) {
            RarVolumeGroup g;
            g.single = true;
            g.volumes.push_back(std::move(f));
            groups.push_back(std::move(g));
        } else if (f.info.volume && f.info.number >= 0) {
            volumes.push_back(std::move(f));
        } else if (unplaced) {
            unplaced->push_back(std::move(f));
        }
    }
    // Sorting by number, then path, makes the greedy linking below independent of input order.
    std::sort(volumes.begin(), volumes.end(), [](const RarVolumeFile& a, const RarVolumeFile& b) {
        return a.info.number != b.info.number ? a.info.number < b.info.number : a.path < b.path;
    });

    // Each volume takes the best following volume not taken yet.
    const std::size_t n = volumes.size();
    std::vector<int> next(n, -1), prev(n, -1);
    // Ties keep the first candidate because the comparison is strict. Each link raises the number
    // by exactly one, so the links can form no cycle.
    for (std::size_t a = 0; a < n; ++a) {
        int best = -1, bestScore = -1;
        for (std::size_t b = 0; b < n; ++b) {
            if (prev[b] >= 0) continue;
            const int s = linkScore(volumes[a], volumes[b]);
            if (s > bestScore) {
                best = static_cast<int>(b);
                bestScore = s;
            }
        }
        if (best >= 0) {
            next[a] = best;
            prev[static_cast<std::size_t>(best)] = static_cast<int>(a);
        }
    }
    std::vector<std::vector<std::size_t>> chains;
    // A chain starts at each volume with no predecessor; each volume has at most one predecessor
    // and one successor, so it lands in exactly one chain.
    for (std::size_t h = 0; h < n; ++h) {
        if (prev[h] >= 0) continue;
        std::vector<std::size_t> c;
        for (int at = static_cast<int>(h); at >= 0; at = next[static_cast<std::size_t>(at)])
            c.push_back(static_cast<std::size_t>(at));
        chains.push_back(std::move(c));
    }

    // A chain that stops short and one that starts later with nothing between them that
    // could also fit are one archive lacking the volumes between.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t x = 0; x < chains.size() && !merged; ++x) {
            const RarVolumeFile& tail = volumes[chains[x].back()];
            std::vector<std::size_t> fits;
            for (std::size_t y = 0; y < chains.size(); ++y)
                if (y != x && laterVolume(tail, volumes[chains[y].front()])) fits.push_back(y);
            if (fits.size() != 1) continue;
            const RarVolumeFile& head = volumes[chains[fits[0]].front()];
            std::size_t before = 0;
            for (std::size_t z = 0; z < chains.size(); ++z)
                if (z != fits[0] && laterVolume(volumes[chains[z].back()], head)) ++before;
            // before also counts chain x itself, so 1 means no other chain's tail could precede
            // head.
            if (before != 1) continue;
            auto& into = chains[x];
            into.insert(into.end(), chains[fits[0]].begin(), chains[fits[0]].end());
            chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(fits[0]));
            merged = true;
        }
    }

    for (const auto& c : chains) {
        RarVolumeGroup g;
        int expect = 0;
        for (std::size_t i : c) {
            // For example, a chain numbered 0, 1, 4 records 2 and 3 as missing; a chain starting
            // at 2 records 0 and 1.
            for (; expect < volumes[i].info.number; ++expect) g.missing.push_back(expect);
            expect = volumes[i].info.number + 1;
            g.volumes.push_back(volumes[i]);
        }
        g.lastMissing = !isLast(g.volumes.back().info);
        groups.push_back(std::move(g));
    }
    // Groups are ordered by the path of their first volume.
    std::sort(groups.begin(), groups.end(), [](const RarVolumeGroup& a, const RarVolumeGroup& b) {
        return a.volumes.front().path < b.volumes.front().path;
    });
    return groups;
}

// With new numbering, number 0 at width 3 gives ".part001.rar". With old numbering, 0 gives
// ".rar", 1 gives ".r00" and 101 gives ".s00".
std::string rarVolumeName(const std::string& base, int number, bool newNumbering, int width) {
    char part[32];
    if (newNumbering)
        std::snprintf(part, sizeof part, ".part%0*d.rar", width, number + 1);
    else if (number == 0)
        std::snprintf(part, sizeof part, ".rar");
    else  // .r00 .. .r99, then .s00 ..
        std::snprintf(part, sizeof part, ".%c%02d", static_cast<char>('r' + (number - 1) / 100), (number - 1) % 100);
    return base + part;
}

// Runs of three or more consecutive numbers become "A to B"; shorter runs are listed one by one,
// joined with ", " and a final " and ". For example, old numbering with base "x", missing
// {1,2,3,5} and lastMissing set gives "x.r00 to x.r02, x.r04 and the volumes after" the last
// volume's name. A single group gives an empty string.
std::string describeMissingVolumes(const RarVolumeGroup& g, const std::string& base, int width) {
    if (g.single) return {};
    const bool newNumbering = g.volumes.front().info.newNumbering;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < g.missing.size();) {
        std::size_t run = i + 1;
        while (run < g.missing.size() && g.missing[run] == g.missing[run - 1] + 1) ++run;
        const std::string first = rarVolumeName(base, g.missing[i], newNumbering, width);
        if (run - i >= 3)
            parts.push_back(first + " to " + rarVolumeName(base, g.missing[run - 1], newNumbering, width));
        else
            for (std::size_t k = i; k < run; ++k) parts.push_back(rarVolumeName(base, g.missing[k], newNumbering, width));
        i = run;
    }
    if (g.lastMissing)
        parts.push_back("the volumes after " + rarVolumeName(base, g.volumes.back().info.number, newNumbering, width));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
        out += parts[i];
    }
    return out;
}

}  // namespace vexlo
