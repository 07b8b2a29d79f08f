// The HTTP client of the search tabs and the RSS tab against a loopback peer
// that misbehaves: a 2 GB body, a gzip bomb, broken gzip, headers that never
// end, a body of one byte at a time, an entity storm. Each request ends
// within its (lowered) deadline with a clear error and little memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

#include "HttpFixture.h"
#include "QtLoop.h"
#include "search/sites/HttpFetcher.h"
#include "support/TestSupport.h"
#include "config/Options.h"
#include "search/sites/SiteSearch.h"

using namespace vexlo;
using namespace vexlo::test;
using namespace std::chrono_literals;

namespace {

// Peak resident memory of this process in bytes.
long long peakRss() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is in kilobytes on Linux. As a high-water mark it only grows, so tests compare how
    // much it rose.
    return static_cast<long long>(u.ru_maxrss) * 1024;
}

// Answers each request (once its header has arrived) by running `serve` on the socket.
class RawPeer : public QObject {
public:
    using Serve = std::function<void(QTcpSocket*)>;
    explicit RawPeer(Serve serve) : serve_(std::move(serve)) {
        // Port 0 lets the system pick a free port; url() reads it back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // A per-connection buffer, held by the lambda so it lasts as long as the
                // connection's handler.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // Waits for the blank line that ends the request header before answering.
                    if (buffer->contains("\r\n\r\n") && !buffer->isEmpty()) {
                        buffer->clear();
                        buffer->append('\0');  // answered: later bytes are ignored
                        serve_(s);
                    }
                });
            }
        });
    }
    // The path is "/feed" by default.
    QUrl url(const char* path = "/feed") const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

private:
    QTcpServer server_;
    Serve serve_;
};

// Writes `total` bytes of `fill` to the socket as fast as the peer reads them, block by block.
void streamBytes(QTcpSocket* s, qint64 total, char fill) {
    auto left = std::make_shared<qint64>(total);
    // A shared count of the bytes still to send, kept across refills.
    auto more = [s, left, fill] {
        const QByteArray block(256 * 1024, fill);
        // Keeps at most four 256 KiB blocks queued, so a 2 GiB body never sits in memory; each
        // bytesWritten signal refills the queue.
        while (*left > 0 && s->bytesToWrite() < 4 * block.size()) {
            const qint64 n = std::min<qint64>(*left, block.size());
            s->write(block.constData(), n);
            *left -= n;
        }
    };
    QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
    more();
}

// Every `ms` milliseconds, writes what `next` gives.
void drip(QTcpSocket* s, int ms, std::function<QByteArray()> next) {
    // The timer is parented to the socket, so it stops and is freed with it.
    auto* t = new QTimer(s);
    QObject::connect(t, &QTimer::timeout, s, [s, next] {
        if (s->state() == QAbstractSocket::ConnectedState) s->write(next());
    });
    t->start(ms);
}

