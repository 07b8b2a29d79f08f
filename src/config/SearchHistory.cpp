/*
 * Keeps search histories as lists with the most recent item first. The limit comes from the
 * options, the list is joined with "|" for storage and split back on load, and recordSearch
 * updates a list when a search starts.
 */
#include "config/SearchHistory.h"

#include <algorithm>

#include "base/Strings.h"

namespace vexlo {

int searchHistoryLimit(const TOptions& opts, SearchBoxKind box) {
    switch (box) {
        case SearchBoxKind::Global: return 15;
        case SearchBoxKind::Other: return 10;
        // The first eight SearchBoxKind values follow the SearchTab order, so the enum value
        // indexes SearchBoxes directly.
        default: return opts.SearchBoxes[static_cast<std::size_t>(box)].searchcount;
    }
}

std::string joinSearchHistory(const std::vector<std::string>& items) { return join(items, "|"); }

std::vector<std::string> splitSearchHistory(std::string_view text) {
    std::vector<std::string> items;
    for (auto& s : split(text, '|'))
        if (!s.empty()) items.push_back(std::move(s));
    return items;
}

bool recordSearch(std::vector<std::string>& items, std::string_view text, int limit) {
    // Blankness is tested on the trimmed text, but the untrimmed text is what gets matched and
    // stored, so " a" and "a" stay separate items.
    if (trim(text).empty()) return false;
    auto it = std::find(items.begin(), items.end(), text);
    if (it != items.end()) items.erase(it);
    items.insert(items.begin(), std::string(text));
    // A limit of 0 or less empties the list, yet the call still returns true. Example: recording b
    // into [a, b, c] with limit 2 gives [b, a].
    std::size_t keep = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (items.size() > keep) items.resize(keep);
    return true;
}

}  // namespace vexlo
