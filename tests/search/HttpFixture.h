#pragma once
// A small HTTP/1.1 server on loopback for the search-site and RSS tests: it
// records every request and answers through a handler. Used as a proxy it
// sees absolute addresses in the request line and records those.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <vector>

namespace vexlo::test {

struct FixtureRequest {
    QByteArray method;
    QByteArray target;  // as in the request line (absolute through a proxy)
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    // The target without scheme and host: path and query.
    QByteArray path() const;
    // A query or form value ("" when missing); form: from the body instead.
    QByteArray value(const QByteArray& key, bool form = false) const;
};

struct FixtureReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool stall = false;  // send nothing, keep the connection open
};

class HttpFixture : public QObject {
public:
    using Handler = std::function<FixtureReply(const FixtureRequest&)>;
    explicit HttpFixture(Handler handler);
    quint16 port() const { return server_.serverPort(); }
    QByteArray root() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    std::vector<FixtureRequest> requests;

private:
    void onConnection();
    QTcpServer server_;
    Handler handler_;
};

}  // namespace vexlo::test
