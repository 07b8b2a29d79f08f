// `vexlo --search xpat` and `--search groups` against INN2: rows as JSON, rows
// added to the queue or an NZB file, the group list file, and the errors.
#include <gtest/gtest.h>

#include "queue/QueueText.h"
#include "support/InnSandbox.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;

namespace vexlo::test {
namespace {

struct HeadlessXpat : ::testing::Test {
    // The flood test expects exactly this many rows when no low memory limit is set.
    static constexpr int kFloodPosts = 700;
    // Suite-wide: one INN server and one temporary folder serve every test; they are made in
    // SetUpTestSuite and deleted in TearDownTestSuite.
    static inline TempDir* dir = nullptr;
    static inline InnSandbox* inn = nullptr;
    static inline std::string notReady = "not started";  // why the server is not ready; empty once it is

    static void SetUpTestSuite() {
        // Without the tool no folder or server is made, and each SetUp then fails on notReady
        // before touching the null pointers.
        if (InnSandbox::tool().empty() || !fs::exists(InnSandbox::tool())) {
            notReady = "inn-sandbox not found (VEXLO_SHARED_DIR/tools/inn-sandbox)";
            return;
        }
        dir = new TempDir;
        inn = new InnSandbox;
        // The login joe:secret matches the server settings each SetUp writes.
        if (!inn->start(dir->path() / "inn",
                        {"--auth", "joe:secret", "--group", "alt.binaries.test,alt.misc,alt.binaries.flood"})) {
            notReady = "inn-sandbox did not start";
            return;
        }
        std::vector<fs::path> files;
        // Articles are dated two hours back; the age check compares with nowLocal() - 2.0 / 24,
        // which is two hours as a fraction of a day.
        const std::time_t now = std::time(nullptr) - 7200;
        char date[64];
        std::tm tm{};
        gmtime_r(&now, &tm);
        // Written in UTC to match the GMT zone the format names.
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        int k = 0;
        auto article = [&](const std::string& group, const std::string& subject, const std::string& from) {
            // k gives each article its own file, a0, a1 and so on.
            const fs::path f = dir->path() / ("a" + std::to_string(k++));
            writeFile(f, "From: " + from + "\nNewsgroups: " + group + "\nSubject: " + subject + "\nDate: " + date +
                             "\n\n" + std::string(200, 'y') + "\n");
            files.push_back(f);
        };
        for (int p = 1; p <= 5; ++p)
            if (p != 4) article("alt.binaries.test", "holiday.avi (" + std::to_string(p) + "/5)", "ann <ann@example.com>");
        for (int p = 1; p <= 3; ++p) article("alt.binaries.test", "Holiday.nfo (" + std::to_string(p) + "/3)", "ann <ann@example.com>");
        // Matches no holiday search; only the From search for carl finds it.
        article("alt.binaries.test", "other thing", "carl <carl@example.com>");
        // Matches holiday but sits in another group, so a search of alt.binaries.test must not
        // return it.
        article("alt.misc", "holiday in misc", "dora <dora@example.com>");
        // Posts whose long subjects take more than a megabyte of results.
        for (int i = 0; i < kFloodPosts; ++i)
            article("alt.binaries.flood", "flood " + std::to_string(i) + " " + std::string(880, 'f') + " (1/2)",
                    "eve <eve@example.com>");
        const std::size_t posted = inn->postAll(files).size();
        // The server counts as ready only when INN accepted every article; otherwise the message
        // gives the count.
        notReady = posted == files.size() ? "" : "INN took " + std::to_string(posted) + " of " + std::to_string(files.size()) + " articles";
    }
    static void TearDownTestSuite() {
        delete inn;
        delete dir;
        inn = nullptr;
        dir = nullptr;
    }
    fs::path data;
    void SetUp() override {
        ASSERT_EQ(notReady, "") << "the INN2 server these tests need is not ready";
        // The counter gives each test its own data folder, so a queue written by one test is not
        // seen by the next, though the INN server is shared.
        static int n = 0;
        data = dir->path() / ("data" + std::to_string(n++));
        Settings s = serverSettings(inn->port(), 2);
        // Logs in with the account the server was started with.
        s["Server"]["ReqAuth"] = "1";
        s["Server"]["Username"] = "joe";
        s["Server"]["Password"] = "secret";
        // Overrides the connect-on-start value of serverSettings.
        s["Startup"]["Connect"] = "0";
        s["Basic"]["DownloadDir"] = (dir->path() / "dl").string();
        writeSettings(data, s);
    }
    // Each run's output alone (runVexlo appends to what out holds).
    int vexlo(const std::vector<std::string>& args, std::string* out) {
        out->clear();
        return runVexlo(data, args, out);
    }
    // Standard output and standard error of one run together.
    int vexloWithErrors(const std::vector<std::string>& args, std::string* out) {
        // Same command as runVexlo, but standard error joins the output instead of being thrown
        // away, so stop messages can be checked.
        std::string cmd = shellQuote(vexloProgram().string()) + " --data-dir " + shellQuote(data.string());
        for (const auto& a : args) cmd += " " + shellQuote(a);
        out->clear();
        return runCommand(cmd + " 2>&1", out);
    }
};

TEST_F(HeadlessXpat, SubjectSearchPrintsRowsWithPartsAndIds) {
    std::string out;
    // The upper-case HOLIDAY still finds the lower-case avi subject.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "HOLIDAY"}, &out), 0) << out;
    // Sorted by subject without regard to case.
    const auto avi = out.find("\"subject\":\"holiday.avi\"");
    const auto nfo = out.find("\"subject\":\"Holiday.nfo\"");
    ASSERT_NE(avi, std::string::npos) << out;
    ASSERT_NE(nfo, std::string::npos) << out;
    EXPECT_LT(avi, nfo);
    EXPECT_NE(out.find("\"parts\":\"4/5\"", avi), std::string::npos);
    EXPECT_NE(out.find("\"status\":\"Incomplete\""), std::string::npos);
    EXPECT_NE(out.find("\"parts\":\"3/3\"", nfo), std::string::npos);
    EXPECT_NE(out.find("\"group\":\"alt.binaries.test\""), std::string::npos);
    // The age text is built with the program's own formatter for a post two hours old.
    EXPECT_NE(out.find("\"age\":\"" + FormatAge(nowLocal() - 2.0 / 24, nowLocal()) + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"segments\":[{\"number\":1,\"bytes\":"), std::string::npos);
    EXPECT_EQ(out.find("other thing"), std::string::npos);
    EXPECT_EQ(out.find("in misc"), std::string::npos);

    // --header from matches the text against the From line instead of the subject.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "--header", "from", "carl"}, &out), 0);
    EXPECT_NE(out.find("\"subject\":\"other thing\""), std::string::npos) << out;
    EXPECT_EQ(out.find("holiday"), std::string::npos) << out;

    // The last two articles: parts 2 and 3 of the nfo would be before "other thing".
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "--last", "2", "holiday"}, &out), 0);
    // The last two articles are nfo part 3 and other thing, so one of the three nfo parts is found
    // and none of the avi.
    EXPECT_NE(out.find("\"parts\":\"1/3\""), std::string::npos) << out;
    EXPECT_EQ(out.find("holiday.avi"), std::string::npos) << out;
    // Articles from number 3 on hold avi parts 3 and 5, hence 2/5.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "--from", "3", "holiday.avi"}, &out), 0);
    EXPECT_NE(out.find("\"parts\":\"2/5\""), std::string::npos) << out;
}

