// TNntpCli against scripted loopback servers: replies, data lines, errors and
// broken peers.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "ScriptServer.h"
#include "nntp/NntpClient.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::ScriptConn;
using vexlo::test::ScriptServer;

namespace {

// Commands the server saw, readable from the test thread.
struct Seen {
    // Guards lines, which a server connection thread appends to while the test thread reads.
    std::mutex m;
    std::vector<std::string> lines;
    void add(const std::string& l) {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(l);
    }
    // Returns a copy, so the caller compares it without holding the lock.
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> g(m);
        return lines;
    }
};

// Greets, then answers each command with the next canned reply.
ScriptServer::Script replies(std::vector<std::string> answers, Seen* seen = nullptr, std::string greeting = "200 hello\r\n") {
    // Each reply is sent only after a command line has been read, so replies never run ahead of
    // commands.
    return [answers, seen, greeting](ScriptConn& c) {
        c.send(greeting);
        std::string line;
        for (const auto& a : answers) {
            if (!c.readLine(line)) return;
            if (seen) seen->add(line);
            c.send(a);
        }
        // Once the replies run out, commands are still recorded but get no answer; the loop ends
        // when the client closes, which lets the server's destructor join.
        while (c.readLine(line))
            if (seen) seen->add(line);
    };
}

struct Client {
    TNntpCli cli;
    // Each completion as (request kind, error code), in the order they were reported.
    std::vector<std::pair<TNntpRequest, std::uint16_t>> done;
    explicit Client(int port, std::string host = "127.0.0.1") {
        cli.SetHost(std::move(host));
        cli.SetPort(std::to_string(port));
        // The handler captures this, so a Client must stay where it was constructed.
        cli.OnRequestDone = [this](TNntpCli&, TNntpRequest rq, std::uint16_t err) { done.emplace_back(rq, err); };
    }
    std::uint16_t connect() {
        // Connect only starts the operation; WaitDone runs it to its end and returns the error
        // code, 0 on success.
        cli.Connect();
        return cli.WaitDone();
    }
};

}  // namespace

// Any greeting code completes Connect with 0; the code goes to StatusCode and only 200 of the
// three allows posting.
TEST(NntpClient, GreetingCompletesConnectWithZeroWhateverTheCode) {
    struct Case {
        std::string greeting;
        int code;
        bool posting;
    } cases[] = {{"200 server ready\r\n", 200, true}, {"201 no posting\r\n", 201, false}, {"502 go away\r\n", 502, false}};
    for (const auto& c : cases) {
        ScriptServer srv(replies({}, nullptr, c.greeting));
        Client cl(srv.port());
        int connectedEvents = 0;
        cl.cli.OnSessionConnected = [&](TNntpCli&, std::uint16_t) { ++connectedEvents; };
        cl.cli.Connect();
        // No completion is delivered inside Connect; the state shows the lookup has only started.
        EXPECT_TRUE(cl.done.empty()) << "completion must come after the operation returned";
        EXPECT_EQ(cl.cli.State(), nntpDnsLookup);
        EXPECT_EQ(cl.cli.WaitDone(), 0) << c.greeting;
        ASSERT_EQ(cl.done.size(), 1u);
        EXPECT_EQ(cl.done[0].first, nntpConnect);
        EXPECT_EQ(cl.cli.StatusCode(), c.code);
        EXPECT_EQ(cl.cli.PostingPermited(), c.posting);
        EXPECT_EQ(cl.cli.State(), nntpReady);
        EXPECT_EQ(connectedEvents, 1);
        // LastResponse is the greeting line without its CR LF.
        EXPECT_EQ(cl.cli.LastResponse(), c.greeting.substr(0, c.greeting.size() - 2));
        // A second Connect on a ready session throws instead of reconnecting.
        EXPECT_THROW(cl.cli.Connect(), NntpException);
    }
}

