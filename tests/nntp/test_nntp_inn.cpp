// TNntpCli against a throw-away INN2 server on a loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "YencCheck.h"
#include "nntp/NntpClient.h"
#include "support/InnSandbox.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Carries CRLF line ends as the client hands bodies back. The post goes out through toLf, and
// BodyAndArticleByMessageId expects the fetched body to equal this string, so the lines that start
// with a dot must come back with any dot-stuffing undone.
const std::string kBodyOne =
    "first line\r\n"
    ".a line that starts with a dot\r\n"
    "..two dots\r\n"
    ".\r\n"  // a line holding only a dot must not end the article
    "\r\n"
    "last line\r\n";

// One INN server and its two articles are shared by every test in the suite; the static members
// below hold them from SetUpTestSuite until TearDownTestSuite.
class InnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The static members outlive a single run of the suite, so a reason left from an earlier
        // run is cleared first.
        skip_.clear();
        // A missing prerequisite is recorded in skip_ instead of failing here; SetUp then fails
        // every test with that reason.
        if (sharedDir().empty()) {
            skip_ = "no shared folder (VEXLO_SHARED_DIR) with tools/inn-sandbox";
            return;
        }
        if (::geteuid() != 0) {
            skip_ = "inn-sandbox needs root";
            return;
        }
        dir_ = std::make_unique<TempDir>();
        inn_ = std::make_unique<InnSandbox>();
        // The server requires login as joe with password secret, which are the defaults of
        // connect, and carries only the group the tests read.
        if (const auto started = inn_->start(dir_->path() / "inn", {"--auth", "joe:secret", "--group", "alt.binaries.test"});
            !started) {
            skip_ = "inn-sandbox did not start: " + std::string(started.message());
            return;
        }
        // The article files are written with bare LF line ends, hence toLf on the body. SetUp
        // checks that two ids came back and that the first equals the Message-ID header given
        // here.
        ids_.push_back(post("From: Poster One <one@example.com>\nNewsgroups: alt.binaries.test\nSubject: Vexlo test one\n"
                            "Message-ID: <vexlo-one@test.invalid>\n\n" +
                            toLf(kBodyOne)));
        ids_.push_back(post("From: Other Sender <other@example.net>\nNewsgroups: alt.binaries.test\nSubject: Second post\n"
                            "Message-ID: <vexlo-two@test.invalid>\n\nsecond body\n"));
    }

    static void TearDownTestSuite() {
        inn_.reset();
        dir_.reset();
    }

    // Drops every carriage return, not only those before a line feed.
    static std::string toLf(std::string s) {
        std::string r;
        for (char c : s)
            if (c != '\r') r += c;
        return r;
    }

    static std::string post(const std::string& article) {
        // ids_.size() is read before this post's result is pushed, so the two posts land in files
        // article0 and article1.
        const auto file = dir_->path() / ("article" + std::to_string(ids_.size()));
        writeFile(file, article);
        return inn_->post(file);
    }

    void SetUp() override {
        if (!skip_.empty()) FAIL() << skip_;
        ASSERT_EQ(ids_.size(), 2u);
        ASSERT_EQ(ids_[0], "<vexlo-one@test.invalid>");
    }

    // Returns the first nonzero code from WaitDone, or 0. An empty user stops after the greeting
    // and leaves the session unauthenticated.
    std::uint16_t connect(TNntpCli& cli, const std::string& user = "joe", const std::string& pass = "secret") {
        cli.SetHost("127.0.0.1");
        cli.SetPort(std::to_string(inn_->port()));
        cli.SetUserName(user);
        cli.SetPassWord(pass);
        cli.Connect();
        if (std::uint16_t e = cli.WaitDone()) return e;
        if (user.empty()) return 0;
        cli.Authenticate();
        return cli.WaitDone();
    }

    static inline std::string skip_;
    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<InnSandbox> inn_;
    static inline std::vector<std::string> ids_;
};

}  // namespace