TEST_F(HeadlessXpat, AddQueuesRowsAndNzbWritesThem) {
    std::string out;
    // Row 1 is holiday.avi, first in the case-blind sort, and --paused queues it paused.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "--add", "1", "--paused", "holiday"}, &out), 0) << out;
    ASSERT_EQ(vexlo({"--dump-queue"}, &out), 0);
    EXPECT_NE(out.find("holiday.avi"), std::string::npos) << out;
    EXPECT_EQ(out.find("Holiday.nfo"), std::string::npos) << out;

    // The second search sees the queued posting.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "holiday.avi"}, &out), 0);
    EXPECT_NE(out.find("\"queued\":true"), std::string::npos) << out;

    const fs::path nzb = data / "pick.nzb";
    // Row 2 is the nfo, and the NZB names its file by the subject of its first part.
    ASSERT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "--nzb", nzb.string(), "--add", "2", "holiday"}, &out), 0);
    const std::string doc = readFile(nzb);
    EXPECT_NE(doc.find("subject=\"Holiday.nfo (1/3)\""), std::string::npos) << doc;
    EXPECT_EQ(doc.find("holiday.avi"), std::string::npos);
}

TEST_F(HeadlessXpat, GroupListIsFetchedOnceAndFiltered) {
    std::string out;
    ASSERT_EQ(vexlo({"--search", "groups"}, &out), 0) << out;
    // Each group is printed with its count, posting flag and favourite flag, and the list is saved
    // to allgroups.vex.
    EXPECT_NE(out.find("{\"group\":\"alt.misc\",\"messages\":0,\"posting\":true,\"favourite\":false}"), std::string::npos) << out;
    EXPECT_NE(out.find("\"group\":\"alt.binaries.test\",\"messages\":7"), std::string::npos) << out;
    ASSERT_TRUE(fs::exists(data / "misc" / "allgroups.vex"));
    // The saved list needs no server.
    patchSettings(data, {{"Server", {{"ServerPort", "1"}}}});
    // Port 1 is patched in, where no server listens, so this listing comes from the saved file,
    // filtered to names holding binaries.
    ASSERT_EQ(vexlo({"--search", "groups", "binaries"}, &out), 0) << out;
    EXPECT_NE(out.find("alt.binaries.test"), std::string::npos);
    EXPECT_EQ(out.find("alt.misc"), std::string::npos);
}

