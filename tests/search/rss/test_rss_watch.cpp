// The RSS timer with a fake minute clock: only new accepted items are
// downloaded, each once; switching off drops waiting downloads.
#include <gtest/gtest.h>

#include "config/Options.h"
#include "search/rss/RssWatch.h"

using namespace vexlo;

namespace {

std::vector<RssItem> feed(std::initializer_list<const char*> names) {
    std::vector<RssItem> out;
    for (const char* n : names) out.push_back(RssItem{n, "", 0, std::string("http://x/") + n, false, false});
    return out;
}

const char* kRules = "monk* | A\n*hdtv* | D\n24.* | A | /dl/24 | /un/24\n";

TEST(RssWatch, NewAcceptedItemsAreDownloadedOnce) {
    TOptions o;
    o.DownloadDir = "/dl";
    RssWatch w(o);
    w.switchOn(20);
    const auto log = w.applyTimerRefresh(feed({"Monk.S01E01.DVDRip", "Monk.S01E01.HDTV", "Other"}), kRules, false);
    EXPECT_EQ(log, std::vector<std::string>{" [RSS] Monk.S01E01.DVDRip"});
    ASSERT_EQ(w.items().size(), 3u);
    EXPECT_EQ(w.items()[0].name, "Monk.S01E01.DVDRip");  // first refresh: feed order
    EXPECT_TRUE(w.items()[0].accepted);
    EXPECT_TRUE(w.items()[1].denied);
    ASSERT_EQ(w.autoDownloads().size(), 1u);
    EXPECT_EQ(w.autoDownloads()[0].link, "http://x/Monk.S01E01.DVDRip");

    // Minute 1: the waiting download is fetched; a failed fetch stays for the next minute.
    RssWatch::Tick t = w.minuteTick(false);
    EXPECT_TRUE(t.fetch);
    EXPECT_FALSE(t.refresh);
    t = w.minuteTick(false);
    EXPECT_TRUE(t.fetch);
    w.downloadDone();
    EXPECT_TRUE(w.autoDownloads().empty());

    // The same items again add and download nothing; a new one goes on top.
    EXPECT_TRUE(w.applyTimerRefresh(feed({"Monk.S01E01.DVDRip", "Other"}), kRules, false).empty());
    EXPECT_TRUE(w.autoDownloads().empty());
    w.applyTimerRefresh(feed({"24.S05E01.x", "Monk.S01E01.DVDRip"}), kRules, false);
    EXPECT_EQ(w.items().size(), 4u);
    EXPECT_EQ(w.items()[0].name, "24.S05E01.x");
    ASSERT_EQ(w.autoDownloads().size(), 1u);
    EXPECT_EQ(w.autoDownloads()[0].downloadFolder, "/dl/24");
    EXPECT_EQ(w.autoDownloads()[0].unrarFolder, "/un/24");

    // Switching off drops what waits.
    w.switchOff();
    EXPECT_TRUE(w.autoDownloads().empty());
    EXPECT_FALSE(w.minuteTick(false).fetch);
}

TEST(RssWatch, RefreshEveryIntervalWhenIdle) {
    TOptions o;
    RssWatch w(o);
    w.switchOn(10);
    int refreshes = 0;
    for (int minute = 1; minute <= 30; ++minute) refreshes += w.minuteTick(false).refresh;
    EXPECT_EQ(refreshes, 3);
    // A busy tab puts the refresh off until it is idle.
    for (int minute = 1; minute <= 12; ++minute) EXPECT_FALSE(w.minuteTick(true).refresh);
    EXPECT_TRUE(w.minuteTick(false).refresh);
}

TEST(RssWatch, ReleaseNames) {
    EXPECT_EQ(rssReleaseName("[1/5] \"Some.Show.S01E01.720p-GROUP\" yEnc"), "Some.Show.S01E01.720p-GROUP");
    EXPECT_EQ(rssReleaseName("no release here"), "");
    TOptions o;
    RssWatch w(o);
    const auto log = w.applyTimerRefresh(feed({"monk [Monk.S01E02.DVDRip-XYZ] x"}), kRules, true);
    EXPECT_EQ(log, std::vector<std::string>{" [RSS] Monk.S01E02.DVDRip-XYZ"});
    EXPECT_EQ(w.autoDownloads()[0].name, "Monk.S01E02.DVDRip-XYZ");
}

}  // namespace
