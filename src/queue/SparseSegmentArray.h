#pragma once
// A per-segment value that is almost always zero (retry counts, failure
// times): only the non-zero entries are stored, sorted by segment index.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vexlo {

template <typename T>
class SparseSegmentArray {
public:
    // The value of segment index i (0 when never set).
    T operator[](std::uint32_t i) const {
        auto it = lower(i);
        return (it != items_.end() && it->first == i) ? it->second : T{};
    }
    // Sets segment index i; a zero value removes the entry.
    void set(std::uint32_t i, T value) {
        auto it = lower(i);
        const bool present = it != items_.end() && it->first == i;
        if (value == T{}) {
            if (present) items_.erase(it);
        } else if (present) {
            it->second = value;
        } else {
            items_.insert(it, {i, value});
        }
    }
    // Resets every segment to 0.
    void clear() { items_.clear(); }
    // Number of non-zero entries.
    std::size_t stored() const { return items_.size(); }
    // The non-zero entries in index order.
    const std::vector<std::pair<std::uint32_t, T>>& items() const { return items_; }

private:
    typename std::vector<std::pair<std::uint32_t, T>>::const_iterator lower(std::uint32_t i) const {
        return std::lower_bound(items_.begin(), items_.end(), i, [](const auto& p, std::uint32_t k) { return p.first < k; });
    }
    typename std::vector<std::pair<std::uint32_t, T>>::iterator lower(std::uint32_t i) {
        return std::lower_bound(items_.begin(), items_.end(), i, [](const auto& p, std::uint32_t k) { return p.first < k; });
    }
    std::vector<std::pair<std::uint32_t, T>> items_;
};

}  // namespace vexlo
