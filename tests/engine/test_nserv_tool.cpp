// vexlo-nserv, the test news server: articles, NZB, missing articles, errors, cuts, auth, TLS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <regex>
#include <thread>

#include "support/NservProcess.h"
#include "support/TestSupport.h"

using namespace vexlo::test;
namespace fs = std::filesystem;

namespace {

// A blocking NNTP connection, plain or TLS, for talking to the server directly.
class Conn {
public:
    explicit Conn(int port, bool tls = false) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (ok_ && tls) {
            // One TLS context per connection, freed in the destructor after the SSL object that
            // uses it.
            ctx_ = SSL_CTX_new(TLS_client_method());
            ssl_ = SSL_new(ctx_);
            SSL_set_fd(ssl_, fd_);
            ok_ = SSL_connect(ssl_) == 1;
        }
    }
    ~Conn() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    void send(const std::string& s) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the test process; write results go unchecked, so a failure
        // shows up as a missing reply.
        if (ssl_) SSL_write(ssl_, s.data(), static_cast<int>(s.size()));
        else ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
    }
    // One line without CRLF; false on end of stream.
    bool line(std::string& out) {
        for (;;) {
            // Bytes after the first CRLF stay in buf_ for the next call, so a read that brings
            // several lines at once is split correctly.
            auto nl = buf_.find("\r\n");
            if (nl != std::string::npos) {
                out = buf_.substr(0, nl);
                buf_.erase(0, nl + 2);
                return true;
            }
            char tmp[65536];
            // Reads up to 64 KiB at a time; 0 or a negative count means the peer closed or failed,
            // and an unterminated partial line stays in buf_.
            int n = ssl_ ? SSL_read(ssl_, tmp, sizeof tmp) : static_cast<int>(::recv(fd_, tmp, sizeof tmp, 0));
            if (n <= 0) return false;
            buf_.append(tmp, static_cast<size_t>(n));
        }
    }
    std::string cmd(const std::string& c) {
        // Gives "<closed>" when the stream ends before a status line; the cut test compares
        // against it.
        send(c + "\r\n");
        std::string r;
        return line(r) ? r : std::string("<closed>");
    }
    // Data lines of a multi-line reply, dot-unstuffed; false when the stream ends before ".".
    bool block(std::vector<std::string>& lines) {
        lines.clear();
        std::string l;
        while (line(l)) {
            // A lone "." ends the block; a leading dot on any other line was doubled by the
            // server, so ".." comes back as ".".
            if (l == ".") return true;
            if (!l.empty() && l[0] == '.') l.erase(0, 1);
            lines.push_back(l);
        }
        return false;
    }
    // True when nothing arrives within ms milliseconds and the connection is still open.
    bool silentFor(int ms) {
        // Lines already buffered count as data, so the connection is not silent; poll returns 0
        // only when the time runs out, while a closed connection reports readable and so gives
        // false.
        if (!buf_.empty()) return false;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buf_;
};

// Looks for " key=", so a key at the very start of the line is not found, and a missing key gives
// an empty string. For "=ypart begin=100001 end=200000", begin gives "100001". name takes the rest
// of the line because file names can hold spaces, as "b b.txt" does; every other value ends at the
// next space.
std::string field(const std::string& line, const std::string& key) {
    auto p = line.find(" " + key + "=");
    if (p == std::string::npos) return {};
    p += key.size() + 2;
    if (key == "name") return line.substr(p);
    return line.substr(p, line.find(' ', p) - p);
}