TEST(NntpClient, ConnectsOverIpv6) {
    // ipv6 true binds the server on ::1.
    ScriptServer srv(replies({}), {}, {}, true);
    Client cl(srv.port(), "::1");
    EXPECT_EQ(cl.connect(), 0) << cl.cli.ErrorText();
    EXPECT_EQ(cl.cli.StatusCode(), 200);
}

TEST(NntpClient, ConnectFailuresGiveSocketAndLookupErrors) {
    const int port = vexlo::test::freeLoopbackPort();
    Client refused(port);
    // Nothing listens on the port, so connect fails with ECONNREFUSED, reported as
    // NntpSocketErrorBase plus that errno.
    EXPECT_EQ(refused.connect(), NntpSocketErrorBase + ECONNREFUSED);
    EXPECT_EQ(refused.cli.State(), nntpNotConnected);
    EXPECT_FALSE(refused.cli.ErrorText().empty());

    // The .invalid top-level domain never resolves, so the lookup fails and the port is never
    // used.
    Client unknown(119, "no-such-host.invalid");
    EXPECT_EQ(unknown.connect(), NntpErrHostNotFound);
    EXPECT_EQ(unknown.cli.State(), nntpNotConnected);
}

TEST(NntpClient, BodyIsDotUnstuffedIntoTheDestination) {
    Seen seen;
    // Each doubled leading dot loses one dot, "..\r\n" becomes ".", and the lone "." line ends the
    // body without being stored.
    ScriptServer srv(replies({"222 0 <abc@x> body follows\r\n"
                              "..leading dot\r\n"
                              "..\r\n"
                              "\r\n"
                              "plain line\r\n"
                              "bare\nlf inside\r\n"
                              ".\r\n"},
                             &seen));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string body;
    std::vector<std::string> lines;
    int begins = 0, ends = 0;
    cl.cli.OnMessageBegin = [&](TNntpCli&) { ++begins; };
    cl.cli.OnMessageEnd = [&](TNntpCli&) { ++ends; };
    cl.cli.OnMessageLine = [&](TNntpCli& c, std::string_view l) {
        lines.emplace_back(l);
        // Inside OnMessageLine, LastResponse holds the unstuffed line just delivered.
        EXPECT_EQ(c.LastResponse(), l);
    };
    cl.cli.BodyByID("abc@x", &body);
    // While the reply is outstanding the state is nntpWaitingResponse; WaitDone brings it back to
    // nntpReady.
    EXPECT_EQ(cl.cli.State(), nntpWaitingResponse);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    // Lines keep their CR LF in the destination, and a bare LF inside a line is not a line end.
    EXPECT_EQ(body, ".leading dot\r\n.\r\n\r\nplain line\r\nbare\nlf inside\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{".leading dot", ".", "", "plain line", "bare\nlf inside"}));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // WasTachka is true after a complete body; the failure tests below expect false.
    EXPECT_TRUE(cl.cli.WasTachka());
    EXPECT_EQ(cl.cli.LastResponse(), "222 0 <abc@x> body follows");
    EXPECT_EQ(cl.cli.ArticleID(), "abc@x");
    // The reply's number field 0 sets ArticleNumber, and <abc@x> sets ArticleID without the angle
    // brackets.
    EXPECT_EQ(cl.cli.ArticleNumber(), 0);
    EXPECT_EQ(cl.cli.State(), nntpReady);
    EXPECT_EQ(cl.done.back(), std::make_pair(nntpBodyByID, std::uint16_t(0)));
    // The client adds the angle brackets around the bare ID on the wire.
    EXPECT_EQ(seen.get(), std::vector<std::string>{"BODY <abc@x>"});
}

// Data lines handed over many at a time: the pieces are whole lines, dot-unstuffed,
// and together the same as the destination, however the reply is cut on the wire
// (one write per piece) and with a speed limit (one line at a time) too.
TEST(NntpClient, DataInPiecesIsTheDotUnstuffedBodyInWholeLines) {
    // wire is the dot-stuffed server reply with its terminating dot line; body is what the client
    // must deliver for it.
    const std::string wire = "222 0 <p@x> body\r\n..lead\r\nplain\r\n..\r\nbare\nlf\r\n\r\n" +
                             std::string(3000, 'y') + "\r\n.x\r\nend\r\n.\r\n";
    // A line with one leading dot that is not the terminator, like ".x", is kept as it is; only a
    // doubled dot loses one.
    const std::string body = ".lead\r\nplain\r\n.\r\nbare\nlf\r\n\r\n" + std::string(3000, 'y') + "\r\n.x\r\nend\r\n";
    struct Case {
        std::size_t cut;  // bytes per write; 0: all at once
        std::int64_t limit;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {7, 0}, {0, 1000000}, {3, 1000000}};
    for (const auto& c : cases) {
        ScriptServer srv([&](ScriptConn& conn) {
            conn.send("200 hello\r\n");
            std::string line;
            if (!conn.readLine(line)) return;
            // A step of 0 would never advance, so cut 0 sends the whole reply in one write.
            const std::size_t step = c.cut ? c.cut : wire.size();
            for (std::size_t i = 0; i < wire.size(); i += step) conn.send(wire.substr(i, step));
            while (conn.readLine(line)) {
            }
        });
        Client cl(srv.port());
        ASSERT_EQ(cl.connect(), 0);
        cl.cli.SetBandwidthLimit(c.limit);
        std::string dest, joined;
        int pieces = 0;
        // With OnMessageData set, OnMessageLine must not fire at all.
        cl.cli.OnMessageLine = [&](TNntpCli&, std::string_view) { ADD_FAILURE() << "OnMessageData takes its place"; };
        cl.cli.OnMessageData = [&](TNntpCli& cli, std::string_view d) {
            ++pieces;
            ASSERT_GE(d.size(), 2u);
            EXPECT_EQ(d.substr(d.size() - 2), "\r\n");
            // The last line of the piece is the last line seen.
            const std::string_view inner = d.substr(0, d.size() - 2);
            std::size_t from = 0;
            // from ends just past the last inner CR LF: for "a\r\nb\r\n", inner is "a\r\nb", from
            // is 3 and the last line is "b".
            for (std::size_t p = inner.find("\r\n"); p != std::string_view::npos; p = inner.find("\r\n", p + 2)) from = p + 2;
            EXPECT_EQ(cli.LastResponse(), inner.substr(from));
            joined.append(d);
        };
        cl.cli.BodyByID("p@x", &dest);
        EXPECT_EQ(cl.cli.WaitDone(), 0) << c.cut;
        EXPECT_EQ(dest, body) << c.cut;
        EXPECT_EQ(joined, body) << c.cut;
        EXPECT_EQ(cl.cli.LastResponse(), "222 0 <p@x> body");
        // Unlimited and in one write, the lines between the dotted ones come together.
        if (c.cut == 0 && c.limit == 0) EXPECT_LT(pieces, 8);
        // With a limit, each of the eight data lines arrives as its own piece.
        if (c.limit > 0) EXPECT_EQ(pieces, 8);
    }
}

TEST(NntpClient, CommandsAreSentAsExpected) {
    Seen seen;
    ScriptServer srv(replies({"211 1234 3000 4233 alt.test group selected\r\n",
                              "215 list follows\r\nalt.test 0000004233 0000003000 y\r\n.\r\n",
                              "224 overview\r\n3000\tsubj\tfrom\r\n.\r\n",
                              "221 Subject matches\r\n3000 subj\r\n.\r\n",
                              "220 3000 <m@x> article\r\nSubject: s\r\n\r\nbody\r\n.\r\n"},
                             &seen));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    // Spaces and tabs around the group name are trimmed before GROUP is sent.
    cl.cli.SelectGroup("  alt.test \t");
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    // The 211 fields in order give the estimated count, the first and last article numbers, then
    // the group name.
    EXPECT_EQ(cl.cli.ArticleEstimated(), 1234);
    EXPECT_EQ(cl.cli.ArticleFirst(), 3000);
    EXPECT_EQ(cl.cli.ArticleLast(), 4233);
    EXPECT_EQ(cl.cli.GroupName(), "alt.test");
    std::string list, over, pat, art;
    cl.cli.ListGroups(&list);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    // Multi-line replies store only the lines after the status line, without the terminating dot
    // line.
    EXPECT_EQ(list, "alt.test 0000004233 0000003000 y\r\n");
    cl.cli.XOver("3000-4233", &over);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(over, "3000\tsubj\tfrom\r\n");
    // XPAT arguments go out space-separated in the order header, range, pattern.
    cl.cli.XPat(&pat, "Subject", "3000-", "*subj*");
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(pat, "3000 subj\r\n");
    cl.cli.ArticleByID("m@x", &art);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(art, "Subject: s\r\n\r\nbody\r\n");
    EXPECT_EQ(cl.cli.ArticleNumber(), 3000);
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"GROUP alt.test", "LIST", "XOVER 3000-4233", "XPAT Subject 3000- *subj*",
                                                    "ARTICLE <m@x>"}));
    std::vector<TNntpRequest> kinds;
    for (auto& d : cl.done) kinds.push_back(d.first);
    // Every request, the connect included, completes once with its own request kind.
    EXPECT_EQ(kinds, (std::vector<TNntpRequest>{nntpConnect, nntpGroup, nntpList, nntpXOver, nntpXPAT, nntpArticleByID}));
}

