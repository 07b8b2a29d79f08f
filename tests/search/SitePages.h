#pragma once
// Result pages, group lists and NZB documents of the six search sites, built
// from the markers their parsers look for, for the parser and client tests.
#include <string>
#include <vector>

namespace vexlo::test {

struct PageRow {
    std::string id;
    std::string subject;  // as it stands in the page (entities allowed)
    std::string poster = "poster@example.com";
    std::string group = "alt.binaries.test";
    std::string nfo;      // NFO link in the page, empty for none
};

// Binsearch/aEton search page; prev/next add paging links.
std::string binsearchSearchPage(const std::vector<PageRow>& rows, bool prev, bool next, bool aeton = false);
// Browse page with token links ("" for none) around the group's name.
std::string binsearchBrowsePage(const std::vector<PageRow>& rows, const std::string& group, const std::string& prevToken,
                                const std::string& nextToken);
std::string binsearchGroupsPage(const std::vector<std::string>& groups, bool others);
std::string aetonFrontPage(const std::vector<std::string>& groups);
std::string newzleechPage(const std::vector<PageRow>& rows, int pages, const std::string& root);
std::string bnlPage(const std::vector<PageRow>& rows, int pages);
std::string nzbIndexPage(const std::vector<PageRow>& rows, int pages, bool next);
std::string yabsePage(const std::vector<PageRow>& rows, int total);
// A one-file NZB document.
std::string nzbDocument(const std::string& subject);

}  // namespace vexlo::test