// Decodes one yEnc article body, checking its part CRC; returns the data and the part's begin offset.
bool decodeYenc(const std::vector<std::string>& lines, std::string& data, long long& begin, std::string& name) {
    data.clear();
    bool inData = false, ended = false;
    std::string pcrc;
    for (const auto& l : lines) {
        // rfind with position 0 only tests for the prefix.
        if (l.rfind("=ybegin ", 0) == 0) {
            name = field(l, "name");
            inData = true;
        } else if (l.rfind("=ypart ", 0) == 0) {
            // yEnc offsets are 1-based, so begin=100001 becomes offset 100000; without a =ypart
            // line, begin keeps the caller's value.
            begin = std::stoll(field(l, "begin")) - 1;
        } else if (l.rfind("=yend ", 0) == 0) {
            pcrc = field(l, "pcrc32");
            // The declared part size must equal the decoded byte count, otherwise the part is
            // rejected before the CRC is checked.
            if (std::stoll(field(l, "size")) != static_cast<long long>(data.size())) return false;
            ended = true;
            break;
        } else if (inData) {
            // Each byte was written as value + 42, and an escaped one as '=' followed by value +
            // 42 + 64; the escape undoes the 64 and every byte then loses the 42, both modulo 256
            // in an unsigned char.
            for (size_t i = 0; i < l.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(l[i]);
                if (c == '=' && i + 1 < l.size()) c = static_cast<unsigned char>(l[++i] - 64);
                data.push_back(static_cast<char>(c - 42));
            }
        }
    }
    char crc[16];
    // The zlib CRC-32 is formatted as eight lowercase hex digits and compared as text with pcrc32,
    // so the server's value must be lowercase too; without a =yend line the result is false.
    snprintf(crc, sizeof crc, "%08x",
             static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    return ended && pcrc == crc;
}

// One NZB segment: the message id without angle brackets, the bytes attribute and the 1-based part
// number.
struct Segment {
    std::string id;
    long long bytes = 0;
    int number = 0;
};
struct NzbFile {
    std::string subject, group;
    std::vector<Segment> segments;
};

std::vector<NzbFile> readNzb(const fs::path& p) {
    std::string doc = readFile(p);
    std::vector<NzbFile> files;
    std::regex fileRe(R"re(<file poster="[^"]*" date="\d+" subject="([^"]*)">([\s\S]*?)</file>)re");
    std::regex segRe(R"re(<segment bytes="(\d+)" number="(\d+)">([^<]+)</segment>)re");
    std::regex groupRe(R"re(<group>([^<]+)</group>)re");
    for (std::sregex_iterator it(doc.begin(), doc.end(), fileRe), end; it != end; ++it) {
        NzbFile f;
        f.subject = (*it)[1];
        std::string inner = (*it)[2];
        std::smatch g;
        // Only the first group of a file is kept.
        if (std::regex_search(inner, g, groupRe)) f.group = g[1];
        for (std::sregex_iterator s(inner.begin(), inner.end(), segRe); s != end; ++s)
            f.segments.push_back({(*s)[3], std::stoll((*s)[1]), std::stoi((*s)[2])});
        files.push_back(f);
    }
    return files;
}

// Data that hits every yEnc escape: all byte values, runs of critical ones, dots and blanks at line edges.
std::string awkwardData(size_t n, unsigned seed) {
    // A fixed seed makes each file the same on every run.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        switch (rng() % 8) {
            // Each case picks the byte that yEnc's + 42 turns into '.', ' ' or NUL, the characters
            // that need escaping or care at line edges; three of eight draws are such bytes, and
            // the rest are random.
            case 0: s[i] = static_cast<char>(static_cast<unsigned char>('.' - 42)); break;
            case 1: s[i] = static_cast<char>(static_cast<unsigned char>(' ' - 42)); break;
            case 2: s[i] = static_cast<char>(static_cast<unsigned char>(0 - 42)); break;
            default: s[i] = static_cast<char>(rng());
        }
    }
    return s;
}

struct NservTool : ::testing::Test {
    TempDir tmp;
    fs::path dir;
    NservProcess server;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(NservProcess::binary())) << "vexlo-nserv is not built: " << NservProcess::binary();
        dir = tmp / "files";
        fs::create_directory(dir);
        writeFile(dir / "a.bin", awkwardData(250000, 1));
        writeFile(dir / "b b.txt", "hello world\n");
        writeFile(dir / "c.bin", awkwardData(100001, 2));
    }
    void start(std::vector<std::string> extra) {
        // The article size is always 100,000, with the test's own options after it; a test that
        // restarts the server stops it first.
        std::vector<std::string> options{"--article-size", "100000"};
        options.insert(options.end(), extra.begin(), extra.end());
        // The server also writes the NZB to x.nzb, which allIds and readNzb read back.
        ASSERT_TRUE(server.start(tmp.path(), dir, tmp / "x.nzb", options));
    }
    std::vector<std::string> allIds() {
        std::vector<std::string> ids;
        // Ids come in NZB order, so ids[i] is article number i + 1 in the group.
        for (auto& f : readNzb(tmp / "x.nzb"))
            for (auto& s : f.segments) ids.push_back(s.id);
        return ids;
    }
};

}  // namespace

