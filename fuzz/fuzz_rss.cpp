// RSS: feeds, the filter rules of "rssfilters.vex" and the list file
// "rsstree.vex". The first byte picks which; the rest is the input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "search/rss/RssFeed.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text = fuzz::asText(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const std::vector<RssItem> items = parseRssFeed(text, 45000.0);
            FUZZ_CHECK(items.size() <= kRssMaxItems, std::to_string(items.size()));
            for (const RssItem& i : items) FUZZ_CHECK(!i.name.empty() || !i.link.empty(), "empty item");
            break;
        }
        case 1: {
            // Rules and a name: the rules are the text up to the first NUL.
            const std::size_t nul = text.find('\0');
            const std::string_view rules = text.substr(0, nul);
            const std::string_view name = nul == std::string_view::npos ? std::string_view("a.name") : text.substr(nul + 1);
            rssFilter(rules, name);
            rssWildcardMatch(rules.substr(0, 64), name);
            break;
        }
        default: {
            const auto file = fuzz::scratchDir() / "rsstree.vex";
            fuzz::writeFile(file, text);
            bool unreadable = false;
            const std::vector<RssItem> items = loadRssTree(file, &unreadable);
            // What was read saves and reads back the same.
            if (!unreadable && saveRssTree(file, items)) {
                const std::vector<RssItem> again = loadRssTree(file, &unreadable);
                FUZZ_CHECK(!unreadable && again.size() == items.size(), "rsstree round trip");
            }
            break;
        }
    }
    fuzz::drainLog();
    return 0;
}
