/*
 * Reduces a selection of queue rows to those at the first row's level, sorted by tree position and
 * without repeats. Positions come from index maps. One map is built once for the collection list,
 * and one is built lazily for each parent whose child is selected. Each row gets the key
 * (collection index, file index), and collections use 0 as the file index.
 */
#include "queue/QueueSelection.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "queue/Queue.h"

namespace vexlo {

std::vector<QueueEntry*> sortedSelection(const Queue& queue, const std::vector<QueueEntry*>& rows) {
    if (rows.empty()) return {};
    // The first row must be non-null, and its level decides which rows are kept.
    const std::uint8_t level = rows.front()->Level;
    // Tree position of each collection, and of each file within its collection, computed once.
    std::unordered_map<const QueueEntry*, std::size_t> position;
    auto positionsOf = [&position](const std::vector<std::unique_ptr<QueueEntry>>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) position.emplace(list[i].get(), i);
    };
    positionsOf(queue.collections());
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, QueueEntry*>> keyed;
    keyed.reserve(rows.size());
    std::unordered_map<const QueueEntry*, bool> parentsDone;
    for (QueueEntry* e : rows) {
        if (e->Level != level) continue;
        if (level == 0) {
            auto it = position.find(e);
            if (it != position.end()) keyed.push_back({{it->second, 0}, e});
            continue;
        }
        // File rows need a non-null Parent, and each parent's children are indexed only once.
        if (!parentsDone[e->Parent]) {
            positionsOf(e->Parent->Children);
            parentsDone[e->Parent] = true;
        }
        auto c = position.find(e->Parent);
        auto f = position.find(e);
        if (c != position.end() && f != position.end()) keyed.push_back({{c->second, f->second}, e});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Repeats of one pointer share a key, so after sorting they sit together and unique keeps only
    // one.
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
                keyed.end());
    std::vector<QueueEntry*> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

}  // namespace vexlo
