#pragma once
// The main toolbar button mask (MainToolbarButtons): one character per
// toolbar item, separators included; "0" hides the item.
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

// Items beyond the end of the mask, and any character but "0", are shown.
bool toolbarItemVisible(std::string_view mask, std::size_t item);
// "1" for each visible item and "0" for each hidden one, for every item.
std::string makeToolbarMask(const std::vector<bool>& visible);

}  // namespace vexlo
