/*
 * Reorders a display order of columns by their stored positions, one place at a time.
 */
#include "config/ColumnOrder.h"

#include <algorithm>

namespace vexlo {

std::vector<int> applyStoredColumnPositions(std::vector<int> order, const std::vector<int>& storedPositions) {
    const int count = static_cast<int>(order.size());
    // Example: order [0,1,2], stored [2,0,1]: place 0 takes column 1 giving [1,0,2], place 1 takes
    // column 2 giving [1,2,0], place 2 keeps column 0.
    for (int p = 0; p < count; ++p) {
        auto col = std::find(storedPositions.begin(), storedPositions.end(), p);
        if (col == storedPositions.end()) continue;
        const int column = static_cast<int>(col - storedPositions.begin());
        auto at = std::find(order.begin(), order.end(), column);
        if (at == order.end()) continue;
        order.erase(at);
        order.insert(order.begin() + p, column);
    }
    return order;
}

}  // namespace vexlo
