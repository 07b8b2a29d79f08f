/*
 * Runs one NL SS connection on a worker thread and passes its events to the link's own thread as
 * queued calls tagged with a generation number. open starts the thread with the current number.
 * close raises the number, interrupts the transport and joins the thread, so any call an older run
 * posted finds a different number and is dropped.
 */
#include "search/nlss/NlssLink.h"

#include <vector>

#include "nntp/NntpClient.h"
#include "nntp/SocketTransport.h"

namespace vexlo {

NlssLink::NlssLink(QObject* parent) : QObject(parent) {}

NlssLink::~NlssLink() { close(); }

template <class Fn>
void NlssLink::post(std::uint64_t generation, Fn fn) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            // The number is compared when the call runs, not when it is posted, so a close that
            // comes in between still drops the call.
            if (generation == generation_.load()) fn();
        },
        Qt::QueuedConnection);
}

void NlssLink::open(const std::string& host, quint16 port, const TSocksSettings& socks, const QByteArray& request,
                    std::int64_t maxBytes) {
    // Closing first makes sure the previous thread has been joined before the transport it uses is
    // replaced.
    close();
    transport_ = std::make_unique<SocketTransport>();
    // This is read after close has raised the number, so this run's posts match until the next
    // close or open.
    const std::uint64_t generation = generation_.load();
    thread_ = std::thread(&NlssLink::run, this, generation, host, port, socks, request, maxBytes);
}

void NlssLink::close() {
    // Whatever the old thread still posts is dropped.
    ++generation_;
    // Interrupting unblocks a pending connect, send or receive so the join can return. The
    // transport is released only after the thread ends, because run works through it.
    if (transport_) transport_->interrupt();
    if (thread_.joinable()) thread_.join();
    transport_.reset();
}

void NlssLink::run(std::uint64_t generation, std::string host, quint16 port, TSocksSettings socks, QByteArray request,
                   std::int64_t maxBytes) {
    SocketTransport& t = *transport_;
    if (t.connect(host, std::to_string(port), socks, {})) {
        post(generation, [this, why = QString::fromStdString(t.errorText())] { emit failed(Connecting, why); });
        return;
    }
    post(generation, [this] { emit connected(); });
    if (t.send(request.constData(), static_cast<std::size_t>(request.size()))) {
        post(generation, [this, why = QString::fromStdString(t.errorText())] { emit failed(Sending, why); });
        return;
    }
    post(generation, [this, n = request.size()] { emit sent(n); });
    std::vector<char> buffer(64 * 1024);
    std::int64_t total = 0;
    // The loop stops after the block that takes the total above maxBytes.
    while (total <= maxBytes) {
        std::uint16_t err = 0;
        const std::size_t n = t.receive(buffer.data(), buffer.size(), err);
        if (n == 0) {
            // An empty read with no error code, or with the closed-connection code, counts as the
            // service hanging up. Any other code is a receive failure.
            if (err == 0 || err == NntpErrConnectionClosed) post(generation, [this] { emit closedByPeer(); });
            else post(generation, [this, why = QString::fromStdString(t.errorText())] { emit failed(Receiving, why); });
            return;
        }
        total += static_cast<std::int64_t>(n);
        // The block is copied because the next read reuses the buffer.
        post(generation, [this, block = QByteArray(buffer.data(), static_cast<qsizetype>(n))] { emit received(block); });
    }
}

}  // namespace vexlo
