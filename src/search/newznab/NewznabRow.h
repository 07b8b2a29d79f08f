#pragma once
// One result of a Newznab indexer and what a results page holds besides its
// rows (paging, the API's error).
#include <cstdint>
#include <string>
#include <vector>

namespace vexlo {

struct NewznabRow {
    std::string title;  // the release name
    std::int64_t size = 0;  // bytes; 0 when the indexer gives none
    std::string sizeText;
    std::int64_t postedUnix = 0;  // usenetdate, else pubDate; 0 when unknown
    std::string ageText;
    int ageKey = 0;  // minutes
    std::string group;
    std::string poster;
    std::string category;     // the indexer's category text ("TV > HD")
    std::string categoryIds;  // the category attributes, "5000,5040"
    int grabs = 0;
    std::string nzbUrl;  // the enclosure, else the link: holds the API key
    std::string guid;
    std::string id;  // for t=get: the guid attribute, else a guid that is no address
    std::string indexer;  // the indexer's name
    bool hidden = false;  // by the tab's filter words
};

struct NewznabError {
    int code = 0;  // 0: none
    std::string description;
};

struct NewznabPage {
    std::vector<NewznabRow> rows;
    int offset = 0;
    int total = -1;  // -1: the indexer did not say
    NewznabError error;
    bool isRss = false;  // the reply was an RSS document
};

}  // namespace vexlo