TEST_F(HeadlessXpat, ResultsPastTheMemoryLimitOfTheSettingsStopTheSearch) {
    std::string out;
    // Under the default limit all rows come back, and no stop message appears in the merged
    // output.
    ASSERT_EQ(vexloWithErrors({"--search", "xpat", "--group", "alt.binaries.flood", "flood"}, &out), 0) << out.substr(0, 2000);
    const auto rows = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("\"subject\":\"flood "); at != std::string::npos; at = text.find("\"subject\":\"flood ", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(rows(out), std::size_t(kFloodPosts));
    EXPECT_EQ(out.find("XPAT search stopped"), std::string::npos);

    // XPATMemoryLimit is counted in megabytes, as the message below shows; at 1 the search stops
    // part way but still exits 0 with the rows it got.
    patchSettings(data, {{"Connection", {{"XPATMemoryLimit", "1"}}}});
    ASSERT_EQ(vexloWithErrors({"--search", "xpat", "--group", "alt.binaries.flood", "flood"}, &out), 0) << out.substr(0, 2000);
    EXPECT_NE(out.find("XPAT search stopped: its results would take more than 1 MB"), std::string::npos) << out.substr(0, 2000);
    // The rows gathered before the stop are still printed.
    EXPECT_GT(rows(out), 100u);
    EXPECT_LT(rows(out), std::size_t(kFloodPosts));
}

TEST_F(HeadlessXpat, ErrorsEndWithAMessageAndStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--search", "xpat", "holiday"}, 2},
        {{"--search", "xpat", "--group", "alt.binaries.test"}, 2},
        {{"--search", "xpat", "--group", "g", "--last", "x", "a"}, 2},
        {{"--search", "xpat", "--group", "g", "--last", "3", "--from", "4", "a"}, 2},
        {{"--search", "xpat", "--group", "g", "--header", "body", "a"}, 2},
        {{"--search", "xpat", "--group", "alt.nothere", "a"}, 1},
    };
    // Status 2 marks a fault of the command line: no group, no search text, a non-numeric --last,
    // --last together with --from, or an unsupported header. Status 1 marks a failure at the
    // server, here a group it lacks.
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(vexlo(c.args, &out), c.status) << c.args.back();
    }
    // A wrong password makes the login fail, giving status 1.
    patchSettings(data, {{"Server", {{"Password", "wrong"}}}});
    std::string out;
    EXPECT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "x"}, &out), 1);
    // writeSettings replaces the whole file and leaves no server address, so the search fails with
    // status 1.
    writeSettings(data, {{"Basic", {{"CheckForNewVersion", "0"}}}});
    EXPECT_EQ(vexlo({"--search", "xpat", "--group", "alt.binaries.test", "x"}, &out), 1);
}

}  // namespace
}  // namespace vexlo::test