TEST_F(NservTool, NzbListsEveryFileAndArticlesDecodeToTheOriginals) {
    start({});
    auto files = readNzb(tmp / "x.nzb");
    ASSERT_EQ(files.size(), 3u);
    // "(1/3)" is the first part's number and the file's part count.
    EXPECT_EQ(files[0].subject, "&quot;a.bin&quot; yEnc (1/3)");
    EXPECT_EQ(files[1].subject, "&quot;b b.txt&quot; yEnc (1/1)");
    EXPECT_EQ(files[2].subject, "&quot;c.bin&quot; yEnc (1/2)");
    EXPECT_EQ(files[0].group, "alt.binaries.test");

    Conn c(server.port());
    ASSERT_TRUE(c.ok());
    std::string greeting;
    ASSERT_TRUE(c.line(greeting));
    EXPECT_EQ(greeting.substr(0, 4), "200 ");
    EXPECT_EQ(c.cmd("MODE READER").substr(0, 3), "200");
    for (const char* name : {"a.bin", "b b.txt", "c.bin"}) {
        // 'a', 'b' and 'c' index the NZB's files 0, 1 and 2, which relies on the NZB listing them
        // in name order.
        const auto& f = files[name[0] - 'a'];
        const std::string original = readFile(dir / name);
        // Sized to the original, so each part is written at its begin offset, and a part never
        // written leaves zeros that make the final compare fail.
        std::string joined(original.size(), '\0');
        int n = 0;
        for (const auto& seg : f.segments) {
            EXPECT_EQ(seg.number, ++n);
            std::string status = c.cmd("BODY <" + seg.id + ">");
            // Fetched by message id, the reply carries article number 0.
            ASSERT_EQ(status, "222 0 <" + seg.id + "> body");
            std::vector<std::string> lines;
            ASSERT_TRUE(c.block(lines));
            long long bytes = 0;
            // Counts each line as received, plus 2 for its CRLF, before any decoding.
            for (auto& l : lines) bytes += static_cast<long long>(l.size()) + 2;
            std::string data, fname;
            long long begin = -1;
            ASSERT_TRUE(decodeYenc(lines, data, begin, fname)) << seg.id;
            EXPECT_EQ(fname, name);
            // Keeps the replace below from writing past the end of the file.
            ASSERT_LE(begin + static_cast<long long>(data.size()), static_cast<long long>(joined.size()));
            joined.replace(static_cast<size_t>(begin), data.size(), data);
            // The NZB's bytes is the size of the body as stored on the server (before dot-stuffing is undone).
            EXPECT_NEAR(static_cast<double>(seg.bytes), static_cast<double>(bytes), static_cast<double>(lines.size()));
        }
        EXPECT_TRUE(joined == original) << name;
    }
    EXPECT_EQ(c.cmd("QUIT"), "205 Bye");
}

