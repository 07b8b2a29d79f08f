/*
 * Decides the visibility of each toolbar item in two passes: first, a separator shows only if a
 * visible button came after the previous separator; then leading and trailing separators are
 * hidden.
 */
#include "ui/window/ToolbarSeparators.h"

namespace vexlo {

std::vector<bool> toolbarVisibility(const std::vector<bool>& isSeparator, const std::vector<bool>& buttonVisible) {
    const std::size_t n = isSeparator.size();
    std::vector<bool> shown(n, false);
    bool buttonSinceSeparator = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (isSeparator[i]) {
            shown[i] = buttonSinceSeparator;
            buttonSinceSeparator = false;
        } else {
            // Buttons beyond the end of buttonVisible count as hidden.
            shown[i] = i < buttonVisible.size() && buttonVisible[i];
            buttonSinceSeparator = buttonSinceSeparator || shown[i];
        }
    }
    // No separator first or last among the visible items.
    for (std::size_t i = 0; i < n && (!shown[i] || isSeparator[i]); ++i) shown[i] = false;
    for (std::size_t i = n; i > 0 && (!shown[i - 1] || isSeparator[i - 1]); --i) shown[i - 1] = false;
    return shown;
}

}  // namespace vexlo