// A status code other than the expected one ends the request with that code as the error, and a
// line without a numeric code gives NntpErrBadReply; no data is read and the session stays ready.
TEST(NntpClient, UnexpectedRepliesCompleteWithTheirCode) {
    struct Case {
        std::string reply;
        std::uint16_t err;
    } cases[] = {
        {"430 no such article\r\n", 430},
        {"423 no such number\r\n", 423},
        {"480 authentication required\r\n", 480},
        {"garbage without a code\r\n", NntpErrBadReply},
        {"\r\n", NntpErrBadReply},
    };
    for (const auto& c : cases) {
        // The second reply shows the failed request left nothing unread on the connection.
        ScriptServer srv(replies({c.reply, "222 0 <n@x>\r\nnext\r\n.\r\n"}));
        Client cl(srv.port());
        ASSERT_EQ(cl.connect(), 0);
        std::string body;
        cl.cli.BodyByID("m@x", &body);
        EXPECT_EQ(cl.cli.WaitDone(), c.err) << c.reply;
        EXPECT_TRUE(body.empty());
        EXPECT_FALSE(cl.cli.WasTachka());
        EXPECT_EQ(cl.cli.State(), nntpReady);
        // The connection stays usable.
        cl.cli.BodyByID("n@x", &body);
        EXPECT_EQ(cl.cli.WaitDone(), 0);
        EXPECT_EQ(body, "next\r\n");
    }
}

