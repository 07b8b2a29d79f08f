#pragma once
// Yabse results pages, read from a page's bytes by string scanning.
#include <string_view>

#include "search/sites/SiteRow.h"

namespace vexlo {

inline constexpr int kYabseRowsPerPage = 20;

SitePage parseYabsePage(std::string_view page);

}  // namespace vexlo
