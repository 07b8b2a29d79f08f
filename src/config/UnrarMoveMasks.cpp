/*
 * Converts the MoveFilesToUnrarDir value to entries, back to text, and to the list of selected
 * masks.
 */
#include "config/UnrarMoveMasks.h"

#include "base/Strings.h"

namespace vexlo {

std::vector<UnrarMoveMask> parseUnrarMoveMasks(std::string_view value) {
    std::vector<UnrarMoveMask> out;
    for (const auto& entry : split(value, '|')) {
        if (entry.empty()) continue;
        // Only '1' marks an entry selected. "1*.nfo" gives a selected "*.nfo", while "x*.nfo"
        // gives an unselected one.
        out.push_back({entry[0] == '1', entry.substr(1)});
    }
    return out;
}

std::string joinUnrarMoveMasks(const std::vector<UnrarMoveMask>& masks) {
    std::string out;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        if (i > 0) out += '|';
        out += masks[i].selected ? '1' : '0';
        out += masks[i].mask;
    }
    return out;
}

std::vector<std::string> selectedUnrarMoveMasks(std::string_view value) {
    std::vector<std::string> out;
    for (auto& m : parseUnrarMoveMasks(value))
        if (m.selected && !m.mask.empty()) out.push_back(std::move(m.mask));
    return out;
}

}  // namespace vexlo
