#pragma once
// Newzleech results pages, read from a page's bytes by string scanning.
#include <string_view>

#include "search/sites/SiteRow.h"

namespace vexlo {

// root: the site root, whose "/nfo.php?id=" links are the rows' NFO links;
// group: the group box's text, for rows without a group link.
SitePage parseNewzleechPage(std::string_view page, std::string_view root, std::string_view group);

}  // namespace vexlo
