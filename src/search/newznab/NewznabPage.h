#pragma once
// Reading the replies of a Newznab API: result pages (RSS 2.0 with
// newznab:attr elements), the capabilities (t=caps) and the error element.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/newznab/NewznabRow.h"

namespace vexlo {

struct NewznabCategory {
    std::string id;
    std::string name;  // "Movies" or "Movies > HD" for a sub-category
};

struct NewznabCaps {
    bool read = false;  // the reply held a caps element
    int limitMax = 100;
    int limitDefault = 100;
    bool search = true;
    bool tvSearch = false;
    bool movieSearch = false;
    std::vector<NewznabCategory> categories;
    NewznabError error;
};

// The rows of a results page; `nowUnix` gives the ages. Tag and attribute
// names are matched without regard to case.
NewznabPage parseNewznabResults(std::string_view xml, std::int64_t nowUnix);
NewznabCaps parseNewznabCaps(std::string_view xml);
// The error element of any reply (code 0 when there is none).
NewznabError parseNewznabError(std::string_view xml);

// The text the API's error codes stand for.
std::string newznabErrorText(int code);
// Codes after which the indexer is left alone until the next day (request or download limit).
inline bool newznabLimitReached(int code) { return code == 500 || code == 501; }

// "1.2 GB", "700.0 MB", "12 KB".
std::string newznabSizeText(std::int64_t bytes);
// "3d", "5h", "12m" for the minutes since posting.
std::string newznabAgeText(int minutes);

}  // namespace vexlo
