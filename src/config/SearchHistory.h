#pragma once
// Search histories of the search boxes: items most recent first, stored "|"-joined.
#include <string>
#include <string_view>
#include <vector>

#include "config/Options.h"

namespace vexlo {

// Which search box a history belongs to: the eight search tabs, the global search box, any other box.
enum class SearchBoxKind { XPAT, NLZ, BS, BNL, NLSS, NZBidx, Yab, Aeton, Global, Other };

// XPATsearchcount ... Aetonsearchcount for the eight tabs, 15 for the global box, 10 for any other.
int searchHistoryLimit(const TOptions& opts, SearchBoxKind box);

// The items joined with "|" in list order.
std::string joinSearchHistory(const std::vector<std::string>& items);
// Split at "|", empty items dropped.
std::vector<std::string> splitSearchHistory(std::string_view text);

// Records a started search: a blank text changes nothing; otherwise the text
// goes to the top (moved there when present, inserted when absent) and items
// are dropped from the bottom until at most `limit` remain. True when recorded.
bool recordSearch(std::vector<std::string>& items, std::string_view text, int limit);

}  // namespace vexlo
