/*
 * Keeps three parallel vectors sorted by key. Add inserts one entry through Search and InsertAt,
 * while AddMany merges a whole batch in one sort. Find and MayContain read only index_, bucketEnd_
 * and filter_, which BuildIndex derives from the keys, so they reflect the keys only as of the
 * last BuildIndex.
 */
#include "codec/par2/IntegerList.h"

#include <algorithm>

namespace vexlo {

int TIntegerList::Add(std::uint32_t key, std::int32_t file, std::int32_t block) {
    int pos = 0;
    if (Search(key, pos)) return -1;
    InsertAt(pos, key, file, block);
    return pos;
}

void TIntegerList::Clear() {
    keys_.clear();
    files_.clear();
    blocks_.clear();
    BuildIndex();
}

bool TIntegerList::Search(std::uint32_t key, int& pos) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    pos = static_cast<int>(it - keys_.begin());
    return it != keys_.end() && *it == key;
}

void TIntegerList::InsertAt(int pos, std::uint32_t key, std::int32_t file, std::int32_t block) {
    keys_.insert(keys_.begin() + pos, key);
    files_.insert(files_.begin() + pos, file);
    blocks_.insert(blocks_.begin() + pos, block);
}

void TIntegerList::AddMany(std::vector<Entry> entries) {
    // Entries already present come first so that they win over new ones with the same key.
    std::vector<Entry> all;
    all.reserve(keys_.size() + entries.size());
    for (int i = 0; i < Count(); ++i) all.push_back({keys_[i], files_[i], blocks_[i]});
    all.insert(all.end(), entries.begin(), entries.end());
    // stable_sort keeps equal keys in input order, so the loop below keeps the first of each.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    keys_.clear();
    files_.clear();
    blocks_.clear();
    for (const Entry& e : all) {
        if (!keys_.empty() && keys_.back() == e.key) continue;
        keys_.push_back(e.key);
        files_.push_back(e.file);
        blocks_.push_back(e.block);
    }
}

void TIntegerList::BuildIndex() {
    index_.fill(-1);
    std::fill(filter_.begin(), filter_.end(), 0);
    // Walking down from the end leaves index_ at the lowest position of each top byte. The filter
    // uses the low 20 bits: key 0x12345678 sets bit 56 of word 0x1159.
    for (int i = Count() - 1; i >= 0; --i) {
        index_[keys_[i] >> 24] = i;
        std::uint32_t k = keys_[i];
        filter_[(k & 0xFFFFF) >> 6] |= std::uint64_t{1} << (k & 63);
    }
    int next = Count();
    // From the highest top byte down, each bucket ends where the next non-empty higher one starts,
    // or at Count().
    for (int t = 255; t >= 0; --t) {
        bucketEnd_[t] = next;
        if (index_[t] >= 0) next = index_[t];
    }
}

int TIntegerList::Find(std::uint32_t key) const {
    const unsigned top = key >> 24;
    int start = index_[top];
    if (start < 0) return -1;
    auto first = keys_.begin() + start, last = keys_.begin() + bucketEnd_[top];
    auto it = std::lower_bound(first, last, key);
    if (it == last || *it != key) return -1;
    return static_cast<int>(it - keys_.begin());
}

}  // namespace vexlo
