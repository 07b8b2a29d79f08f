#pragma once
// RSS feeds: the items of a feed's bytes, the filter rules that accept or
// deny new items, and the list file "rsstree.vex".
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

struct RssItem {
    std::string name;
    std::string description;  // plain text
    TDateTime date = 0;       // local time at which the item was read
    std::string link;         // the enclosure's url or the link, whichever came last
    bool accepted = false;
    bool denied = false;
};

// The most items taken from one feed.
inline constexpr std::size_t kRssMaxItems = 10000;

// Items of an RSS 2.0 document, each dated `now`; a reply that is no feed gives
// none. Items with neither title nor link are skipped; at most kRssMaxItems.
std::vector<RssItem> parseRssFeed(std::string_view xml, TDateTime now);

// Description clean-up: no line breaks, no tags, no blank before a blank or
// "<", the five entities replaced.
std::string rssCleanDescription(std::string_view text);

struct RssVerdict {
    bool accepted = false;
    std::string downloadFolder, unrarFolder;  // from the deciding rule; empty for the defaults
};
// The filter editor's lines against a lower-case item name: "pattern | A|D
// [| download | unrar]", ";" starts a comment; the last matching line decides;
// no match denies.
RssVerdict rssFilter(std::string_view rules, std::string_view lowerName);
// Wildcards: "*", "?", "[set]", "[^set]".
bool rssWildcardMatch(std::string_view pattern, std::string_view text);

// "rsstree.vex": version 1 rows; a file without the header is read from its
// first byte; any read error gives an empty list and sets *unreadable.
std::vector<RssItem> loadRssTree(const std::filesystem::path& file, bool* unreadable = nullptr);
bool saveRssTree(const std::filesystem::path& file, const std::vector<RssItem>& items);

}  // namespace vexlo
