#pragma once
// MoveFilesToUnrarDir: "|"-separated entries, each a flag character ("1"
// selected) followed by a file mask.
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

struct UnrarMoveMask {
    bool selected = false;
    std::string mask;
};

// Empty entries are skipped; an entry of one character is a mask-less entry.
std::vector<UnrarMoveMask> parseUnrarMoveMasks(std::string_view value);
std::string joinUnrarMoveMasks(const std::vector<UnrarMoveMask>& masks);
// The masks whose entry is selected, in order.
std::vector<std::string> selectedUnrarMoveMasks(std::string_view value);

}  // namespace vexlo
