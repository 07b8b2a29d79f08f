#pragma once
// Serves one search site from the HTTP fixture: two result pages (the second
// when the request asks for page 2), an NFO text and an NZB document, chosen
// by the paths and forms of the site's requests.
#include <string>
#include <vector>

#include "HttpFixture.h"
#include "SitePages.h"
#include "search/sites/SiteKind.h"

namespace vexlo::test {

// Page 1: "Film.Title.2008 &quot;film.nfo&quot; yEnc" (id 111, with an NFO link
// where the site gives them) and "Other post" (222); page 2: "Page two post" (333).
extern const std::vector<PageRow> kSitePage1;
extern const std::vector<PageRow> kSitePage2;
extern const char kSiteNfoText[];

// The request asks for the second page of a search.
bool isSecondPage(const FixtureRequest& r, SiteKind kind);
FixtureReply serveSite(SiteKind kind, const FixtureRequest& r, const std::string& root);

}  // namespace vexlo::test