QByteArray gzipOf(qint64 zeros) {
    z_stream z{};
    // Window bits of 16 + 15 make zlib write a gzip wrapper instead of its own.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::vector<unsigned char> in(1 << 20, 0);
    std::vector<unsigned char> buf(1 << 16);
    // The condition is always true, so only the break after Z_STREAM_END ends the loop; zero input
    // finishes on the first pass.
    for (qint64 left = zeros; left > 0 || true;) {
        const auto n = static_cast<uInt>(std::min<qint64>(left, static_cast<qint64>(in.size())));
        left -= n;
        z.next_in = in.data();
        z.avail_in = n;
        // Finishes with the last chunk. 64 MiB of zeros goes in as 64 chunks of 1 MiB, the 64th
        // with Z_FINISH.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            rc = deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && rc == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

struct Outcome {
    bool done = false;
    HttpResult result;
    std::chrono::milliseconds took{0};
};

// Runs one request; `guard` only stops a run that never ends.
Outcome fetch(HttpFetcher& http, const HttpRequest& request, std::chrono::milliseconds guard = 20s) {
    Outcome o;
    // Scoped to this call: a later fetch on the same fetcher must not write into this `o`.
    QObject scope;
    // The finished signal is connected in scope's context, so the connection ends when fetch
    // returns.
    QObject::connect(&http, &HttpFetcher::finished, &scope, [&o](const HttpResult& r) {
        o.result = r;
        o.done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(http.start(request));
    // guard is only a backstop; a fetch that never ends shows up as done being false.
    spinUntil([&] { return o.done; }, guard);
    o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return o;
}

class HostilePeer : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }
};

TEST_F(HostilePeer, TwoGigabyteBodyStopsAtTheReplyCap) {
    RawPeer peer([](QTcpSocket* s) {
        // A Content-Length of 2^31 does not fit a signed 32-bit int.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\nContent-Type: text/html\r\n\r\n");
        streamBytes(s, 2147483648LL, 'x');
    });
    HttpFetcher http;
    // An 8 MiB cap; the body must stop there.
    http.setMaxBody(8 << 20);
    http.setDeadline(10000);
    const long long before = peakRss();
    const Outcome o = fetch(http, {peer.url()});
    ASSERT_TRUE(o.done);
    EXPECT_FALSE(o.result.ok());
    EXPECT_TRUE(o.result.tooLarge);
    EXPECT_TRUE(o.result.error.contains("larger than")) << o.result.error.toStdString();
    EXPECT_LE(o.result.body.size(), 8 << 20);
    // Less than 256 MiB of peak growth while 2 GiB is offered.
    EXPECT_LT(peakRss() - before, 256LL << 20);
}

TEST_F(HostilePeer, GzipBombIsRefused) {
    const QByteArray bomb = gzipOf(64LL << 20);  // 64 MiB of zeros in a few hundred KiB
    RawPeer peer([bomb](QTcpSocket* s) {
        s->write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) +
                 "\r\n\r\n" + bomb);
    });
    HttpFetcher http;
    http.setMaxBody(1 << 20);
    http.setDeadline(10000);
    HttpRequest request{peer.url()};
    // Asks for gzip, so the fetcher inflates the reply.
    request.gzip = true;
    const long long before = peakRss();
    const Outcome o = fetch(http, request);
    ASSERT_TRUE(o.done);
    EXPECT_FALSE(o.result.ok()) << o.result.body.size();
    EXPECT_FALSE(o.result.error.isEmpty());
    EXPECT_LE(o.result.body.size(), 1 << 20);
    EXPECT_LT(peakRss() - before, 256LL << 20);
}

TEST_F(HostilePeer, BrokenGzipIsATransferErrorNotAnEmptyReply) {
    RawPeer peer([](QTcpSocket* s) {
        // A gzip header, then a deflate block of the reserved type 3.
        const QByteArray junk("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xff\xff\xff not deflate data", 31);
        s->write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(junk.size()) +
                 "\r\nConnection: close\r\n\r\n" + junk);
        s->disconnectFromHost();
    });
    HttpFetcher http;
    HttpRequest request{peer.url()};
    request.gzip = true;
    const Outcome o = fetch(http, request);
    ASSERT_TRUE(o.done);
    // The status line was fine, so the failure must come from the body.
    EXPECT_EQ(o.result.status, 200);
    EXPECT_FALSE(o.result.ok()) << o.result.body.size() << " bytes: " << o.result.body.toStdString();
    EXPECT_FALSE(o.result.error.isEmpty());
}

TEST_F(HostilePeer, SlowPeersEndAtTheDeadline) {
    struct Case {
        const char* name;
        RawPeer::Serve serve;
    } cases[] = {
        {"headers that never end",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\n");
             drip(s, 50, [n = 0]() mutable { return "X-Header-" + QByteArray::number(n++) + ": more\r\n"; });
         }},
        {"one byte at a time",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
             drip(s, 100, [] { return QByteArray("<"); });
         }},
    };
    for (const Case& c : cases) {
        RawPeer peer(c.serve);
        HttpFetcher http;
        http.setTimeout(5000);  // never idle that long: only the deadline can end it
        // A 1.5 s deadline for the whole reply, headers and body alike.
        http.setDeadline(1500);
        const Outcome o = fetch(http, {peer.url()});
        ASSERT_TRUE(o.done) << c.name;
        EXPECT_TRUE(o.result.timedOut) << c.name << ": " << o.result.error.toStdString() << " status " << o.result.status
                                       << " after " << o.took.count() << " ms";
        EXPECT_FALSE(o.result.ok()) << c.name;
        EXPECT_TRUE(o.result.error.contains("no complete reply within")) << c.name << ": " << o.result.error.toStdString();
        // Taking well past the 1.5 s deadline counts as a failure.
        EXPECT_LT(o.took, 10s) << c.name;
        // Not busy afterwards, so the fetcher can take another request.
        EXPECT_FALSE(http.busy()) << c.name;
    }
}

