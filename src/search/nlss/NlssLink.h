#pragma once
// One TCP connection of the NL SS client, on a thread of its own: it connects
// (through the SOCKS 4, 4a or 5 proxy when one is set), sends the request once
// and hands every received block to the main thread. Its signals arrive on the
// thread that owns the link; none arrives after close().
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "nntp/SocksSettings.h"

namespace vexlo {

class SocketTransport;

class NlssLink : public QObject {
    Q_OBJECT
public:
    enum Stage { Connecting, Sending, Receiving };

    explicit NlssLink(QObject* parent = nullptr);
    ~NlssLink() override;

    // Connects to host:port and sends `request`; at most `maxBytes` + one block are read.
    // A link that is still open is closed first.
    void open(const std::string& host, quint16 port, const TSocksSettings& socks, const QByteArray& request,
              std::int64_t maxBytes);
    // Ends the connection and waits for its thread.
    void close();

signals:
    void connected();
    void sent(qint64 bytes);
    void received(const QByteArray& block);
    // The service ended the connection (an orderly close or a reset).
    void closedByPeer();
    void failed(vexlo::NlssLink::Stage stage, const QString& why);

private:
    void run(std::uint64_t generation, std::string host, quint16 port, TSocksSettings socks, QByteArray request,
             std::int64_t maxBytes);
    // Runs `fn` on the owner's thread unless the link was closed or opened again meanwhile.
    template <class Fn>
    void post(std::uint64_t generation, Fn fn);

    std::unique_ptr<SocketTransport> transport_;
    std::thread thread_;
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace vexlo
