/*
 * Picks the volumes whose block total is the smallest reachable value at or above the needed
 * count. ChooseVolumes tries targets one by one upward and asks a Search for an exact subset sum.
 * Search keeps its failed (index, rest) states across targets, because whether volumes 0..i can
 * sum to rest does not depend on the target. This keeps the repeated searches from redoing dead
 * ends.
 */
#include "postproc/Par2VolumeChoice.h"

#include <cstdint>
#include <numeric>
#include <unordered_set>

namespace vexlo {

namespace {

class Search {
public:
    explicit Search(const std::vector<int>& counts)
        : counts_(counts), sum_(std::accumulate(counts.begin(), counts.end(), std::int64_t{0})) {}

    std::int64_t sum() const { return sum_; }

    // Volumes 0..i summing to rest exactly; a state that failed once fails for every target.
    bool pick(int i, int rest, std::vector<int>& chosen) {
        if (i < 0 || rest <= 0) return false;
        // The index goes in the high 32 bits and rest in the low 32; both are non-negative here.
        const std::uint64_t state = (std::uint64_t(i) << 32) | std::uint32_t(rest);
        if (failed_.count(state)) return false;
        const int c = counts_[i];
        if (c == rest) {
            chosen.push_back(i);
            return true;
        }
        if (c < rest) {
            chosen.push_back(i);
            if (pick(i - 1, rest - c, chosen)) return true;
            chosen.pop_back();
        }
        if (pick(i - 1, rest, chosen)) return true;
        failed_.insert(state);
        return false;
    }

private:
    const std::vector<int>& counts_;
    std::int64_t sum_;
    std::unordered_set<std::uint64_t> failed_;
};

}  // namespace

Par2VolumeChoice ChooseVolumes(const std::vector<int>& counts, int needed) {
    Par2VolumeChoice result;
    // A count that is zero, negative or above kMaxVolumeBlocks leaves the result empty (target 0).
    for (int c : counts)
        if (c <= 0 || c > kMaxVolumeBlocks) return result;
    Search search(counts);
    const int last = static_cast<int>(counts.size()) - 1;
    // t is 64-bit because the sum of many counts can pass the int range. A needed value of 0 or
    // less starts at 1. For example, counts {1,2,4} with needed 5: pick(2,5) takes 4, pick(1,1)
    // skips 2, and pick(0,1) takes 1, giving chosen {2,0} and target 5.
    for (std::int64_t t = std::max(needed, 1); t <= search.sum(); ++t) {
        const int target = static_cast<int>(t);
        if (search.pick(last, target, result.chosen)) {
            result.target = target;
            return result;
        }
    }
    return result;
}

}  // namespace vexlo
