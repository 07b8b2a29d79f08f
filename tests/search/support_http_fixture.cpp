/*
 * A loopback HTTP server for tests. It listens on a free localhost port, collects each
 * connection's bytes until the header block and the Content-Length body have fully arrived, parses
 * them into a FixtureRequest appended to requests, and hands that to the handler. The reply is
 * written with Connection: close and the socket is then closed; a reply marked stall sends nothing
 * and leaves the connection open. path and value let handlers read the target and its query or
 * form fields.
 */
#include "HttpFixture.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace vexlo::test {

QByteArray FixtureRequest::path() const {
    if (!target.startsWith("http://")) return target;
    const int slash = target.indexOf('/', 7);
    return slash < 0 ? QByteArray("/") : target.mid(slash);
}

QByteArray FixtureRequest::value(const QByteArray& key, bool form) const {
    // Reads a field from the query string or, with form set, from the body; keys and values are
    // percent-decoded and "+" becomes a space, e.g. "?s=t2" gives "t2"; a missing key and an empty
    // value both give an empty array.
    QByteArray q = form ? body : path();
    if (!form) {
        const int at = q.indexOf('?');
        q = at < 0 ? QByteArray() : q.mid(at + 1);
    }
    for (const QByteArray& pair : q.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq >= 0 && QByteArray::fromPercentEncoding(pair.left(eq)) == key) return QByteArray::fromPercentEncoding(pair.mid(eq + 1).replace('+', ' '));
    }
    return {};
}

HttpFixture::HttpFixture(Handler handler) : handler_(std::move(handler)) {
    // Port 0 lets the system pick a free port.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &HttpFixture::onConnection);
}

void HttpFixture::onConnection() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
        // One buffer per connection, freed when the socket disconnects.
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            FixtureRequest r;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.front().trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const int length = r.headers.value("content-length", "0").toInt();
            // Returns to wait for more bytes until the whole body has arrived.
            if (buffer->size() < end + 4 + length) return;
            r.body = buffer->mid(end + 4, length);
            // Consumed bytes are removed so the buffer holds only what follows this request.
            buffer->remove(0, end + 4 + length);
            requests.push_back(r);
            const FixtureReply reply = handler_(r);
            if (reply.stall) return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
            for (const auto& h : reply.headers) out += h.first + ": " + h.second + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.body;
            s->write(out);
            s->disconnectFromHost();
        });
    }
}

}  // namespace vexlo::test
