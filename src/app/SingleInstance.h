#pragma once
// One instance per user: the first instance listens on a local socket that only
// its user may open; a later one hands its "|"-joined command line over and ends.
// The same socket carries the four-letter control commands.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace vexlo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Message kinds on the socket: a byte, a 32-bit length, the payload; the answer is a 32-bit integer.
    static constexpr char kCommandLine = 'L';
    static constexpr char kControl = 'C';

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket path; with ownInstance a unique one (the "mi" switch).
    static QString socketPath(bool ownInstance);

    // Starts listening. False when another instance already listens there.
    bool listen(const QString& path);
    QString serverPath() const;

    // Client side: sends a message and waits for the answer; nullopt-like -2 when nobody answers.
    static int send(const QString& path, char kind, const std::string& payload, int timeoutMs = 5000);

    // Handlers run on the main thread; the control handler returns 1337 or -1.
    std::function<void(const std::string& commandLine)> onCommandLine;
    std::function<int(const std::string& payload)> onControl;

private:
    void acceptConnection();
    void readClient(QLocalSocket* s);
    QLocalServer* server_ = nullptr;
};

}  // namespace vexlo
