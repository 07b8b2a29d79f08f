// TNntpCli over TLS against a scripted loopback server: record boundaries,
// certificate trust and host-name checks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/socket.h>

#include "ScriptServer.h"
#include "nntp/NntpClient.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// The pauses let the client read each piece separately, so it must keep a partial line, and a CR
// whose LF comes in the next record, across reads; ..dotted checks that dot-stuffing is undone.
void bodyScript(ScriptConn& c) {
    c.send("200 tls hello\r\n");
    std::string l;
    if (!c.readLine(l)) return;
    // One reply line split over three TLS records, the terminator in a fourth.
    c.send("222 0 <m@x>\r\nfirst half ");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.send("and second half\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.send("\n..dotted\r\n");
    c.send(".\r\n");
    // Drains until the client closes, so the server side never ends the session first.
    while (c.readLine(l)) {
    }
}

// Turns TLS on and sets the CA file before Connect, then returns the code WaitDone gives for the
// connect and the handshake.
std::uint16_t connectTls(TNntpCli& cli, int port, const std::string& host, const std::string& ca) {
    cli.SetHost(host);
    cli.SetPort(std::to_string(port));
    cli.SetSSL(true);
    cli.SetSslCaFile(ca);
    cli.Connect();
    return cli.WaitDone();
}

}  // namespace

TEST(NntpTls, LineSplitAcrossRecordsIsDeliveredOnceAndWhole) {
    TempDir dir;
    const TestCert cert = makeSelfSignedCert(dir.path());
    ScriptServer srv(bodyScript, cert.cert, cert.key);
    // The default test certificate must pass the host check whether the client connects by name or
    // by address.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        TNntpCli cli;
        ASSERT_EQ(connectTls(cli, srv.port(), host, cert.cert), 0) << host << ": " << cli.ErrorText();
        EXPECT_EQ(cli.StatusCode(), 200);
        std::vector<std::string> lines;
        cli.OnMessageLine = [&](TNntpCli&, std::string_view l) { lines.emplace_back(l); };
        std::string body;
        cli.BodyByID("m@x", &body);
        EXPECT_EQ(cli.WaitDone(), 0);
        // Two lines, each delivered once and without CR LF or the stuffed dot, show that the line
        // split over records was joined and not handed out in pieces.
        EXPECT_EQ(lines, (std::vector<std::string>{"first half and second half", ".dotted"}));
        EXPECT_EQ(body, "first half and second half\r\n.dotted\r\n");
        // WasTachka holds here, after the terminator arrived; the cut-body test expects it false.
        EXPECT_TRUE(cli.WasTachka());
    }
}

TEST(NntpTls, CertificateChecksFailTheHandshakeWithError1) {
    TempDir dir;
    const TestCert local = makeSelfSignedCert(dir.path());
    const TestCert other = makeSelfSignedCert(dir.path(), "news.example.org");
    struct Case {
        const char* what;
        const TestCert& served;
        std::string trusted;
        std::string host;
    } cases[] = {
        {"untrusted self-signed", local, "", "localhost"},
        {"trusted but for another name", other, other.cert, "127.0.0.1"},
        {"trusted but for another name (by name)", other, other.cert, "localhost"},
    };
    for (const auto& c : cases) {
        ScriptServer srv(bodyScript, c.served.cert, c.served.key);
        TNntpCli cli;
        int sessions = 0;
        // A failed handshake must not report a session, so this counter stays at zero.
        cli.OnSessionConnected = [&](TNntpCli&, std::uint16_t) { ++sessions; };
        EXPECT_EQ(connectTls(cli, srv.port(), c.host, c.trusted), NntpErrTls) << c.what;
        EXPECT_EQ(cli.State(), nntpNotConnected) << c.what;
        EXPECT_EQ(sessions, 0) << c.what;
        EXPECT_FALSE(cli.ErrorText().empty());
    }
}

TEST(NntpTls, PlainServerFailsTheHandshake) {
    ScriptServer srv([](ScriptConn& c) {
        c.send("200 plain text only\r\n");
        std::string l;
        while (c.readLine(l)) {
        }
    });
    TNntpCli cli;
    // The client's handshake meets a plain-text greeting and fails with NntpErrTls.
    EXPECT_EQ(connectTls(cli, srv.port(), "127.0.0.1", ""), NntpErrTls);
    EXPECT_EQ(cli.State(), nntpNotConnected);
}

TEST(NntpTls, ConnectionCutInTheMiddleOfABody) {
    TempDir dir;
    const TestCert cert = makeSelfSignedCert(dir.path());
    ScriptServer srv(
        [](ScriptConn& c) {
            c.send("200 tls hello\r\n");
            std::string l;
            c.readLine(l);
            // Sends one complete body line and a partial one, then ends the connection abruptly.
            c.send("222 0 <m@x>\r\nkept line\r\ncut li");
            ::shutdown(c.fd(), SHUT_RDWR);  // no TLS close_notify
        },
        cert.cert, cert.key);
    TNntpCli cli;
    ASSERT_EQ(connectTls(cli, srv.port(), "localhost", cert.cert), 0) << cli.ErrorText();
    std::string body;
    cli.BodyByID("m@x", &body);
    EXPECT_EQ(cli.WaitDone(), NntpErrConnectionClosed);
    // The complete line is kept and the partial one dropped, and the cut ends the command with
    // NntpErrConnectionClosed.
    EXPECT_EQ(body, "kept line\r\n");
    EXPECT_FALSE(cli.WasTachka());
    EXPECT_EQ(cli.State(), nntpNotConnected);
}
