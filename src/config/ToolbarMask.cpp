/*
 * Converts between per-item toolbar visibility flags and the mask text of '1' and '0' characters.
 */
#include "config/ToolbarMask.h"

namespace vexlo {

bool toolbarItemVisible(std::string_view mask, std::size_t item) { return item >= mask.size() || mask[item] != '0'; }

std::string makeToolbarMask(const std::vector<bool>& visible) {
    std::string mask;
    mask.reserve(visible.size());
    for (bool v : visible) mask += v ? '1' : '0';
    return mask;
}

}  // namespace vexlo