TEST_F(NservTool, ArticleHeadStatAndGroupCommands) {
    start({});
    auto ids = allIds();
    Conn c(server.port());
    std::string l;
    c.line(l);
    std::vector<std::string> lines;
    // ids[1] is a.bin's second part; the header block ends at the first empty line, and the body
    // after it starts with the yEnc header for part 2 of 3.
    ASSERT_EQ(c.cmd("ARTICLE <" + ids[1] + ">"), "220 0 <" + ids[1] + "> article");
    ASSERT_TRUE(c.block(lines));
    auto blank = std::find(lines.begin(), lines.end(), std::string());
    ASSERT_NE(blank, lines.end());
    EXPECT_NE(std::find(lines.begin(), blank, "Subject: \"a.bin\" yEnc (2/3)"), blank);
    EXPECT_NE(std::find(lines.begin(), blank, "Message-ID: <" + ids[1] + ">"), blank);
    EXPECT_EQ((blank + 1)->rfind("=ybegin part=2 total=3", 0), 0u);

    EXPECT_EQ(c.cmd("HEAD <" + ids[0] + ">").substr(0, 4), "221 ");
    ASSERT_TRUE(c.block(lines));
    // HEAD sends headers only, so no empty line appears.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), std::string()), lines.end());

    // STAT by number needs a group selected first.
    EXPECT_EQ(c.cmd("STAT 2"), "412 No newsgroup selected");
    EXPECT_EQ(c.cmd("GROUP alt.binaries.nothing"), "411 No such newsgroup");
    // The reply gives count, first, last and name: 6 articles numbered 1 to 6.
    EXPECT_EQ(c.cmd("GROUP alt.binaries.test"), "211 6 1 6 alt.binaries.test");
    EXPECT_EQ(c.cmd("STAT 4"), "223 4 <" + ids[3] + ">");
    EXPECT_EQ(c.cmd("STAT 7"), "423 No article with that number");
    EXPECT_EQ(c.cmd("STAT <nope@x>"), "430 No Such Article Found");
    // BODY without an argument uses the article that STAT 4 selected.
    EXPECT_EQ(c.cmd("BODY").substr(0, 6), "222 4 ");
    ASSERT_TRUE(c.block(lines));
    std::string date = c.cmd("DATE");
    // 111 followed by 14 digits, with a year starting with 20.
    EXPECT_TRUE(std::regex_match(date, std::regex("111 20\\d{12}"))) << date;
    EXPECT_EQ(c.cmd("XYZZY"), "500 Unknown command");
    EXPECT_EQ(c.cmd("QUIT"), "205 Bye");
}

TEST_F(NservTool, MissingArticlesAnswer430) {
    const fs::path list = tmp / "missing.txt";
    // This first run only learns the ids, which stay the same when the server restarts with the
    // list added.
    start({"--missing-every", "3", "--missing-offset", "1"});
    auto ids = allIds();
    ASSERT_EQ(ids.size(), 6u);
    server.stop();
    writeFile(list, "<" + ids[5] + ">\n");
    start({"--missing-every", "3", "--missing-offset", "1", "--missing-list", list.string()});
    Conn c(server.port());
    std::string l;
    c.line(l);
    // Article numbers 1 and 4 (n % 3 == 1) and the listed sixth are missing.
    const bool missing[] = {true, false, false, true, false, true};
    for (size_t i = 0; i < ids.size(); ++i) {
        for (const char* verb : {"BODY", "ARTICLE", "HEAD", "STAT"}) {
            std::string r = c.cmd(std::string(verb) + " <" + ids[i] + ">");
            if (missing[i]) {
                EXPECT_EQ(r, "430 No Such Article Found") << verb << " " << i;
            } else {
                // Any reply not starting with 4 counts as found; the multi-line replies are
                // drained so the next reply lines up.
                EXPECT_NE(r.substr(0, 1), "4") << verb << " " << i;
                std::vector<std::string> lines;
                if (std::string(verb) != "STAT") {
                    ASSERT_TRUE(c.block(lines));
                }
            }
        }
    }
}

TEST_F(NservTool, ErrorsAndWrongIdsOnDemand) {
    // With --fail-every 2, the second and fourth BODY on this connection get 502, while the first
    // and third come back with a body.
    start({"--fail-every", "2", "--fail-code", "502"});
    auto ids = allIds();
    Conn c(server.port());
    std::string l;
    c.line(l);
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        std::string r = c.cmd("BODY <" + ids[0] + ">");
        if (i % 2 == 1) {
            EXPECT_EQ(r, "502 Temporary failure");
        } else {
            EXPECT_EQ(r.substr(0, 4), "222 ");
            ASSERT_TRUE(c.block(lines));
        }
    }
    server.stop();
    start({"--wrong-id-every", "2"});
    Conn d(server.port());
    d.line(l);
    EXPECT_EQ(d.cmd("BODY <" + ids[2] + ">"), "222 0 <" + ids[2] + "> body");
    ASSERT_TRUE(d.block(lines));
    // The second reply names the id with "wrong." in front but still sends a body, which must be
    // drained.
    EXPECT_EQ(d.cmd("BODY <" + ids[2] + ">"), "222 0 <wrong." + ids[2] + "> body");
    ASSERT_TRUE(d.block(lines));
}

