#pragma once
// Column order of a list view from the positions stored in its layout section.
#include <vector>

namespace vexlo {

// `order` lists column numbers in display order (the view's current order).
// For each place p from 0 to count-1, the first column whose stored position
// is p is moved to place p; a place that no column stores leaves the order
// there as it is. Returns the new display order.
std::vector<int> applyStoredColumnPositions(std::vector<int> order, const std::vector<int>& storedPositions);

}  // namespace vexlo
