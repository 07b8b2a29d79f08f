/*
 * Maps each SiteKind to its lowercase command-line name and back, and reads each site's root
 * address from the [Services] options. siteFromName walks kSiteKinds and compares against
 * siteName, so the two directions cannot drift apart.
 */
#include "search/sites/SiteKind.h"

#include "config/Options.h"

namespace vexlo {

const char* siteName(SiteKind kind) {
    switch (kind) {
    case SiteKind::Newzleech: return "newzleech";
    case SiteKind::Binsearch: return "binsearch";
    case SiteKind::Bnl: return "bnl";
    case SiteKind::NzbIndex: return "nzbindex";
    case SiteKind::Yabse: return "yabse";
    case SiteKind::Aeton: return "aeton";
    }
    // Reached only for a value outside the six enumerators, which no name maps back to.
    return "";
}

bool siteFromName(std::string_view name, SiteKind& kind) {
    for (SiteKind k : kSiteKinds)
        if (name == siteName(k)) {
            kind = k;
            return true;
        }
    return false;
}

std::string siteRoot(SiteKind kind, const TOptions& options) {
    const TServiceSettings& s = options.Services;
    std::string root;
    switch (kind) {
    case SiteKind::Newzleech: root = s.NewzleechRoot; break;
    case SiteKind::Binsearch: root = s.BinsearchRoot; break;
    case SiteKind::Bnl: root = s.BNLRoot; break;
    case SiteKind::NzbIndex: root = s.NZBidxRoot; break;
    case SiteKind::Yabse: root = s.YabRoot; break;
    case SiteKind::Aeton: root = s.AetonRoot; break;
    }
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

}  // namespace vexlo
