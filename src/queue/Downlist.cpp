/*
 * Implements the history index over the key-ordered tree. Prune gathers the stale keys during the
 * walk and removes them only afterwards, so the tree never changes under the walk.
 */
#include "queue/Downlist.h"

#include <vector>

namespace vexlo {

bool TDownlist::addOrRefresh(std::uint32_t key, TDateTime when) {
    if (Node* n = find(key)) {
        n->payload = when;
        return false;
    }
    add(key)->payload = when;
    return true;
}

TDateTime TDownlist::stamp(std::uint32_t key) const {
    Node* n = find(key);
    return n ? n->payload : 0;
}

std::size_t TDownlist::prune(TDateTime cutoff) {
    std::vector<std::uint32_t> old;
    walk([&](Node& n) {
        if (n.payload <= cutoff) old.push_back(n.key);
        return true;
    });
    for (std::uint32_t k : old) remove(k);
    return old.size();
}

}  // namespace vexlo
