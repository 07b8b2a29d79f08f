/*
 * Maps each search kind name to its runner function and usage text. runSearchCommand scans the
 * table in order and runs the first kind whose name matches. searchFailure and printLogLines are
 * the shared ways the command runners report errors and log lines on stderr.
 */
#include "app/commands/SearchCommand.h"

#include <cstdio>

#include "app/commands/NewznabSearchCommand.h"
#include "app/commands/NlssSearchCommand.h"
#include "app/commands/XpatSearchCommand.h"
#include "app/commands/RssFeedCommand.h"
#include "app/commands/SiteSearchCommand.h"
#include "base/Log.h"
#include "search/sites/SiteKind.h"

namespace vexlo {

namespace {

struct SearchKindEntry {
    const char* name;
    int (*run)(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);
    const char* usage;
};

// The template fixes the site kind at compile time, so each web site gets a plain function with
// the runner signature the table needs.
template <SiteKind K>
int runWebSiteSearch(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    return runSiteSearchCommand(siteName(K), args, data, argc, argv);
}

// Order matters: both the lookup and the combined usage text follow it. Only newzleech carries
// kSiteSearchUsage, and the later site kinds have empty usage.
const SearchKindEntry kSearchKinds[] = {
    {"nlss", runNlssSearchCommand, kNlssSearchUsage},
    {"xpat", runXpatSearchCommand, kXpatSearchUsage},
    {"groups", runGroupsSearchCommand, kGroupsSearchUsage},
    {"newzleech", runWebSiteSearch<SiteKind::Newzleech>, kSiteSearchUsage},
    {"binsearch", runWebSiteSearch<SiteKind::Binsearch>, ""},
    {"bnl", runWebSiteSearch<SiteKind::Bnl>, ""},
    {"nzbindex", runWebSiteSearch<SiteKind::NzbIndex>, ""},
    {"yabse", runWebSiteSearch<SiteKind::Yabse>, ""},
    {"aeton", runWebSiteSearch<SiteKind::Aeton>, ""},
    {"rss", runRssFeedCommand, kRssFeedUsage},
    {"newznab", runNewznabSearchCommand, kNewznabSearchUsage},
};

}  // namespace

int runSearchCommand(const std::string& kind, const std::vector<std::string>& args, const DataFolder& data,
                     int argc, char** argv) {
    for (const auto& k : kSearchKinds)
        if (kind == k.name) return k.run(args, data, argc, argv);
    std::string known;
    // The names are joined with ", ", as in "nlss, xpat, groups, ...".
    for (const auto& k : kSearchKinds) known += std::string(known.empty() ? "" : ", ") + k.name;
    std::fprintf(stderr, "vexlo: unknown search kind '%s' (known: %s)\n", kind.c_str(), known.c_str());
    // An unknown kind exits with 2, the same status the runners use for argument errors.
    return 2;
}

int searchFailure(const std::string& message, int status) {
    std::fprintf(stderr, "vexlo: %s\n", message.c_str());
    return status;
}

void printLogLines() {
    for (const auto& n : LogQueue::instance().takeAll())
        if (!n.text.empty()) std::fprintf(stderr, "%s\n", n.text.c_str());
}

std::string searchCommandUsage() {
    std::string out;
    // The usage texts are joined without separators; each non-empty one ends with its own newline.
    for (const auto& k : kSearchKinds) out += k.usage;
    return out;
}

}  // namespace vexlo