TEST(NntpClient, GroupFailureAndGarbage) {
    // 411 fails GROUP with code 411, and a line without a code fails it with NntpErrBadReply.
    ScriptServer srv(replies({"411 no such group\r\n", "hello there\r\n"}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    cl.cli.SelectGroup("alt.none");
    EXPECT_EQ(cl.cli.WaitDone(), 411);
    cl.cli.SelectGroup("alt.none");
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrBadReply);
}

// 223 is a status-only answer to ARTICLE: it completes with 0 and stores no data, yet sets the
// article number and ID from the reply.
TEST(NntpClient, ArticleAnswered223CompletesWithoutData) {
    ScriptServer srv(replies({"223 10 <m@x> status\r\n", "222 0 <n@x>\r\nb\r\n.\r\n"}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string art;
    cl.cli.ArticleByID("m@x", &art);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_TRUE(art.empty());
    EXPECT_FALSE(cl.cli.WasTachka());
    EXPECT_EQ(cl.cli.ArticleNumber(), 10);
    EXPECT_EQ(cl.cli.ArticleID(), "m@x");
    cl.cli.BodyByID("n@x", &art);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(art, "b\r\n");
}

// USER is sent first and PASS follows only after 381; 281 straight after USER still completes with
// 281 as the error, and any other code is returned as it is.
TEST(NntpClient, Authentication) {
    struct Case {
        std::vector<std::string> answers;
        std::uint16_t err;
        std::vector<std::string> sent;
    } cases[] = {
        {{"381 more\r\n", "281 ok\r\n"}, 0, {"AUTHINFO USER joe", "AUTHINFO PASS s3cret"}},
        {{"281 ok without password\r\n"}, 281, {"AUTHINFO USER joe"}},
        {{"381 more\r\n", "481 rejected\r\n"}, 481, {"AUTHINFO USER joe", "AUTHINFO PASS s3cret"}},
        {{"502 no\r\n"}, 502, {"AUTHINFO USER joe"}},
    };
    for (const auto& c : cases) {
        Seen seen;
        {
            ScriptServer srv(replies(c.answers, &seen));
            Client cl(srv.port());
            cl.cli.SetUserName("joe");
            cl.cli.SetPassWord("s3cret");
            ASSERT_EQ(cl.connect(), 0);
            cl.cli.Authenticate();
            EXPECT_EQ(cl.cli.WaitDone(), c.err);
            EXPECT_EQ(cl.done.back().first, nntpAuthenticate);
            // The two completions are the connect and the authentication.
            EXPECT_EQ(cl.done.size(), 2u) << "one completion per request";
        }
        EXPECT_EQ(seen.get(), c.sent);
    }
}

TEST(NntpClient, ConnectionCutInTheMiddleOfABody) {
    ScriptServer srv([](ScriptConn& c) {
        c.send("200 hi\r\n");
        std::string l;
        c.readLine(l);
        // "second li" has no CR LF, so only the complete first line reaches the destination.
        c.send("222 0 <m@x>\r\nfirst line\r\nsecond li");
        c.close();
    });
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    int closed = 0;
    cl.cli.OnSessionClosed = [&](TNntpCli&, std::uint16_t) { ++closed; };
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    // A close mid-body fails the request with NntpErrConnectionClosed, fires OnSessionClosed once
    // and leaves the session not connected, so the next request throws.
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrConnectionClosed);
    EXPECT_EQ(body, "first line\r\n");
    EXPECT_FALSE(cl.cli.WasTachka());
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
    EXPECT_EQ(closed, 1);
    EXPECT_THROW(cl.cli.BodyByID("m@x", &body), NntpException);
}

TEST(NntpClient, InterruptEndsTheWaitForASilentServer) {
    std::atomic<bool> release{false};
    ScriptServer srv([&](ScriptConn& c) {
        c.send("200 hi\r\n");
        std::string l;
        c.readLine(l);
        c.send("222 0 <m@x>\r\npartial\r\n");
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    // Interrupt comes from another thread while WaitDone blocks on the silent server and ends the
    // wait with NntpErrAborted.
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cl.cli.Interrupt();
    });
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrAborted);
    watchdog.join();
    // release lets the server's connection thread return, so the ScriptServer destructor can join
    // it.
    release = true;
    EXPECT_EQ(body, "partial\r\n");
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
    // The client connects again after an interrupt.
    ScriptServer again(replies({}));
    cl.cli.SetPort(std::to_string(again.port()));
    EXPECT_EQ(cl.connect(), 0);
    // again is destroyed before cl, and its script reads until the client closes, so Abort closes
    // the connection first to let that join finish.
    cl.cli.Abort();
}

TEST(NntpClient, InterruptEndsAWaitingConnect) {
    std::atomic<bool> release{false};
    // The server accepts but never greets, so Connect waits for the banner until the interrupt.
    ScriptServer srv([&](ScriptConn&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    Client cl(srv.port());
    cl.cli.Connect();
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cl.cli.Interrupt();
    });
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrAborted);
    watchdog.join();
    release = true;
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
}