TEST_F(InnTest, GreetingAndLogin) {
    TNntpCli cli;
    ASSERT_EQ(connect(cli, ""), 0);
    // The greeting is 200 when posting is allowed and 201 when it is not, and PostingPermited must
    // agree with whichever arrived.
    EXPECT_TRUE(cli.StatusCode() == 200 || cli.StatusCode() == 201) << cli.LastResponse();
    EXPECT_EQ(cli.PostingPermited(), cli.StatusCode() == 200);
    EXPECT_NE(cli.LastResponse().find("INN"), std::string::npos);
    // Without login the server wants authentication.
    cli.SelectGroup("alt.binaries.test");
    // 480 is the server asking for authentication first.
    EXPECT_EQ(cli.WaitDone(), 480);

    TNntpCli good;
    EXPECT_EQ(connect(good), 0) << good.LastResponse();
    // 281 means the credentials were accepted.
    EXPECT_EQ(good.StatusCode(), 281);

    TNntpCli bad;
    // 481 rejects the password, and the client still reports authentication as its last request.
    EXPECT_EQ(connect(bad, "joe", "wrong"), 481);
    EXPECT_EQ(bad.Request(), nntpAuthenticate);
}

TEST_F(InnTest, GroupListAndOverview) {
    TNntpCli cli;
    ASSERT_EQ(connect(cli), 0);
    cli.SelectGroup("alt.binaries.test");
    ASSERT_EQ(cli.WaitDone(), 0);
    // The counts come from the 211 reply: two articles, numbered 1 through 2.
    EXPECT_EQ(cli.ArticleEstimated(), 2);
    EXPECT_EQ(cli.ArticleFirst(), 1);
    EXPECT_EQ(cli.ArticleLast(), 2);
    EXPECT_EQ(cli.GroupName(), "alt.binaries.test");

    cli.SelectGroup("alt.no.such.group");
    // 411 is the reply for a group the server does not carry.
    EXPECT_EQ(cli.WaitDone(), 411);

    std::string list;
    cli.ListGroups(&list);
    ASSERT_EQ(cli.WaitDone(), 0);
    EXPECT_TRUE(cli.WasTachka());
    EXPECT_EQ(cli.StatusCode(), 215);
    // In the active list the high mark 2 comes before the low mark 1, each padded to ten digits.
    EXPECT_NE(list.find("alt.binaries.test 0000000002 0000000001 "), std::string::npos) << list;

    std::string over;
    // Selected again after the failed select, so the range 1-2 below applies to this group.
    cli.SelectGroup("alt.binaries.test");
    ASSERT_EQ(cli.WaitDone(), 0);
    cli.XOver("1-2", &over);
    ASSERT_EQ(cli.WaitDone(), 0);
    std::istringstream in(over);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << over;
    // Overview fields are tab separated, number first and subject next: 1, a tab, the 14-character
    // subject and a tab make the 17 characters compared.
    EXPECT_EQ(lines[0].substr(0, 17), "1\tVexlo test one\t");
    EXPECT_NE(lines[1].find("<vexlo-two@test.invalid>"), std::string::npos);
}

TEST_F(InnTest, XpatOverSubjectAndFrom) {
    TNntpCli cli;
    ASSERT_EQ(connect(cli), 0);
    cli.SelectGroup("alt.binaries.test");
    ASSERT_EQ(cli.WaitDone(), 0);
    struct Case {
        std::string header, pattern, expect;
    } cases[] = {
        {"Subject", "*test one*", "1 Vexlo test one\r\n"},
        {"Subject", "*Second*", "2 Second post\r\n"},
        {"From", "*other@example.net*", "2 Other Sender <other@example.net>\r\n"},
        {"Subject", "*nothing matches*", ""},
    };
    for (const auto& c : cases) {
        std::string hits;
        // The range 1- runs to the end of the group. Each hit comes back as the article number, a
        // space and the header value on a CRLF line, and no match still answers 221 with an empty
        // result.
        cli.XPat(&hits, c.header, "1-", c.pattern);
        ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
        EXPECT_EQ(cli.StatusCode(), 221);
        EXPECT_EQ(hits, c.expect) << c.header << " " << c.pattern;
    }
}

