/*
 * Keeps a capped, newest-first list of entered names and one instance shared for the whole run.
 */
#include "config/NameHistory.h"

#include <algorithm>

namespace vexlo {

void NameHistory::add(const std::string& name) {
    // The match is exact and case-sensitive.
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return;
    names_.insert(names_.begin(), name);
    if (names_.size() > kMaxNames) names_.resize(kMaxNames);
}

void NameHistory::picked(const std::string& name) {
    const auto it = std::find(names_.begin(), names_.end(), name);
    // A swap, not a move: picking c in [a, b, c] gives [c, b, a].
    if (it != names_.end()) std::iter_swap(names_.begin(), it);
}

NameHistory& sessionNameHistory() {
    static NameHistory history;
    return history;
}

}  // namespace vexlo