TEST_F(HostilePeer, SilentPeerEndsAtTheInactivityTimeOut) {
    RawPeer peer([](QTcpSocket*) {});
    HttpFetcher http;
    // 700 ms of silence ends the request well before the 20 s deadline.
    http.setTimeout(700);
    http.setDeadline(20000);
    const Outcome o = fetch(http, {peer.url()});
    ASSERT_TRUE(o.done);
    EXPECT_FALSE(o.result.ok());
    // timedOut marks the deadline only, not inactivity.
    EXPECT_FALSE(o.result.timedOut);
    EXPECT_TRUE(o.result.error.contains("no data for")) << o.result.error.toStdString();
}

TEST_F(HostilePeer, FetcherTakesANewRequestAfterADeadline) {
    int served = 0;
    RawPeer peer([&served](QTcpSocket* s) {
        // The first request sends 10 bytes at one per 200 ms, which needs 2 s, past the 800 ms
        // deadline.
        if (served++ == 0) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
            drip(s, 200, [] { return QByteArray("x"); });
        } else {
            // Later requests get a complete two-byte reply, and the connection closes.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            s->disconnectFromHost();
        }
    });
    HttpFetcher http;
    http.setDeadline(800);
    // Ends by the deadline; the same fetcher is reused below.
    EXPECT_TRUE(fetch(http, {peer.url()}).result.timedOut);
    const Outcome again = fetch(http, {peer.url()});
    ASSERT_TRUE(again.done);
    EXPECT_TRUE(again.result.ok()) << again.result.error.toStdString();
    EXPECT_EQ(again.result.body, "ok");
}

TEST_F(HostilePeer, LastSetCookieCounts) {
    HttpFixture site([](const FixtureRequest&) {
        FixtureReply r;
        r.body = "page";
        r.headers = {{"Set-Cookie", "first=1; path=/"}, {"Set-Cookie", "second=2; path=/"}, {"Set-Cookie", "last=3; path=/"}};
        return r;
    });
    HttpFetcher http;
    const Outcome o = fetch(http, {QUrl(QString::fromLatin1(site.root() + "/"))});
    ASSERT_TRUE(o.done);
    // Of the three Set-Cookie headers, the result keeps the last one's name=value without its
    // attributes.
    EXPECT_EQ(o.result.setCookie, "last=3");
}

TEST_F(HostilePeer, EntityStormPageIsReadInOnePass) {
    // A 16 MiB results page whose subject is nothing but "&": the list gets the row.
    const std::string storm(16 << 20, '&');
    // One results row whose span holds the 16 MiB subject.
    const QByteArray page = QByteArray("<html><h3>Results</h3><table><tr bgcolor=\"#FFFFFF\"><td>1</td><td>"
                                       "<input type=\"checkbox\" name=\"77\"></td><td><span class=\"s\">") +
                            QByteArray::fromStdString(storm) +
                            "</span></td><td>p</td><td>g</td><td>1d</td></tr></table><table></table></html>";
    HttpFixture site([&page](const FixtureRequest&) {
        FixtureReply r;
        r.body = page;
        return r;
    });
    TempDir dir;
    TOptions options;
    options.Services.BinsearchRoot = site.root().toStdString();
    SiteSearch search(SiteKind::Binsearch, options, dir.path());
    // A 32 MiB cap, so the 16 MiB page is read whole.
    search.fetcher().setMaxBody(32 << 20);
    const long long before = peakRss();
    SiteQuery query;
    query.text = "storm";
    ASSERT_TRUE(search.search(query));
    ASSERT_TRUE(spinUntil([&] { return !search.busy(); }, 60s));
    ASSERT_EQ(search.rows().size(), 1u);
    // The subject is kept at full length.
    EXPECT_EQ(search.rows()[0].subject.size(), storm.size());
    // Under 512 MiB of peak growth for a 16 MiB page.
    EXPECT_LT(peakRss() - before, 512LL << 20);
}

}  // namespace
