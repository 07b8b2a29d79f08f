// TNntpCli through SOCKS 4, 4a and 5 proxies (the tests' own small proxy).
#include <gtest/gtest.h>

#include <mutex>

#include "ScriptServer.h"
#include "SocksProxy.h"
#include "nntp/NntpClient.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Stands behind the proxy: greets once, then answers every line it reads with the same BODY reply
// for <m@x>, so any reply at all shows that the tunnel carries bytes both ways.
ScriptServer::Script newsServer() {
    return [](ScriptConn& c) {
        c.send("200 behind the proxy\r\n");
        std::string l;
        while (c.readLine(l)) c.send("222 0 <m@x>\r\nthrough the tunnel\r\n.\r\n");
    };
}

}  // namespace

TEST(NntpSocks, TunnelsThroughEveryLevel) {
    // expectHost is the destination the proxy should receive. Levels 5 and 4a pass the name on,
    // but level 4 can carry only an IPv4 address, so localhost reaches the proxy as 127.0.0.1.
    // Level 4a also reports version 4 on the wire.
    struct Case {
        std::string level, host;
        bool auth;
        std::string expectHost;
        int expectVersion;
    } cases[] = {
        {"5", "localhost", false, "localhost", 5},
        {"5", "127.0.0.1", false, "127.0.0.1", 5},
        {"5", "localhost", true, "localhost", 5},
        {"4a", "localhost", false, "localhost", 4},
        {"4", "localhost", false, "127.0.0.1", 4},
        {"4a", "127.0.0.1", true, "127.0.0.1", 4},
    };
    // One news server serves every case, and each case gets a fresh proxy and SocksSeen, so
    // nothing one case records is read by the next.
    ScriptServer news(newsServer());
    for (const auto& c : cases) {
        SocksSeen seen;
        ProxyRules rules{c.auth, "proxyuser", "proxypass"};
        ScriptServer proxy(socksProxy(seen, rules));
        TNntpCli cli;
        cli.SetHost(c.host);
        cli.SetPort(std::to_string(news.port()));
        TSocksSettings s;
        s.Server = "127.0.0.1";
        s.Port = std::to_string(proxy.port());
        s.Level = c.level;
        s.Authentication = c.auth;
        s.Usercode = "proxyuser";
        s.Password = "proxypass";
        cli.SetSocks(s);
        cli.Connect();
        ASSERT_EQ(cli.WaitDone(), 0) << c.level << " " << c.host << ": " << cli.ErrorText();
        EXPECT_EQ(cli.LastResponse(), "200 behind the proxy");
        std::string body;
        cli.BodyByID("m@x", &body);
        EXPECT_EQ(cli.WaitDone(), 0);
        EXPECT_EQ(body, "through the tunnel\r\n");
        cli.Abort();
        // The proxy records what it saw on its own thread under seen.m, so it is read under the
        // same mutex, after Abort has ended the session.
        std::lock_guard<std::mutex> g(seen.m);
        EXPECT_EQ(seen.version, c.expectVersion);
        EXPECT_EQ(seen.host, c.expectHost) << c.level;
        EXPECT_EQ(seen.port, news.port());
        // In SOCKS 5 method bytes, 0x00 means no authentication and 0x02 means username and
        // password; the client offers 0x02 only when Authentication is set.
        if (c.level == "5") EXPECT_EQ(seen.methods, c.auth ? std::string("\x00\x02", 2) : std::string("\x00", 1));
        if (c.auth) EXPECT_EQ(seen.user, "proxyuser");
        // The password is checked only on level 5, because a SOCKS 4 request has a user id field
        // but no password.
        if (c.auth && c.level == "5") EXPECT_EQ(seen.password, "proxypass");
    }
}

TEST(NntpSocks, ProxyFailuresCompleteTheConnectWithAnError) {
    struct Case {
        const char* what;
        std::string level;
        ProxyRules rules;
        bool auth;
        std::string password;
        // err is the code WaitDone must return: a missing or wrong password gives
        // NntpErrSocksAuth, while a refused connect or level 6 gives NntpErrSocks.
        std::uint16_t err;
    } cases[] = {
        {"wrong password", "5", {true, "proxyuser", "proxypass"}, true, "nope", NntpErrSocksAuth},
        {"auth required, none configured", "5", {true, "proxyuser", "proxypass"}, false, "", NntpErrSocksAuth},
        {"connect refused by proxy", "5", {false, "", "", 5}, false, "", NntpErrSocks},
        {"connect refused by SOCKS 4 proxy", "4a", {false, "", "", 5}, false, "", NntpErrSocks},
        {"unknown level", "6", {}, false, "", NntpErrSocks},
    };
    ScriptServer news(newsServer());
    for (const auto& c : cases) {
        SocksSeen seen;
        ScriptServer proxy(socksProxy(seen, c.rules));
        TNntpCli cli;
        cli.SetHost("localhost");
        cli.SetPort(std::to_string(news.port()));
        TSocksSettings s;
        s.Server = "127.0.0.1";
        s.Port = std::to_string(proxy.port());
        s.Level = c.level;
        s.Authentication = c.auth;
        s.Usercode = "proxyuser";
        s.Password = c.password;
        cli.SetSocks(s);
        cli.Connect();
        // A failing proxy still completes the Connect: WaitDone returns the error, the client
        // falls back to nntpNotConnected and it leaves an error text.
        EXPECT_EQ(cli.WaitDone(), c.err) << c.what;
        EXPECT_EQ(cli.State(), nntpNotConnected) << c.what;
        EXPECT_FALSE(cli.ErrorText().empty()) << c.what;
    }
}
