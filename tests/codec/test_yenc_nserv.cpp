// yEnc articles served by nzbget's test news server decode to the served file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "codec/Md5.h"
#include "codec/YencDecoder.h"
#include "support/NzbgetNserv.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {

// A minimal NNTP reader: greeting, then BODY commands answered as dot-unstuffed CR LF lines.
class RawNntp {
public:
    // Retries up to 100 times, 50 ms apart, because the server may not be listening yet; each
    // attempt needs a new socket, since a socket whose connect failed is closed here.
    bool connect(int port) {
        for (int i = 0; i < 100; ++i) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                // A 10-second receive timeout makes recv fail instead of blocking forever; line()
                // then reports end of input.
                timeval tv{10, 0};
                setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                // The connection succeeds only if the greeting line starts with "200".
                return startsWith(line(), "200");
            }
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~RawNntp() {
        if (fd_ >= 0) close(fd_);
    }

    // Reads the reply to the closing "." line, drops one dot from lines that start with "..", and
    // puts CR LF back after every line, which gives the text DecodeYencPart expects.
    bool body(const std::string& id, std::string& out) {
        const std::string cmd = "BODY <" + id + ">\r\n";
        if (send(fd_, cmd.data(), cmd.size(), 0) != static_cast<ssize_t>(cmd.size())) return false;
        // nserv answers BODY with 220 and the body alone.
        const std::string status = line();
        // Both 220 and 222 are accepted as a body reply; any other status fails.
        if (!startsWith(status, "222") && !startsWith(status, "220")) return false;
        out.clear();
        for (;;) {
            std::string l = line();
            // An empty line is valid content; only an empty line together with eof_ means the
            // connection ended before the "." line.
            if (l.empty() && eof_) return false;
            if (l == ".") return true;
            if (startsWith(l, "..")) l.erase(0, 1);
            out += l;
            out += "\r\n";
        }
    }

private:
    static bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
    // Returns the next CR LF-terminated line from buf_ with the terminator removed, and reads more
    // from the socket until one is complete.
    std::string line() {
        for (;;) {
            const std::size_t e = buf_.find("\r\n");
            if (e != std::string::npos) {
                std::string l = buf_.substr(0, e);
                buf_.erase(0, e + 2);
                return l;
            }
            char tmp[65536];
            const ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
            // Closed, error and timeout all set eof_ and return an empty line, and bytes left in
            // buf_ without CR LF are never returned.
            if (n <= 0) {
                eof_ = true;
                return {};
            }
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }
    int fd_ = -1;
    bool eof_ = false;
    std::string buf_;
};

}  // namespace

TEST(YencNserv, ServedPartsDecodeWithMatchingCrcs) {
    // A missing nzbget is a failure, not a skip.
    if (!vexlo::test::haveProgram("nzbget")) FAIL() << "nzbget (for --nserv) is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    // Random bytes plus runs of the values yEnc must escape.
    std::mt19937 rng(99);
    std::string file(1000000, '\0');
    // The first 200 bytes of every 3000 cycle through 214 to 217; after the yEnc offset of 42, 214
    // becomes 0, which must be escaped.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i % 3000 < 200 ? 214 + i % 4 : rng());
    vexlo::test::writeFile(dir.path() / "data" / "served.bin", file);

    vexlo::test::NzbgetNserv server;
    ASSERT_TRUE(server.start(dir.path() / "data"));
    RawNntp client;
    ASSERT_TRUE(client.connect(server.port())) << "nserv did not answer";

    // With 1000000 bytes this gives four parts at offsets 0, 300000, 600000 and 900000, and the
    // last one is 100000 bytes long.
    const std::size_t seg = 300000;
    std::string joined;
    Md5 md5;
    int part = 1;
    for (std::size_t off = 0; off < file.size(); off += seg, ++part) {
        const std::size_t len = std::min(seg, file.size() - off);
        std::string body;
        const std::string id = "served.bin?" + std::to_string(part) + "=" + std::to_string(off) + ":" + std::to_string(len);
        ASSERT_TRUE(client.body(id, body)) << id;
        // Every kernel must decode the same body to the served slice with a matching part CRC; the
        // scratch Md5 is never fed.
        for (YencKernel k : {YencKernel::Scalar, YencKernel::Sse2, YencKernel::Avx2}) {
            std::string out;
            Yencres res;
            Md5 scratch;
            DecodeYencPart(body, out, false, res, scratch, k);
            ASSERT_EQ(res.calccrc, res.pcrc32) << id << " " << yencKernelName(k);
            ASSERT_EQ(out, file.substr(off, len)) << id;
            // begin is 1-based, so off 300000 gives "300001".
            EXPECT_EQ(res.begin, std::to_string(off + 1));
            EXPECT_EQ(res.part, std::to_string(part));
            EXPECT_EQ(res.name, "served.bin");
        }
        std::string out;
        Yencres res;
        // A separate decode feeds the shared Md5 part after part, so its final digest must equal
        // the digest of the whole file.
        DecodeYencPart(body, out, true, res, md5);
        joined += out;
    }
    EXPECT_EQ(joined, file);
    EXPECT_EQ(md5.final(), Md5::of(file.data(), file.size()));
}