// A command sent ahead is answered the latency after it arrived, even while the
// reply before it is still waiting; cached bodies are the same bytes.
TEST_F(NservTool, LatencyCountsFromEachCommandsArrivalAndCachedBodiesAreTheSame) {
    // With --cache, a repeated request returns the stored body.
    start({"--latency", "400", "--cache"});
    auto ids = allIds();
    Conn c(server.port());
    std::string l;
    c.line(l);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    c.send("BODY <" + ids[0] + ">\r\n");
    // The second command goes out 200 ms after the first, while the first reply is still held
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c.send("BODY <" + ids[1] + ">\r\n");
    std::vector<std::string> first, second, again;
    ASSERT_TRUE(c.line(l));
    const auto a = Clock::now() - t0;
    EXPECT_EQ(l, "222 0 <" + ids[0] + "> body");
    ASSERT_TRUE(c.block(first));
    ASSERT_TRUE(c.line(l));
    const auto b = Clock::now() - t0;
    EXPECT_EQ(l, "222 0 <" + ids[1] + "> body");
    ASSERT_TRUE(c.block(second));
    EXPECT_GE(a, std::chrono::milliseconds(400));
    // 200 ms until it was sent plus 400 ms latency counted from its own arrival.
    EXPECT_GE(b, std::chrono::milliseconds(600));
    // Counted from when it was read, after the first reply, it would leave at 800 ms.
    EXPECT_LT(b, std::chrono::milliseconds(780));
    // Asked again, the cached body must match the first fetch line by line and still decode.
    EXPECT_EQ(c.cmd("BODY <" + ids[0] + ">"), "222 0 <" + ids[0] + "> body");
    ASSERT_TRUE(c.block(again));
    EXPECT_EQ(again, first);
    std::string data, name;
    long long begin = -1;
    EXPECT_TRUE(decodeYenc(again, data, begin, name));
}

TEST_F(NservTool, AuthinfoIsRequiredWhenConfigured) {
    start({"--user", "joe", "--pass", "s3cret"});
    auto ids = allIds();
    Conn c(server.port());
    std::string l;
    c.line(l);
    // Before logging in, article commands get 480, and PASS without USER gets 482.
    EXPECT_EQ(c.cmd("BODY <" + ids[0] + ">"), "480 Authentication required");
    EXPECT_EQ(c.cmd("AUTHINFO PASS s3cret"), "482 Authentication commands issued out of sequence");
    EXPECT_EQ(c.cmd("AUTHINFO USER joe"), "381 Password required");
    // A wrong password leaves the session unauthenticated, so GROUP still gets 480 and USER has to
    // be sent again.
    EXPECT_EQ(c.cmd("AUTHINFO PASS wrong"), "481 Authentication failed");
    EXPECT_EQ(c.cmd("GROUP alt.binaries.test"), "480 Authentication required");
    EXPECT_EQ(c.cmd("AUTHINFO USER joe"), "381 Password required");
    EXPECT_EQ(c.cmd("AUTHINFO PASS s3cret"), "281 Authentication accepted");
    EXPECT_EQ(c.cmd("BODY <" + ids[0] + ">").substr(0, 4), "222 ");
}