TEST_F(InnTest, BodyAndArticleByMessageId) {
    TNntpCli cli;
    ASSERT_EQ(connect(cli), 0);
    std::string body;
    // The id is passed without angle brackets, and ArticleID reports it the same way.
    cli.BodyByID("vexlo-one@test.invalid", &body);
    ASSERT_EQ(cli.WaitDone(), 0);
    EXPECT_EQ(body, kBodyOne);
    EXPECT_TRUE(cli.WasTachka());
    EXPECT_EQ(cli.ArticleID(), "vexlo-one@test.invalid");
    EXPECT_EQ(cli.LastResponse().substr(0, 4), "222 ");

    std::string art;
    cli.ArticleByID("vexlo-two@test.invalid", &art);
    ASSERT_EQ(cli.WaitDone(), 0);
    EXPECT_NE(art.find("Subject: Second post\r\n"), std::string::npos);
    // The last 17 characters are the CRLF ending the headers, the blank line's CRLF, the
    // 11-character body and its CRLF.
    EXPECT_EQ(art.substr(art.size() - 17), "\r\n\r\nsecond body\r\n");

    std::string none;
    cli.BodyByID("missing@test.invalid", &none);
    // 430 means no such article. The output string stays empty and the client returns to nntpReady
    // for the next request.
    EXPECT_EQ(cli.WaitDone(), 430);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(cli.WasTachka());
    EXPECT_EQ(cli.State(), nntpReady);
}

TEST_F(InnTest, YencPostRoundTrip) {
    std::string data(200000, '\0');
    // 131 is odd, so every 256 consecutive bytes hold each value from 0 to 255, NUL, CR, LF and
    // dot included, which the yEnc round trip has to carry.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const auto file = dir_->path() / "payload.bin";
    writeFile(file, data);
    // With 70000-byte parts the 200000 bytes make three segments, as checked below.
    const std::string nzb = inn_->postYenc(file, 70000);
    ASSERT_FALSE(nzb.empty()) << "inn-sandbox post-yenc failed";
    std::vector<std::string> ids;
    // The text of each segment element, between its closing '>' and the next '<', is taken as a
    // message id.
    for (std::size_t p = nzb.find("<segment "); p != std::string::npos; p = nzb.find("<segment ", p + 1)) {
        const auto b = nzb.find('>', p) + 1;
        ids.push_back(nzb.substr(b, nzb.find('<', b) - b));
    }
    ASSERT_EQ(ids.size(), 3u) << nzb;
    TNntpCli cli;
    ASSERT_EQ(connect(cli), 0);
    std::string joined;
    for (const auto& id : ids) {
        std::string body;
        cli.BodyByID(id, &body);
        ASSERT_EQ(cli.WaitDone(), 0) << id;
        // Segments are decoded in NZB order and joined, which must give back the file byte for
        // byte.
        joined += decodeYencBody(body);
    }
    EXPECT_EQ(joined, data);
}

// INN answers BODY requests sent ahead in order: the same bodies as one at a time.
TEST_F(InnTest, PipelinedBodiesMatchSingleRequests) {
    TNntpCli cli;
    ASSERT_EQ(connect(cli), 0);
    std::vector<std::string> single;
    for (const std::string& id : ids_) {
        std::string b;
        // ids_ holds ids with angle brackets; substr(1, size - 2) strips them.
        cli.BodyByID(id.substr(1, id.size() - 2), &b);
        ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
        single.push_back(b);
    }
    std::vector<std::string> ahead(6);
    const std::string bare[] = {ids_[0].substr(1, ids_[0].size() - 2), ids_[1].substr(1, ids_[1].size() - 2)};
    cli.BodyByID(bare[0], &ahead[0]);
    // Five more BODY requests go out before any reply is read, alternating second, first, second
    // and so on; WaitDone returns once the first body is in.
    for (std::size_t i = 1; i < ahead.size(); ++i) cli.SendBodyAhead(bare[i % 2]);
    ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
    for (std::size_t i = 1; i < ahead.size(); ++i) {
        // Each later BodyByID must take the reply already requested for that id, and the bracketed
        // id in LastResponse shows the replies arrive in sending order.
        cli.BodyByID(bare[i % 2], &ahead[i]);
        ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
        EXPECT_NE(cli.LastResponse().find(ids_[i % 2]), std::string::npos) << cli.LastResponse();
    }
    // Entry i was asked for as bare[i % 2], so it must match that single fetch.
    for (std::size_t i = 0; i < ahead.size(); ++i) EXPECT_EQ(ahead[i], single[i % 2]) << i;
}
