#pragma once
// Which separators of a toolbar to show: a separator stands only when at
// least one visible button lies between it and the previous separator (or the
// start), and never first or last among the visible items.
#include <vector>

namespace vexlo {

// isSeparator[i] tells the kind of item i; buttonVisible[i] is read for buttons.
// Returns the visibility of every item (buttons unchanged).
std::vector<bool> toolbarVisibility(const std::vector<bool>& isSeparator, const std::vector<bool>& buttonVisible);

}  // namespace vexlo