TEST_F(NservTool, CutsConnectionsAfterBytesOrArticles) {
    // 50,000 bytes is about half of a 100,000-byte article.
    start({"--cut-after-bytes", "50000"});
    auto ids = allIds();
    {
        // The inner scope closes this connection before the server is stopped and restarted.
        Conn c(server.port());
        std::string l;
        c.line(l);
        EXPECT_EQ(c.cmd("BODY <" + ids[0] + ">").substr(0, 4), "222 ");
        std::vector<std::string> lines;
        EXPECT_FALSE(c.block(lines));  // cut before the terminating line
        EXPECT_FALSE(lines.empty());
    }
    server.stop();
    start({"--cut-after-articles", "2"});
    Conn c(server.port());
    std::string l;
    c.line(l);
    std::vector<std::string> lines;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c.cmd("BODY <" + ids[i] + ">").substr(0, 4), "222 ");
        EXPECT_TRUE(c.block(lines));
    }
    // The third command finds the connection closed after two articles.
    EXPECT_EQ(c.cmd("BODY <" + ids[2] + ">"), "<closed>");
}

TEST_F(NservTool, StallsWithoutClosing) {
    start({"--stall-after-articles", "1"});
    auto ids = allIds();
    Conn c(server.port());
    std::string l;
    c.line(l);
    std::vector<std::string> lines;
    EXPECT_EQ(c.cmd("BODY <" + ids[0] + ">").substr(0, 4), "222 ");
    EXPECT_TRUE(c.block(lines));
    // This second command, after the one answered article, gets no reply, and the connection stays
    // open.
    c.send("BODY <" + ids[1] + ">\r\n");
    EXPECT_TRUE(c.silentFor(300));
}

TEST_F(NservTool, StopEndsOpenSessionsAndExitsCleanly) {
    start({"--stall-after-articles", "1"});
    auto ids = allIds();
    // Two sessions that stop has to end: one idle after the greeting and one stalled in the middle
    // of a command.
    Conn idle(server.port()), stalled(server.port());
    std::string l;
    ASSERT_TRUE(idle.line(l));
    ASSERT_TRUE(stalled.line(l));
    std::vector<std::string> lines;
    EXPECT_EQ(stalled.cmd("BODY <" + ids[0] + ">").substr(0, 4), "222 ");
    EXPECT_TRUE(stalled.block(lines));
    stalled.send("BODY <" + ids[1] + ">\r\n");
    EXPECT_TRUE(stalled.silentFor(100));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.stop());
    // Stop must return true within 5 s even with the stalled session open, and the idle client
    // then sees end of stream.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(idle.line(l));
}

TEST_F(NservTool, RefusesAndLimitsConnections) {
    start({"--max-connections", "1"});
    Conn a(server.port());
    std::string l;
    ASSERT_TRUE(a.line(l));
    EXPECT_EQ(l.substr(0, 4), "200 ");
    Conn b(server.port());
    ASSERT_TRUE(b.line(l));
    // The second client, beyond --max-connections 1, gets 502 as its greeting, and then the server
    // closes the connection.
    EXPECT_EQ(l, "502 Service unavailable");
    EXPECT_FALSE(b.line(l));
}

TEST_F(NservTool, SpeaksTls) {
    // A missing openssl tool fails the test instead of skipping it.
    if (!haveProgram("openssl")) GTEST_FAIL() << "openssl tool not installed";
    const fs::path cert = tmp / "cert.pem", key = tmp / "key.pem";
    // Creates a self-signed RSA key and certificate for localhost, valid for one day, with the key
    // written without a passphrase (-nodes).
    ASSERT_EQ(runCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 -keyout '" + key.string() +
                         "' -out '" + cert.string() + "' 2>/dev/null"),
              0);
    start({"--tls-cert", cert.string(), "--tls-key", key.string()});
    auto ids = allIds();
    Conn c(server.port(), true);
    ASSERT_TRUE(c.ok());
    std::string l;
    ASSERT_TRUE(c.line(l));
    EXPECT_EQ(l.substr(0, 4), "200 ");
    // ids[4] is article 5, c.bin's first part, so the decoded data must equal the first 100,000
    // bytes of c.bin.
    EXPECT_EQ(c.cmd("BODY <" + ids[4] + ">"), "222 0 <" + ids[4] + "> body");
    std::vector<std::string> lines;
    ASSERT_TRUE(c.block(lines));
    std::string data, name;
    long long begin = 0;
    ASSERT_TRUE(decodeYenc(lines, data, begin, name));
    EXPECT_TRUE(data == readFile(dir / "c.bin").substr(0, 100000));
}
