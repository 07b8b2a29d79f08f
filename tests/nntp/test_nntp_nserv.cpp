// TNntpCli against nzbget's test news server (nzbget --nserv), plain and TLS.
#include <gtest/gtest.h>

#include "ScriptServer.h"
#include "YencCheck.h"
#include "nntp/NntpClient.h"
#include "support/NzbgetNserv.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Each test gets a fresh temporary folder, data file and server, since gtest builds the fixture
// anew for every test.
class NservTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing nzbget fails the test rather than skipping it.
        if (!haveProgram("nzbget")) FAIL() << "nzbget is not installed";
        std::filesystem::create_directory(dir_ / "data");
        data_.resize(250000);
        // 250000 bytes of a mixed pattern, written into the folder the server serves files from.
        for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
        writeFile(dir_ / "data" / "sample.bin", data_);
    }

    void startServer(bool tls) {
        std::vector<std::string> options;
        if (tls) {
            // The certificate is kept in cert_ so a client can later name cert_.cert as its
            // trusted CA.
            cert_ = makeSelfSignedCert(dir_.path());
            options = {"-s", cert_.cert, cert_.key};
        }
        ASSERT_TRUE(server_.start(dir_ / "data", options));
    }

    std::uint16_t connect(TNntpCli& cli, bool tls, const std::string& ca = {}) {
        cli.SetHost("127.0.0.1");
        cli.SetPort(std::to_string(server_.port()));
        cli.SetSSL(tls);
        // TlsFailsAgainstAnUntrustedCertificate leaves ca at its default and expects the
        // certificate check to fail.
        cli.SetSslCaFile(ca);
        cli.Connect();
        return cli.WaitDone();
    }

    void fetchAllSegments(TNntpCli& cli) {
        const int seg = 100000;
        // With 100000-byte segments, the 250000 bytes give part 1 at 0:100000, part 2 at
        // 100000:100000 and part 3 at 200000:50000, the last length cut by the min.
        for (int part = 1, off = 0; off < static_cast<int>(data_.size()); ++part, off += seg) {
            const int len = std::min<int>(seg, static_cast<int>(data_.size()) - off);
            // The id names the file, the part number, and the byte offset and length to serve; the
            // body must decode to exactly that slice.
            const std::string id = "sample.bin?" + std::to_string(part) + "=" + std::to_string(off) + ":" + std::to_string(len);
            std::string body;
            cli.BodyByID(id, &body);
            ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
            EXPECT_TRUE(cli.WasTachka());
            // A yEnc body starts with its =ybegin header line.
            EXPECT_EQ(body.substr(0, 8), "=ybegin ");
            EXPECT_EQ(decodeYencBody(body), data_.substr(off, len)) << "segment " << part;
        }
    }

    TempDir dir_;
    std::string data_;
    TestCert cert_;
    NzbgetNserv server_;
};

}  // namespace

TEST_F(NservTest, PlainBodiesDecodeToTheServedFile) {
    startServer(false);
    TNntpCli cli;
    ASSERT_EQ(connect(cli, false), 0) << cli.ErrorText();
    EXPECT_EQ(cli.State(), nntpReady);
    fetchAllSegments(cli);
    std::string art;
    cli.ArticleByID("sample.bin?1=0:1000", &art);
    ASSERT_EQ(cli.WaitDone(), 0);
    // An article is the headers, a blank line, then the yEnc body.
    EXPECT_NE(art.find("\r\n\r\n=ybegin "), std::string::npos) << "headers, blank line, then the body";
}

TEST_F(NservTest, TlsWithTrustedCertificate) {
    startServer(true);
    TNntpCli cli;
    ASSERT_EQ(connect(cli, true, cert_.cert), 0) << cli.ErrorText();
    fetchAllSegments(cli);
}

TEST_F(NservTest, TlsFailsAgainstAnUntrustedCertificate) {
    startServer(true);
    TNntpCli cli;
    std::vector<std::uint16_t> done;
    // The callback must run once, for the connect request, carrying the TLS error.
    cli.OnRequestDone = [&](TNntpCli&, TNntpRequest rq, std::uint16_t err) {
        EXPECT_EQ(rq, nntpConnect);
        done.push_back(err);
    };
    EXPECT_EQ(connect(cli, true), NntpErrTls);
    EXPECT_EQ(done, std::vector<std::uint16_t>{NntpErrTls});
    // After the failed handshake the client is back to not connected.
    EXPECT_EQ(cli.State(), nntpNotConnected);
    EXPECT_NE(cli.ErrorText().find("certificate"), std::string::npos) << cli.ErrorText();
}

// With a reply latency (-w) every segment is asked for before the first reply is read.
TEST_F(NservTest, PipelinedBodiesWithLatencyDecodeToTheServedFile) {
    // -w 20 delays each reply, so all three BODY requests are on the wire before the first reply
    // is read.
    ASSERT_TRUE(server_.start(dir_ / "data", {"-w", "20"}));
    TNntpCli cli;
    ASSERT_EQ(connect(cli, false), 0) << cli.ErrorText();
    std::vector<std::string> ids;
    for (int part = 1, off = 0; off < static_cast<int>(data_.size()); ++part, off += 100000) {
        const int len = std::min<int>(100000, static_cast<int>(data_.size()) - off);
        ids.push_back("sample.bin?" + std::to_string(part) + "=" + std::to_string(off) + ":" + std::to_string(len));
    }
    std::vector<std::string> bodies(ids.size());
    cli.BodyByID(ids[0], &bodies[0]);
    // The remaining two ids go out before any reply is read; WaitDone returns once the first body
    // is in.
    for (std::size_t i = 1; i < ids.size(); ++i) cli.SendBodyAhead(ids[i]);
    ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
    for (std::size_t i = 1; i < ids.size(); ++i) {
        // Each later BodyByID takes the reply already asked for.
        cli.BodyByID(ids[i], &bodies[i]);
        ASSERT_EQ(cli.WaitDone(), 0) << cli.LastResponse();
    }
    std::string joined;
    for (const auto& b : bodies) joined += decodeYencBody(b);
    EXPECT_TRUE(joined == data_);
    // Every body sent ahead has been taken up by a matching BodyByID.
    EXPECT_EQ(cli.BodiesAhead(), 0u);
}