TEST(NntpClient, OverLongLineEndsTheConnectionWithAnError) {
    ScriptServer srv([](ScriptConn& c) {
        c.send("200 hi\r\n");
        std::string l;
        c.readLine(l);
        // 300000 bytes without CR LF run past the 1000-byte line limit set on the client.
        c.send("222 0 <m@x>\r\nok\r\n" + std::string(300000, 'x'));
        // This read keeps the script alive until the client drops the connection after the error.
        c.readLine(l);
    });
    Client cl(srv.port());
    cl.cli.SetLineLimit(1000);
    ASSERT_EQ(cl.connect(), 0);
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrLineTooLong);
    EXPECT_EQ(body, "ok\r\n");
    EXPECT_FALSE(cl.cli.WasTachka());
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
    // ErrorText names the limit that was exceeded.
    EXPECT_NE(cl.cli.ErrorText().find("longer than 1000"), std::string::npos);
}

TEST(NntpClient, BinaryGarbageInABodyIsKeptAsIs) {
    std::string garbage;
    for (int i = 0; i < 256; ++i)
        if (i != '\r' && i != '\n') garbage += char(i);
    // The data line holds every byte value except CR and LF, NUL included; a lone CR before CR LF
    // stays part of its line.
    ScriptServer srv(replies({"222 0 <m@x>\r\n" + garbage + "\r\n\r\r\n.\r\n"}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(body, garbage + "\r\n\r\r\n");
}

// A client that never connected throws NntpException from each request, with a message naming the
// command.
TEST(NntpClient, OperationsOutOfStateThrowWithTheirMessages) {
    TNntpCli cli;
    std::string d;
    struct Case {
        std::function<void()> op;
        std::string msg;
    } cases[] = {
        {[&] { cli.SelectGroup("a"); }, "Not ready for GROUP"},
        {[&] { cli.ListGroups(&d); }, "Not ready for LIST"},
        {[&] { cli.XOver("1-2", &d); }, "Not ready for XOVER"},
        {[&] { cli.XPat(&d, "Subject", "1-", "*"); }, "Not ready for XPAT"},
        {[&] { cli.Authenticate(); }, "Not ready for AUTHINFO"},
        {[&] { cli.ArticleByID("m", &d); }, "Not ready for ARTICLE"},
        {[&] { cli.BodyByID("m", &d); }, "Not ready for BODY"},
    };
    for (const auto& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << "no exception for " << c.msg;
        } catch (const NntpException& e) {
            EXPECT_EQ(std::string(e.what()), c.msg);
        }
    }
}

TEST(NntpClient, InitialPropertiesAbortAndReset) {
    TNntpCli cli;
    EXPECT_EQ(cli.Port(), "nntp");
    EXPECT_EQ(cli.State(), nntpNotConnected);
    EXPECT_EQ(cli.StatusCode(), 503);
    EXPECT_EQ(cli.ArticleNumber(), -1);
    EXPECT_EQ(cli.ArticleFirst(), -1);
    EXPECT_EQ(cli.LineLimit(), 65536);
    EXPECT_EQ(cli.BandwidthLimit(), 0);
    EXPECT_FALSE(cli.SSL());
    EXPECT_FALSE(cli.WasTachka());

    ScriptServer srv(replies({}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    int closed = 0;
    cl.cli.OnSessionClosed = [&](TNntpCli&, std::uint16_t) { ++closed; };
    // The script never sends 205; the client sets that status and response itself when it aborts.
    cl.cli.Abort();
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(cl.done.back(), std::make_pair(nntpAbort, std::uint16_t(0)));
    EXPECT_EQ(cl.cli.StatusCode(), 205);
    EXPECT_EQ(cl.cli.LastResponse(), "205 Closing connection - goodbye");
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
    EXPECT_EQ(closed, 1);
    cl.cli.Reset();
    EXPECT_EQ(cl.cli.StatusCode(), 0);
    EXPECT_EQ(cl.cli.LastResponse(), "");
    // Reset before a request does not break the next connect.
    EXPECT_EQ(cl.connect(), 0);
}

TEST(NntpClient, ExceptionInRequestDoneAbortsTheConnection) {
    ScriptServer srv(replies({"211 1 1 1 a\r\n"}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    // An exception from OnRequestDone does not escape WaitDone: it still returns the request's
    // code 0, the session is closed and nothing stays pending.
    cl.cli.OnRequestDone = [](TNntpCli&, TNntpRequest rq, std::uint16_t) {
        if (rq == nntpGroup) throw std::runtime_error("handler bug");
    };
    cl.cli.SelectGroup("a");
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
    EXPECT_FALSE(cl.cli.Pending());
}

TEST(NntpClient, ThrottledTransferNeverRunsAheadOfTheAllowance) {
    // 10000 B/s: 1000 ms periods of 10000 bytes. 35 lines of 1000 bytes need
    // at least three period ticks.
    std::string body;
    for (int i = 0; i < 35; ++i) body += std::string(998, 'a' + i % 26) + "\r\n";
    ScriptServer srv(replies({"222 0 <m@x>\r\n" + body + ".\r\n"}));
    Client cl(srv.port());
    cl.cli.SetBandwidthLimit(10000);
    ASSERT_EQ(cl.connect(), 0);
    std::string got;
    const auto t0 = std::chrono::steady_clock::now();
    cl.cli.BodyByID("m@x", &got);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(got, body);
    EXPECT_GE(ms, 2900);
}

TEST(NntpClient, StateChangesAndUnsolicitedLines) {
    ScriptServer srv([](ScriptConn& c) {
        // The unsolicited line arrives with no request open, so it goes to OnDataAvailable.
        c.send("200 hi\r\nunsolicited line\r\n");
        std::string l;
        while (c.readLine(l)) c.send("222 0 <m@x>\r\nb\r\n.\r\n");
    });
    Client cl(srv.port());
    std::vector<TNntpState> states;
    std::vector<std::string> unsolicited, display;
    std::size_t received = 0, sent = 0;
    cl.cli.OnStateChange = [&](TNntpCli& c) { states.push_back(c.State()); };
    cl.cli.OnDataAvailable = [&](TNntpCli&, std::string_view l) { unsolicited.emplace_back(l); };
    cl.cli.OnDisplay = [&](TNntpCli&, std::string_view l) { display.emplace_back(l); };
    cl.cli.OnRcvdData = [&](TNntpCli&, std::size_t n) { received += n; };
    cl.cli.OnSendData = [&](TNntpCli&, std::size_t n) { sent += n; };
    ASSERT_EQ(cl.connect(), 0);
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    ASSERT_EQ(cl.cli.WaitDone(), 0);
    EXPECT_EQ(body, "b\r\n");
    // OnStateChange fires on each transition: lookup, banner wait, ready, then waiting and ready
    // again for BODY.
    EXPECT_EQ(states, (std::vector<TNntpState>{nntpDnsLookup, nntpWaitingBanner, nntpReady, nntpWaitingResponse, nntpReady}));
    EXPECT_EQ(unsolicited, std::vector<std::string>{"unsolicited line"});
    // OnDisplay sees every received line without its CR LF, the dot terminator included.
    EXPECT_EQ(display, (std::vector<std::string>{"200 hi", "unsolicited line", "222 0 <m@x>", "b", "."}));
    // Bytes received: "200 hi\r\n" 8, "unsolicited line\r\n" 18, "222 0 <m@x>\r\n" 13, "b\r\n" 3
    // and ".\r\n" 3.
    EXPECT_EQ(received, 8u + 18u + 13u + 3u + 3u);
    EXPECT_EQ(sent, std::string("BODY <m@x>\r\n").size());
}

TEST(NntpClient, InterruptWhileIdleFailsTheNextRequest) {
    ScriptServer srv(replies({"222 0 <m@x>\r\nb\r\n.\r\n"}));
    Client cl(srv.port());
    ASSERT_EQ(cl.connect(), 0);
    // An interrupt with nothing pending is kept and fails the next request with NntpErrAborted,
    // dropping the connection.
    cl.cli.Interrupt();
    std::string body;
    cl.cli.BodyByID("m@x", &body);
    EXPECT_EQ(cl.cli.WaitDone(), NntpErrAborted);
    EXPECT_EQ(cl.cli.State(), nntpNotConnected);
}

TEST(NntpClient, ArgumentsCannotInjectCommands) {
    Seen seen;
    {
        ScriptServer srv(replies({"222 0 <ok@x>\r\nb\r\n.\r\n", "381 more\r\n", "281 ok\r\n"}, &seen));
        Client cl(srv.port());
        ASSERT_EQ(cl.connect(), 0);
        std::string body;
        // CR LF, a bare LF and an embedded NUL are each refused with NntpErrBadArgument before
        // anything is sent, and the session stays ready.
        const std::string evil[] = {"a@b>\r\nPOST", "a@b>\nQUIT", std::string("a@b\0x", 5)};
        for (const auto& id : evil) {
            cl.cli.BodyByID(id, &body);
            EXPECT_EQ(cl.cli.WaitDone(), NntpErrBadArgument);
            EXPECT_EQ(cl.cli.State(), nntpReady);
        }
        cl.cli.SelectGroup("alt.a\r\nLIST");
        EXPECT_EQ(cl.cli.WaitDone(), NntpErrBadArgument);
        cl.cli.BodyByID("ok@x", &body);
        EXPECT_EQ(cl.cli.WaitDone(), 0);
        EXPECT_EQ(body, "b\r\n");
        cl.cli.SetUserName("joe");
        // The bad password is refused only at the PASS step, after USER joe has gone out and drawn
        // the 381 reply.
        cl.cli.SetPassWord("pw\r\nQUIT");
        cl.cli.Authenticate();
        EXPECT_EQ(cl.cli.WaitDone(), NntpErrBadArgument);
    }
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"BODY <ok@x>", "AUTHINFO USER joe"}));
}

TEST(NntpClient, InterruptDuringTheLookupAbortsTheConnect) {
    ScriptServer srv(replies({}));
    // Both a name that needs a lookup and a literal address are interrupted right after Connect
    // starts.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        Client cl(srv.port(), host);
        cl.cli.Connect();
        cl.cli.Interrupt();
        EXPECT_EQ(cl.cli.WaitDone(), NntpErrAborted) << host;
        EXPECT_EQ(cl.cli.State(), nntpNotConnected);
        EXPECT_EQ(cl.connect(), 0) << "the next connect starts afresh";
        // Abort closes the connection, so the replies script on the shared server sees end of
        // stream and its thread can end.
        cl.cli.Abort();
    }
}

TEST(NntpClient, ALimitLiftedFromAnotherThreadTakesEffectInTheMiddleOfABody) {
    // 200 lines of 1000 bytes at 512 B/s would take over six minutes.
    std::string body;
    for (int i = 0; i < 200; ++i) body += std::string(998, 'a' + i % 26) + "\r\n";
    ScriptServer srv(replies({"222 0 <m@x>\r\n" + body + ".\r\n"}));
    Client cl(srv.port());
    cl.cli.SetBandwidthLimit(512);
    ASSERT_EQ(cl.connect(), 0);
    std::thread lifter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The request comes from another thread while WaitDone is transferring, and must apply to
        // the body already under way.
        cl.cli.RequestBandwidthLimit(0);
    });
    std::string got;
    const auto t0 = std::chrono::steady_clock::now();
    cl.cli.BodyByID("m@x", &got);
    EXPECT_EQ(cl.cli.WaitDone(), 0);
    lifter.join();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(got, body);
    // The requested limit is also what BandwidthLimit reports afterwards.
    EXPECT_EQ(cl.cli.BandwidthLimit(), 0);
    EXPECT_LT(secs, 60) << "the old limit stayed in force";
}
