// XPAT searches and the group list through the whole engine (dispatcher,
// master thread, workers): against a scripted server with hostile replies and
// against INN2 with postings in two groups, some parts missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "EngineRig.h"
#include "ScriptServer.h"
#include "base/Strings.h"
#include "engine/SearchLists.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/QueueText.h"
#include "search/server/GroupList.h"
#include "search/server/XpatDispatch.h"
#include "search/server/XpatResults.h"
#include "search/server/XpatSearch.h"
#include "support/InnSandbox.h"

namespace fs = std::filesystem;
using namespace vexlo;
using namespace vexlo::test;

// Search parameters are written with designated initializers that leave the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The engine rig with the search side wired as the program does it.
struct SearchRig {
    // Member order matters here: rig and lists are declared, and so built, before the dispatch,
    // results and search objects that are given references to them.
    EngineRig rig;
    SearchLists lists;
    XpatDispatch dispatch{rig.queue, lists};
    XpatResults results{rig.queue, rig.options};
    GroupList groups;
    XpatSearch search{lists, rig.controls};
    // Counts finished group-list fills. It is atomic because tests poll it from the test thread,
    // outside onMain, while the fetch callback increments it.
    std::atomic<int> groupFills{0};

    SearchRig() {
        rig.ctx.search = &lists;
        // The engine's hook for dropping pending XPAT hits clears this rig's lists.
        rig.ctx.clearXpatHits = [this] { lists.clearHits(); };
        rig.dispatcher->setSearch(&dispatch);
        // When group lines arrive they are copied into the GroupList under groupLock, the lock the
        // lists keep those lines under. groupFills then tells waiting tests that one fill has
        // happened.
        dispatch.onGroupsFetched = [this] {
            std::lock_guard lock(lists.groupLock);
            groups.fill(lists.groupLines);
            ++groupFills;
        };
    }
    void connect(const Tservers& s) {
        rig.servers.push_back({s});
        rig.connect();
        // The merge hook is set on the master after connect, on the main thread. Each call moves
        // gathered overview results into rows, stamped with the current local time for their ages.
        rig.onMain([this] { rig.master->updatexpatlist = [this] { results.merge(lists, nowLocal()); }; });
    }
    bool start(const XpatSearchParams& p) {
        bool ok = false;
        // Relies on onMain having run the lambda before it returns, since ok is read right after.
        rig.onMain([&] { ok = search.start(p); });
        return ok;
    }
    // Waits until the search is over and every overview line is merged.
    bool waitDone(int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            bool done = false;
            rig.onMain([&] {
                // All five are needed: checking only the finished flag could return while hits,
                // search requests or overview tasks are still queued and before the last rows
                // exist.
                done = lists.searchFinished && !lists.searchRunning && lists.hitCount() == 0 &&
                       lists.requestCount() == 0 && lists.overviewsPending() == 0;
            });
            if (done) {
                rig.onMain([&] {
                    while (lists.resultCount() > 0) results.merge(lists, nowLocal());
                });
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // False after the deadline; callers assert on it, so a stuck search fails the test instead
        // of hanging.
        return false;
    }
    // Rows keyed by subject; a later row with the same subject replaces an earlier one. The
    // pointers belong to results and stay valid only while its rows are left unchanged.
    std::map<std::string, const XpatRow*> rowsBySubject() {
        std::map<std::string, const XpatRow*> out;
        rig.onMain([&] {
            for (const auto& r : results.rows()) out[r->Subject] = r.get();
        });
        return out;
    }
};

int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    // Counts lines that contain needle anywhere, so log lines with prefixes or extra text still
    // match.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// A loopback server entry for the scripted server; the port and connection count are given as
// text.
Tservers scripted(int port, int connections) {
    Tservers s;
    s.ServerName = "script";
    s.ServerAddress = "127.0.0.1";
    s.ServerPort = std::to_string(port);
    s.NumberOfConnections = std::to_string(connections);
    return s;
}

// Builds an eight-field tab-separated overview line: number, subject, poster, date, message id,
// empty references, byte count and a line count of 10. The date is in EDT, four hours behind UTC,
// so 10:00 there is 14:00 UTC.
std::string overviewLine(int n, const std::string& subject, std::int64_t bytes = 1000) {
    return std::to_string(n) + "\t" + subject + "\tposter <p@x>\tTue, 25 Sep 2007 10:00:00 EDT\t<id" +
           std::to_string(n) + "@x>\t\t" + std::to_string(bytes) + "\t10";
}

// A news server with one group "alt.test" (articles 1-9) whose XPAT reply and
// overview lines come from the test; it records every XOVER range asked for.
struct HostileServer {
    // Sent verbatim, one per line, as the XPAT reply body, so tests can feed malformed lines.
    std::vector<std::string> xpatLines;
    // One overview line per article number; numbers absent here are left out of XOVER replies.
    std::map<int, std::string> overview;
    std::vector<std::string> listLines;
    // Guards the three command records below, which the script appends to while tests read them.
    std::mutex mutex;
    std::vector<std::string> xoverRanges;
    std::vector<std::string> xpatCommands;
    std::vector<std::string> listCommands;
    // BODY replies: a short text body naming the id asked for, after this delay.
    int bodyDelayMs = 0;
    // Status, count, low, high and name; tests change it to move the group's article range.
    std::string groupReply = "211 9 1 9 alt.test";

