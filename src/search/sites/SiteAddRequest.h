#pragma once
// What a fetched NZB of a site or a feed goes into the queue as: the cleaned name,
// the two folders and the paused flag, with the defaults the folder settings give.
#include <string>
#include <string_view>

namespace vexlo {

struct TOptions;

struct SiteAddRequest {
    std::string name;  // cleaned
    std::string downloadFolder;
    std::string unrarFolder;
    bool paused = false;
};

// The request for a post or item named `name` (a subject or a feed title) without the name prompt.
SiteAddRequest defaultSiteAddRequest(std::string_view name, const TOptions& options, bool paused);

}  // namespace vexlo
