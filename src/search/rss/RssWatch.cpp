/*
 * Keeps the RSS timer's state: on or off, the interval and the minutes counted, the listed items
 * and the queue of accepted items waiting for automatic download. minuteTick turns the caller's
 * minute calls into fetch or refresh requests. applyTimerRefresh merges, filters and queues a
 * refresh's items, and downloadDone pops the front once its fetch got a reply.
 */
#include "search/rss/RssWatch.h"

#include <algorithm>
#include <regex>

#include "base/Strings.h"
#include "config/Options.h"
#include "queue/NzbNaming.h"

namespace vexlo {

void RssWatch::switchOn(int intervalMinutes) {
    on_ = true;
    // An interval below 1 is raised to 1, so a refresh is due after at least one tick.
    interval_ = std::max(1, intervalMinutes);
    minutes_ = 0;
}

void RssWatch::switchOff() {
    on_ = false;
    auto_.clear();
}

RssWatch::Tick RssWatch::minuteTick(bool busy) {
    Tick t;
    if (!on_) return t;
    if (!auto_.empty() && !busy) {
        t.fetch = true;
        // Marking busy stops a refresh on the same tick. Resetting the count delays refreshes
        // while downloads wait: with interval 10, the count restarts at 1 after each fetch.
        busy = true;
        minutes_ = 0;
    }
    if (++minutes_ >= interval_ && !busy) {
        t.refresh = true;
        minutes_ = 0;
    }
    return t;
}

std::string rssReleaseName(std::string_view name) {
    static const std::regex re(R"((\x20|\x5b|\x5d|\x22)(\x28|\x29|\w|\x2e|\x2d)+\x2d\w+(\x20|\x5b|\x5d|\x22))");
    // Only the first 4096 characters are searched.
    const std::string s(name.substr(0, 4096));
    std::smatch m;
    if (!std::regex_search(s, m, re)) return {};
    const std::string hit = m.str(0);
    // The match includes one delimiter at each end; those are cut off.
    return hit.substr(1, hit.size() - 2);
}

std::vector<std::string> RssWatch::applyTimerRefresh(const std::vector<RssItem>& fresh, std::string_view rules,
                                                     bool releaseName) {
    std::vector<std::string> log;
    const bool wasEmpty = items_.empty();
    std::vector<RssItem> added;
    for (RssItem item : fresh) {
        const auto same = [&](const RssItem& r) { return r.name == item.name; };
        // Names are compared exactly, against both the list and the rows added earlier in this
        // batch.
        if (std::any_of(items_.begin(), items_.end(), same) || std::any_of(added.begin(), added.end(), same)) continue;
        const RssVerdict v = rssFilter(rules, toLower(item.name));
        item.accepted = v.accepted;
        // Rejected items are still listed, marked as denied.
        item.denied = !v.accepted;
        if (v.accepted) {
            std::string name = item.name;
            if (releaseName)
                if (std::string r = rssReleaseName(item.name); !r.empty()) name = r;
            log.push_back(" [RSS] " + name);
            const CollectionFolders f = collectionFolders(name, options_);
            // A folder given in the rule wins over the collection's default folder.
            auto_.push_back({item.link, name, v.downloadFolder.empty() ? f.download : v.downloadFolder,
                             v.unrarFolder.empty() ? f.unrar : v.unrarFolder});
        }
        added.push_back(std::move(item));
    }
    if (wasEmpty) {
        items_ = std::move(added);
    } else {
        // Each new row goes before the first row, so the last new item ends on top.
        for (auto& a : added) items_.insert(items_.begin(), std::move(a));
    }
    return log;
}

void RssWatch::downloadDone() {
    if (!auto_.empty()) auto_.pop_front();
}

}  // namespace vexlo
