#pragma once
// The six web search sites: their names on the command line and their roots
// among the [Services] settings.
#include <string>
#include <string_view>

namespace vexlo {

struct TOptions;

enum class SiteKind { Newzleech, Binsearch, Bnl, NzbIndex, Yabse, Aeton };
inline constexpr SiteKind kSiteKinds[] = {SiteKind::Newzleech, SiteKind::Binsearch, SiteKind::Bnl,
                                          SiteKind::NzbIndex,  SiteKind::Yabse,     SiteKind::Aeton};

// "newzleech", "binsearch", "bnl", "nzbindex", "yabse", "aeton".
const char* siteName(SiteKind kind);
bool siteFromName(std::string_view name, SiteKind& kind);
// The site root from the options, without a trailing "/".
std::string siteRoot(SiteKind kind, const TOptions& options);

}  // namespace vexlo
