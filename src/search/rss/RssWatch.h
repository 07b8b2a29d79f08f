#pragma once
// The RSS tab's timer without widgets or network: new items of a timer
// refresh checked against the filter rules, accepted ones queued for
// automatic download once, and the once-a-minute tick deciding what to fetch.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "search/rss/RssFeed.h"

namespace vexlo {

struct TOptions;

struct RssAutoDownload {
    std::string link, name, downloadFolder, unrarFolder;
};

class RssWatch {
public:
    explicit RssWatch(const TOptions& options) : options_(options) {}

    std::vector<RssItem>& items() { return items_; }
    const std::vector<RssItem>& items() const { return items_; }
    const std::deque<RssAutoDownload>& autoDownloads() const { return auto_; }
    bool on() const { return on_; }

    // Switching on asks for a timer refresh at once (the caller starts it).
    void switchOn(int intervalMinutes);
    // Switching off drops the waiting downloads.
    void switchOff();

    struct Tick {
        bool fetch = false;    // fetch autoDownloads().front()
        bool refresh = false;  // start a timer refresh
    };
    // The main window's minute tick; busy: a request of the tab is in flight.
    Tick minuteTick(bool busy);

    // A timer refresh's items: names already listed are skipped; into an empty
    // list they are appended, else put on top. Returns the log texts
    // (" [RSS] " + queue name per accepted item).
    std::vector<std::string> applyTimerRefresh(const std::vector<RssItem>& fresh, std::string_view rules, bool releaseName);
    // The front download's request completed with a reply: it leaves the list
    // (a failed request leaves it for the next minute).
    void downloadDone();

private:
    const TOptions& options_;
    std::vector<RssItem> items_;
    std::deque<RssAutoDownload> auto_;
    bool on_ = false;
    int interval_ = 10;
    int minutes_ = 0;
};

// The release name in an item name: a run of letters, digits, "_", "(", ")",
// "." and "-" ending in "-" and a word, between blanks, brackets or quotes.
std::string rssReleaseName(std::string_view name);

}  // namespace vexlo
