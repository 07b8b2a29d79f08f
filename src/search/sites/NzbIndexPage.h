#pragma once
// NZBIndex results pages, read from a page's bytes by string scanning.
#include <string_view>

#include "search/sites/SiteRow.h"

namespace vexlo {

// Age keys count hours.
SitePage parseNzbIndexPage(std::string_view page);

}  // namespace vexlo
