// TNntpCli with BODY requests sent ahead: replies kept for their own request,
// the order enforced, other commands refused while requests are ahead, and the
// same bytes as one request at a time from vexlo-nserv with latency.
#include <gtest/gtest.h>

#include <vector>

#include "ScriptServer.h"
#include "YencCheck.h"
#include "nntp/NntpClient.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

std::string bodyReply(const std::string& id, const std::string& text) {
    return "222 0 <" + id + "> body\r\n" + text + "\r\n..dotted\r\n.\r\n";
}

// Reads `count` BODY commands before it answers any, then sends every reply in one write
// (in the order asked, or reversed): a client that waited for each reply would hang.
ScriptServer::Script batchServer(std::size_t count, bool reversed) {
    return [count, reversed](ScriptConn& c) {
        c.send("200 hello\r\n");
        std::vector<std::string> ids;
        std::string line;
        while (ids.size() < count && c.readLine(line)) {
            if (line.rfind("BODY <", 0) != 0 || line.back() != '>') return;
            ids.push_back(line.substr(6, line.size() - 7));
        }
        std::string all;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string& id = reversed ? ids[ids.size() - 1 - i] : ids[i];
            all += bodyReply(id, "text of " + id);
        }
        c.send(all);
        while (c.readLine(line)) {
        }
    };
}

struct Client {
    TNntpCli cli;
    explicit Client(int port) {
        cli.SetHost("127.0.0.1");
        cli.SetPort(std::to_string(port));
    }
    std::uint16_t connect() {
        cli.Connect();
        return cli.WaitDone();
    }
    // BodyByID and WaitDone; the body, or "error N".
    std::string body(const std::string& id) {
        std::string b;
        cli.BodyByID(id, &b);
        const std::uint16_t err = cli.WaitDone();
        return err ? "error " + std::to_string(err) : b;
    }
};

}  // namespace

TEST(NntpPipeline, RepliesSentTogetherGoEachToItsOwnRequest) {
    ScriptServer srv(batchServer(3, false));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string first;
    cl.cli.BodyByID("a@x", &first);
    cl.cli.SendBodyAhead("b@x");
    cl.cli.SendBodyAhead("c@x");
    EXPECT_EQ(cl.cli.BodiesAhead(), 2u);
    ASSERT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(first, "text of a@x\r\n.dotted\r\n");
    EXPECT_EQ(cl.cli.State(), nntpReady);
    EXPECT_EQ(cl.body("b@x"), "text of b@x\r\n.dotted\r\n");
    EXPECT_EQ(cl.cli.ArticleID(), "b@x");
    EXPECT_EQ(cl.cli.BodiesAhead(), 1u);
    EXPECT_EQ(cl.body("c@x"), "text of c@x\r\n.dotted\r\n");
    EXPECT_EQ(cl.cli.LastResponse(), "222 0 <c@x> body");
    EXPECT_EQ(cl.cli.BodiesAhead(), 0u);
}

TEST(NntpPipeline, RepliesOutOfOrderShowInTheStatusLineId) {
    ScriptServer srv(batchServer(2, true));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string first;
    cl.cli.BodyByID("a@x", &first);
    cl.cli.SendBodyAhead("b@x");
    ASSERT_EQ(cl.cli.WaitDone(), 0);
    // The client cannot know; the caller compares the id (the worker drops the connection).
    EXPECT_EQ(cl.cli.ArticleID(), "b@x");
    EXPECT_EQ(cl.body("b@x"), "text of a@x\r\n.dotted\r\n");
    EXPECT_EQ(cl.cli.ArticleID(), "a@x");
}

TEST(NntpPipeline, OrderAndOtherCommandsAreGuarded) {
    ScriptServer srv(batchServer(3, false));
    Client cl(srv.port());
    EXPECT_THROW(cl.cli.SendBodyAhead("a@x"), NntpException) << "not connected";
    ASSERT_EQ(cl.connect(), 0);
    std::string first;
    cl.cli.BodyByID("a@x", &first);
    EXPECT_THROW(cl.cli.SendBodyAhead("bad\r\nQUIT"), NntpException);
    EXPECT_EQ(cl.cli.BodiesAhead(), 0u);
    cl.cli.SendBodyAhead("b@x");
    cl.cli.SendBodyAhead("c@x");
    ASSERT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_THROW(cl.cli.SelectGroup("alt.test"), NntpException);
    std::string out;
    EXPECT_THROW(cl.cli.BodyByID("c@x", &out), NntpException) << "b@x was sent first";
    EXPECT_EQ(cl.body("b@x"), "text of b@x\r\n.dotted\r\n");
    EXPECT_EQ(cl.body("c@x"), "text of c@x\r\n.dotted\r\n");
}

TEST(NntpPipeline, AClosedConnectionForgetsTheRequestsAhead) {
    // Answers the first BODY, then hangs up on the rest.
    ScriptServer srv([](ScriptConn& c) {
        c.send("200 hello\r\n");
        std::string line;
        if (!c.readLine(line)) return;
        c.readLine(line);
        c.send(bodyReply("a@x", "one"));
        c.close();
    });
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string first;
    cl.cli.BodyByID("a@x", &first);
    cl.cli.SendBodyAhead("b@x");
    ASSERT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(first, "one\r\n.dotted\r\n");
    EXPECT_EQ(cl.body("b@x"), "error " + std::to_string(NntpErrConnectionClosed));
    EXPECT_EQ(cl.cli.BodiesAhead(), 0u);
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
}

// vexlo-nserv with latency: eight requests in flight give the bytes of one at a time.
TEST(NntpPipeline, NservWithLatencyServesTheSameBodiesPipelined) {
    ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
    TempDir dir;
    std::string data(900000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 97) & 0xFF);
    std::filesystem::create_directory(dir / "post");
    writeFile(dir / "post" / "p.bin", data);
    NservProcess server;
    ASSERT_TRUE(server.start(dir.path(), dir / "post", dir / "post.nzb", {"--article-size", "100000", "--latency", "30"}));
    const std::string nzb = readFile(dir / "post.nzb");
    std::vector<std::string> ids;
    for (std::size_t p = nzb.find("<segment "); p != std::string::npos; p = nzb.find("<segment ", p + 1)) {
        const std::size_t b = nzb.find('>', p) + 1;
        ids.push_back(nzb.substr(b, nzb.find('<', b) - b));
    }
    ASSERT_GE(ids.size(), 9u);

    Client cl(server.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string joined;
    std::size_t next = 1;
    for (const std::string& id : ids) {
        std::string b;
        cl.cli.BodyByID(id, &b);
        for (; next < ids.size() && cl.cli.BodiesAhead() < 7; ++next) cl.cli.SendBodyAhead(ids[next]);
        ASSERT_EQ(cl.cli.WaitDone(), 0) << id << " " << cl.cli.LastResponse();
        EXPECT_EQ(cl.cli.ArticleID(), id);
        joined += decodeYencBody(b);
    }
    EXPECT_TRUE(joined == data) << "pipelined bodies differ from the file";
}