    ScriptServer::Script script() {
        return [this](ScriptConn& c) {
            // The greeting goes first; after it, each command line gets exactly one reply.
            c.send("200 scripted\r\n");
            std::string line;
            while (c.readLine(line)) {
                const auto words = split(line, ' ');
                const std::string verb = toUpper(words[0]);
                if (verb == "GROUP") {
                    // Only alt.test exists; any other name, or a GROUP without one, gets 411.
                    c.send(words.size() > 1 && words[1] == "alt.test" ? groupReply + "\r\n" : "411 no such group\r\n");
                } else if (verb == "XPAT") {
                    {
                        std::lock_guard lock(mutex);
                        xpatCommands.push_back(line);
                    }
                    std::string out = "221 matches follow\r\n";
                    for (const auto& l : xpatLines) out += l + "\r\n";
                    c.send(out + ".\r\n");
                } else if (verb == "XOVER") {
                    // An XOVER without an argument records an empty range.
                    const std::string range = words.size() > 1 ? words[1] : "";
                    {
                        std::lock_guard lock(mutex);
                        xoverRanges.push_back(range);
                    }
                    // Parses "a-b" or a lone "a". For example, "4-9" gives a=4 and b=9, and "5"
                    // gives a=b=5.
                    int a = 0, b = 0;
                    const auto dash = range.find('-');
                    parseInt(range.substr(0, dash), a);
                    b = a;
                    if (dash != std::string::npos) parseInt(range.substr(dash + 1), b);
                    std::string out = "224 overview follows\r\n";
                    for (int n = a; n <= b; ++n)
                        if (overview.count(n)) out += overview[n] + "\r\n";
                    c.send(out + ".\r\n");
                } else if (verb == "BODY" && words.size() > 1) {
                    // Holds back each article reply, so a download keeps requests outstanding for
                    // a while.
                    std::this_thread::sleep_for(std::chrono::milliseconds(bodyDelayMs));
                    // Any message id gets a short body, so every article of a download succeeds.
                    c.send("222 0 " + words[1] + " body\r\nsome text\r\n.\r\n");
                } else if (verb == "LIST") {
                    {
                        std::lock_guard lock(mutex);
                        listCommands.push_back(line);
                    }
                    std::string out = "215 list follows\r\n";
                    for (const auto& l : listLines) out += l + "\r\n";
                    c.send(out + ".\r\n");
                } else {
                    // Unknown verbs get 500, and so does BODY without an id.
                    c.send("500 what?\r\n");
                }
            }
        };
    }
    // How often article n was asked for with XOVER, over all ranges.
    int xoverCount(int n) {
        std::lock_guard lock(mutex);
        int count = 0;
        for (const auto& range : xoverRanges) {
            const auto dash = range.find('-');
            const int a = std::stoi(range.substr(0, dash));
            const int b = dash == std::string::npos ? a : std::stoi(range.substr(dash + 1));
            count += a <= n && n <= b;
        }
        return count;
    }
};

TEST(XpatEngine, HostileXpatAndOverviewLines) {
    HostileServer hs;
    // Ten reply lines, several of them malformed: one with no number, an empty one, a non-numeric
    // one and a lone number. Articles 3 and 6 are never named.
    hs.xpatLines = {"1 post (1/2)", "nonumber", "", "2 post (2/2)", "abc def", "4", "5 x", "7 y", "8 z", "9 w"};
    hs.overview[1] = overviewLine(1, "post (1/2)", 100);
    hs.overview[2] = overviewLine(2, "post (2/2)", 200);
    // Only three fields, too few for an overview line.
    hs.overview[4] = "4\tonly\tthree fields";
    hs.overview[5] = overviewLine(5, std::string(70'000, 'L'));  // longer than a line may be
    hs.overview[7] = "7\tshort\tp\tgarbage date\t<id7@x>\t\t\t";  // empty byte count
    hs.overview[8] = overviewLine(8, "eight");
    hs.overview[9] = overviewLine(9, "nine (1/3)");
    ScriptServer srv(hs.script());
    SearchRig s;
    // Two connections, so hits can be spread over more than one worker.
    s.connect(scripted(srv.port(), 2));
    ASSERT_TRUE(s.start({.group = "alt.test", .text = "post"}));
    ASSERT_TRUE(s.waitDone(30));
    const auto rows = s.rowsBySubject();
    ASSERT_EQ(rows.count("post"), 1u);
    // "post (1/2)" and "post (2/2)" fold into one row named "post", with both parts present and
    // sizes 100 + 200 = 300.
    EXPECT_EQ(rows.at("post")->PartsText, "2/2");
    EXPECT_EQ(rows.at("post")->TotalSize, 300);
    EXPECT_EQ(localDateTimeToUnix(rows.at("post")->PostDate), 1190728800);  // 14:00 UTC
    EXPECT_EQ(rows.count("nine"), 1u);
    // Only part 1 of 3 was found.
    EXPECT_TRUE(rows.at("nine")->Incomplete);
    EXPECT_EQ(rows.count("eight"), 1u);
    EXPECT_EQ(rows.count("short"), 0u);
    // Three rows, from articles 1 and 2, from 8 and from 9; articles 4, 5 and 7 give none.
    EXPECT_EQ(rows.size(), 3u);
    // Each hit is fetched once; the over-long line (5) is not fetched again and again.
    for (int n : {1, 2, 4, 5, 7, 8, 9}) EXPECT_EQ(hs.xoverCount(n), 1) << n;
    // Articles 3 and 6 lie between hits, but no range asked for them.
    for (int n : {3, 6}) EXPECT_EQ(hs.xoverCount(n), 0) << n;
    ASSERT_FALSE(hs.xpatCommands.empty());
    // The range comes from the GROUP reply's low and high. Each letter becomes a bracket of both
    // cases and the whole is wrapped in stars, so "post" matches anywhere in the subject whatever
    // its case.
    EXPECT_EQ(hs.xpatCommands[0], "XPAT subject 1-9 *[Pp][Oo][Ss][Tt]*");
    const auto log = s.rig.logLines();
    // All ten reply lines count, the malformed ones included.
    EXPECT_GE(countLines(log, "XPAT finished - 10 msgs"), 1);
    EXPECT_GE(countLines(log, "Group alt.test selected - Low 1 - High 9 - Count 9"), 1);
    // Article 5's over-long line shows up in the log as an XOVER exception.
    EXPECT_GE(countLines(log, "XOVER exception"), 1);
}

// "Last" and "From" at and past the ends of the group's article numbers.
TEST(XpatEngine, LastAndFromRangesAtAndPastTheGroupsEnds) {
    // The group reply below gives 990-1000, which is 11 articles. "Last n" asks for the top n, so
    // last 2 gives 999-1000. Any n past 11, even one too large for a 32-bit int, clamps to the low
    // end 990. "From" alone runs to the high end, and neither gives the whole group.
    struct Case {
        const char* last;
        const char* from;
        const char* range;
    } cases[] = {
        {"1", "", "1000-1000"},          {"2", "", "999-1000"},
        {"11", "", "990-1000"},          {"12", "", "990-1000"},  // one more than the group holds
        {"5000", "", "990-1000"},        {"99999999999", "", "990-1000"},
        {"", "990", "990-1000"},         {"", "1000", "1000-1000"},
        {"", "", "990-1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("last ") + c.last + " from " + c.from);
        // A fresh server and rig for each case, so the recorded commands belong to this case
        // alone.
        HostileServer hs;
        hs.groupReply = "211 11 990 1000 alt.test";
        ScriptServer srv(hs.script());
        SearchRig s;
        s.connect(scripted(srv.port(), 1));
        ASSERT_TRUE(s.start({.group = "alt.test", .text = "post", .last = c.last, .from = c.from}));
        ASSERT_TRUE(s.waitDone(20));
        // The script may still be running, so the record is read under its lock.
        std::lock_guard lock(hs.mutex);
        // One XPAT per search, whatever the range.
        ASSERT_EQ(hs.xpatCommands.size(), 1u);
        EXPECT_EQ(hs.xpatCommands[0], std::string("XPAT subject ") + c.range + " *[Pp][Oo][Ss][Tt]*");
    }
}

TEST(XpatEngine, UnknownGroupEndsTheSearch) {
    HostileServer hs;
    ScriptServer srv(hs.script());
    SearchRig s;
    s.connect(scripted(srv.port(), 1));
    ASSERT_TRUE(s.start({.group = "alt.nothere", .text = "x"}));
    // A 411 still ends the search, so waitDone sees it finish with no rows.
    ASSERT_TRUE(s.waitDone(20));
    EXPECT_TRUE(s.rowsBySubject().empty());
    EXPECT_GE(countLines(s.rig.logLines(), "XPAT 411 no such news group"), 1);
}

TEST(XpatEngine, GroupListOfHundredThousandGroups) {
    HostileServer hs;
    // The fields are name, high, low and flag. For group i, high minus low is i, and each group
    // whose i divides by 3 forbids posting.
    for (int i = 0; i < 100'000; ++i)
        hs.listLines.push_back("alt.group." + std::to_string(i) + " " + std::to_string(1000 + i) + " 1000 " + (i % 3 ? "y" : "n"));
    // A name with no other fields must still give a row.
    hs.listLines.push_back("broken.line");
    ScriptServer srv(hs.script());
    SearchRig s;
    s.connect(scripted(srv.port(), 1));
    // getGroups is called on the main thread; the result arrives through onGroupsFetched.
    s.rig.onMain([&] { s.search.getGroups(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.groupFills.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly one fill: the list is delivered once, not in pieces.
    ASSERT_EQ(s.groupFills.load(), 1);
    s.rig.onMain([&] {
        ASSERT_EQ(s.groups.rows().size(), 100'001u);
        // For group 5, 1005 - 1000 = 5, and 5 % 3 is 2, so its flag is "y".
        EXPECT_EQ(s.groups.rows()[5].MessageCount, "5");
        EXPECT_TRUE(s.groups.rows()[5].PostingAllowed);
        // 3 % 3 is 0, so group 3's flag is "n".
        EXPECT_FALSE(s.groups.rows()[3].PostingAllowed);
        EXPECT_EQ(s.groups.rows()[100'000].NewsgroupName, "broken.line");
        EXPECT_EQ(s.groups.rows()[100'000].MessageCount, "");
        EXPECT_EQ(s.groups.statusText(), "100001/100001");
        // After the fill, the raw lines no longer sit in the lists.
        EXPECT_TRUE(s.lists.groupLines.empty());
    });
    const auto log = s.rig.logLines();
    EXPECT_GE(countLines(log, "GetGroups finished - 100001 groups"), 1);
}

// An NZB of one file of n articles "<a.i@test>" in alt.test.
std::string nzbOfArticles(int n) {
    // Segments of 30 bytes with ids a.1@test to a.n@test. The scripted server answers BODY for any
    // id, so every segment downloads.
    std::string doc = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      " <file poster=\"p@x\" date=\"1190728800\" subject=\"text.txt (1/" +
                      std::to_string(n) + ")\">\n  <groups><group>alt.test</group></groups>\n  <segments>\n";
    for (int i = 1; i <= n; ++i)
        doc += "   <segment bytes=\"30\" number=\"" + std::to_string(i) + "\">a." + std::to_string(i) + "@test</segment>\n";
    return doc + "  </segments>\n </file>\n</nzb>\n";
}

// A search asked for while articles stream with requests ahead is taken by the
// worker's top-up and held behind them; a pause then hands it back, and it runs
// once the pause ends.
struct HeldSearchCase {
    const char* name;
    bool xpat;  // else the group list
};

// Parameterised over the two kinds of search task.
class HeldSearchTask : public ::testing::TestWithParam<HeldSearchCase> {};

TEST_P(HeldSearchTask, ComesBackOnPauseAndRunsAfterIt) {
    HostileServer hs;
    // 100 ms per article and 60 articles keep the single connection busy with the download for
    // several seconds.
    hs.bodyDelayMs = 100;
    hs.xpatLines = {"1 post (1/1)"};
    hs.overview[1] = overviewLine(1, "post (1/1)");
    hs.listLines = {"alt.test 9 1 y"};
    ScriptServer srv(hs.script());
    SearchRig s;
    s.rig.onMain([&] {
        ImportRequest req;
        req.name = "text";
        req.path = "text.nzb";
        req.downloadFolder = s.rig.downloads.string() + "/";
        ParsedNzb parsed = NzbReader::parse(nzbOfArticles(60));
        // The collection is queued before connect, so the one connection starts on the download.
        ASSERT_NE(NzbCollectionBuilder(s.rig.queue, s.rig.options).build(req, parsed).collection, nullptr);
    });
    s.connect(scripted(srv.port(), 1));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Three finished articles show the worker is streaming, with requests ahead, before the search
    // is asked for.
    while (countLines(s.rig.logLines(), "Article finished") < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(countLines(s.rig.logLines(), "Article finished"), 3);

    if (GetParam().xpat) ASSERT_TRUE(s.start({.group = "alt.test", .text = "post"}));
    else s.rig.onMain([&] { s.search.getGroups(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few top-ups: the task is held
    s.rig.onMain([&] { s.rig.controls.setPause(true); });
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the requests ahead are read, then the pause holds
    {
        std::lock_guard lock(hs.mutex);
        // Nothing reached the server: the search stayed held behind the article requests until the
        // pause.
        ASSERT_TRUE(hs.xpatCommands.empty() && hs.listCommands.empty()) << "the search ran before the pause";
    }
    // The held task is back in the request list once, neither lost nor doubled.
    EXPECT_EQ(s.lists.requestCount(), 1u);

    s.rig.onMain([&] { s.rig.controls.setPause(false); });
    if (GetParam().xpat) {
        // After unpausing, the same task runs and its hit is merged.
        ASSERT_TRUE(s.waitDone(20));
        EXPECT_EQ(s.rowsBySubject().count("post"), 1u);
    } else {
        end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s.groupFills.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(s.groupFills.load(), 1);
    }
}

// Test names come from the case names, Xpat and GetGroups.
INSTANTIATE_TEST_SUITE_P(Kinds, HeldSearchTask,
                         ::testing::Values(HeldSearchCase{"Xpat", true}, HeldSearchCase{"GetGroups", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- INN2 ----

struct Posting {
    std::string group;
    std::string name;
    std::string from;
    // The part count; a counter "(i/n)" goes into the subject only when it is above one.
    int parts;
    // Part numbers left unposted.
    std::vector<int> missing;
};

std::string rfc822(std::time_t t, int zoneMinutes) {
    // Shifts the instant by the zone offset so gmtime gives the wall clock in that zone, then
    // appends the offset. For example, -240 gives " -0400" and a clock four hours behind UTC, and
    // the text still names the same instant t.
    std::time_t shifted = t + zoneMinutes * 60;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S", &tm);
    char zone[8];
    // zone holds " +hhmm" plus the terminator, which is 7 bytes in 8.
    std::snprintf(zone, sizeof zone, " %c%02d%02d", zoneMinutes < 0 ? '-' : '+', std::abs(zoneMinutes) / 60, std::abs(zoneMinutes) % 60);
    return buf + std::string(zone);
}

struct InnSearch : ::testing::Test {
    // These statics hold one INN server and one posting set, built once and shared by every test
    // of the suite.
    static inline TempDir* dir = nullptr;
    static inline InnSandbox* inn = nullptr;
    static inline std::time_t posted = 0;
    static inline std::vector<Posting> postings;

    static void SetUpTestSuite() {
        // Without the tool, inn stays null and SetUp fails each test with its message.
        if (InnSandbox::tool().empty() || !fs::exists(InnSandbox::tool())) return;
        dir = new TempDir;
        inn = new InnSandbox;
        if (!inn->start(dir->path() / "inn", {"--group", "alt.binaries.test,alt.binaries.two"})) return;
        // Posted an hour back; tests compare post dates with this value.
        posted = std::time(nullptr) - 3600;
        for (int i = 0; i < 12; ++i) {
            Posting p{"alt.binaries.test", "movie" + std::to_string(i) + ".rar", "alice <alice@example.com>", 20, {}};
            // Movies 1, 5 and 9 lack parts 3 and 17, so they have 18 of 20.
            if (i % 4 == 1) p.missing = {3, 17};
            postings.push_back(p);
        }
        for (int i = 0; i < 8; ++i)
            postings.push_back({"alt.binaries.two", "music" + std::to_string(i) + ".mp3", "bob <bob@example.com>", 10, {}});
        // The only posting by bob in alt.binaries.test; bob's music goes to the other group.
        postings.push_back({"alt.binaries.test", "bob in test.nfo", "bob <bob@example.com>", 1, {}});
        std::vector<fs::path> files;
        int k = 0;
        // Parts go out interleaved so a posting's article numbers are not all consecutive.
        for (int part = 1; part <= 20; ++part)
            for (const Posting& p : postings) {
                // Skips parts past a posting's count, and its missing parts.
                if (part > p.parts || std::count(p.missing.begin(), p.missing.end(), part)) continue;
                // k is incremented here, so the date below sees the new value: odd k gets -0400
                // and even k gets +0200.
                const fs::path f = dir->path() / ("a" + std::to_string(k++) + ".txt");
                const std::string counter = p.parts > 1 ? " (" + std::to_string(part) + "/" + std::to_string(p.parts) + ")" : "";
                writeFile(f, "From: " + p.from + "\nNewsgroups: " + p.group + "\nSubject: \"" + p.name + "\" yEnc" + counter +
                                 "\nDate: " + rfc822(posted, k % 2 ? -240 : 120) + "\n\n" + std::string(100 + part, 'x') + "\n");
                files.push_back(f);
            }
        // Any refused article zeroes posted, which fails SetUp.
        const auto ids = inn->postAll(files);
        if (ids.size() != files.size()) posted = 0;
    }
    static void TearDownTestSuite() {
        delete inn;
        delete dir;
        inn = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(inn && inn->port() != 0 && posted != 0) << "the INN2 server with the test postings is not ready "
                                                              "(inn-sandbox missing, not started, or articles refused)";
    }
    // Three connections by default, so the overview work is spread.
    Tservers server(int connections = 3) {
        Tservers t;
        t.ServerName = "inn";
        t.ServerAddress = "127.0.0.1";
        t.ServerPort = std::to_string(inn->port());
        t.NumberOfConnections = std::to_string(connections);
        return t;
    }
};

TEST_F(InnSearch, SubjectSearchGroupsPartsWithCountsSizesAndAges) {
    SearchRig s;
    s.connect(server());
    // Uppercase text still finds the lowercase subjects, since the pattern is case-insensitive.
    ASSERT_TRUE(s.start({.group = "alt.binaries.test", .text = "MOVIE"}));
    ASSERT_TRUE(s.waitDone(60));
    const auto rows = s.rowsBySubject();
    ASSERT_EQ(rows.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const std::string subject = "\"movie" + std::to_string(i) + ".rar\" yEnc";
        ASSERT_EQ(rows.count(subject), 1u) << subject;
        const XpatRow& r = *rows.at(subject);
        const bool gaps = i % 4 == 1;
        EXPECT_EQ(r.PartsText, gaps ? "18/20" : "20/20") << subject;
        EXPECT_EQ(r.Incomplete, gaps) << subject;
        // Parts are keyed by zero-based index, so index 2 is part 3, which is absent exactly from
        // the gapped movies.
        EXPECT_EQ(r.Parts.count(2) == 0, gaps);
        EXPECT_EQ(r.Group, "alt.binaries.test");
        EXPECT_EQ(r.Poster, "alice <alice@example.com>");
        // 18 or 20 parts, each with a body of over 100 bytes before headers.
        EXPECT_GT(r.TotalSize, 18 * 100);
        // Dates come in -0400 and +0200 but name the same instant, so all of them land near
        // posted.
        EXPECT_NEAR(static_cast<double>(localDateTimeToUnix(r.PostDate)), static_cast<double>(posted), 2.0);
        EXPECT_EQ(r.AgeText, FormatAge(r.PostDate, nowLocal()));
    }
    // The hits of one posting are spread: overview tasks covered the gaps as single ranges.
    const auto log = s.rig.logLines();
    // 12 movies × 20 parts, minus 3 × 2 missing, gives 234 hits.
    EXPECT_GE(countLines(log, "XPAT finished - 234 msgs"), 1);
}

TEST_F(InnSearch, PosterSearchAndLastAndFrom) {
    {
        SearchRig s;
        s.connect(server());
        // byPoster matches the poster field, and only the nfo has bob in alt.binaries.test.
        ASSERT_TRUE(s.start({.group = "alt.binaries.test", .text = "bob", .byPoster = true}));
        ASSERT_TRUE(s.waitDone(60));
        const auto rows = s.rowsBySubject();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.begin()->first, "\"bob in test.nfo\" yEnc");
        // A single-part posting is shown as 1/1.
        EXPECT_EQ(rows.begin()->second->PartsText, "1/1");
    }
    {
        // The last 13 articles of alt.binaries.test: part 20 of the twelve movies and part 19 of the last one.
        SearchRig s;
        s.connect(server());
        ASSERT_TRUE(s.start({.group = "alt.binaries.test", .text = "movie", .last = "13"}));
        ASSERT_TRUE(s.waitDone(60));
        const auto rows = s.rowsBySubject();
        ASSERT_EQ(rows.size(), 12u);
        int present = 0;
        for (const auto& [subject, r] : rows) present += r->PresentCount;
        // The parts present over all rows add up to the 13 articles of the range.
        EXPECT_EQ(present, 13);
    }
    {
        std::int64_t high = 0;
        SearchRig s;
        s.connect(server());
        // The test expects the number passed to be one past the group's last article, so high is
        // that minus one: 8 × 10 = 80 articles.
        s.lists.onFromNumber = [&](std::int64_t n) { high = n - 1; };
        ASSERT_TRUE(s.start({.group = "alt.binaries.two", .text = "music", .from = "1"}));
        ASSERT_TRUE(s.waitDone(60));
        EXPECT_EQ(high, 80);
        const auto rows = s.rowsBySubject();
        ASSERT_EQ(rows.size(), 8u);
        for (const auto& [subject, r] : rows) EXPECT_EQ(r->PartsText, "10/10") << subject;
    }
}

TEST_F(InnSearch, GroupListWithCountsAndPostingFlags) {
    SearchRig s;
    // One connection is enough for a single LIST.
    s.connect(server(1));
    s.rig.onMain([&] { s.search.getGroups(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.groupFills.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(s.groupFills.load(), 1);
    s.rig.onMain([&] {
        std::map<std::string, GroupRow> byName;
        for (const auto& r : s.groups.rows()) byName[r.NewsgroupName] = r;
        ASSERT_EQ(byName.count("alt.binaries.two"), 1u);
        EXPECT_EQ(byName["alt.binaries.two"].MessageCount, "79");  // high 80 - low 1
        EXPECT_TRUE(byName["alt.binaries.two"].PostingAllowed);
        EXPECT_EQ(byName.count("alt.binaries.test"), 1u);
    });
}

// A search while a download runs: both go through the same workers.
TEST(InnSearchWhileDownloading, SearchAndDownloadShareTheWorkers) {
    // Fails rather than skips when the sandbox tool is missing.
    if (InnSandbox::tool().empty() || !fs::exists(InnSandbox::tool())) GTEST_FAIL() << "inn-sandbox not available";
    SearchRig s;
    InnSandbox inn;
    ASSERT_TRUE(inn.start(s.rig.tmp / "inn"));
    s.rig.addSourceFile("big.bin", 1'500'000, 3);
    // 1,500,000 bytes in 100,000-byte parts gives 15 articles; an empty NZB text means posting
    // failed.
    const std::string nzb = inn.postYenc(s.rig.source / "big.bin", 100'000);
    ASSERT_FALSE(nzb.empty());
    s.rig.onMain([&] {
        ParsedNzb parsed = NzbReader::parse(nzb);
        ImportRequest req;
        req.name = "big";
        req.path = "big.nzb";
        req.downloadFolder = s.rig.downloads.string() + "/";
        ASSERT_NE(NzbCollectionBuilder(s.rig.queue, s.rig.options).build(req, parsed).collection, nullptr);
    });
    Tservers t;
    t.ServerName = "inn";
    t.ServerAddress = "127.0.0.1";
    t.ServerPort = std::to_string(inn.port());
    // Two connections, shared by the download and the search.
    t.NumberOfConnections = "2";
    s.connect(t);
    ASSERT_TRUE(s.start({.group = "alt.binaries.test", .text = "big.bin"}));
    // Both the decode and the search must finish, through the same workers.
    ASSERT_TRUE(s.rig.waitDecoded(1, 120));
    ASSERT_TRUE(s.waitDone(60));
    // The downloaded file must match its source even though the search ran alongside.
    EXPECT_TRUE(s.rig.sameAsSource("big.bin"));
    const auto rows = s.rowsBySubject();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->second->PartsText, "15/15");
    const auto log = s.rig.logLines();
    EXPECT_GE(countLines(log, "XPAT finished - 15 msgs"), 1);
    // All 15 articles were downloaded as well as found.
    EXPECT_GE(countLines(log, "Article finished"), 15);
}

}  // namespace
