#pragma once
// Results pages of the BNL beta site, read from a page's bytes.
#include <string_view>

#include "search/sites/SiteRow.h"

namespace vexlo {

SitePage parseBnlPage(std::string_view page);

}  // namespace vexlo
