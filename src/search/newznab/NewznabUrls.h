#pragma once
// The request addresses of a Newznab API: caps, search, tvsearch, movie, get.
#include <string>

#include "config/NewznabSettings.h"

namespace vexlo {

struct NewznabQuery {
    enum class Kind { Search, Tv, Movie } kind = Kind::Search;
    std::string text;
    std::string categories;  // "2000,5000"; empty: the indexer's default categories
    int maxAgeDays = 0;      // 0: no limit
    int limit = 0;           // 0: the indexer's default
    int offset = 0;
};

// The API address with "t=..." and the key; empty when the address is no http(s) address.
std::string newznabCapsUrl(const NewznabIndexer& indexer);
std::string newznabSearchUrl(const NewznabIndexer& indexer, const NewznabQuery& query);
std::string newznabGetUrl(const NewznabIndexer& indexer, const std::string& id);

}  // namespace vexlo
