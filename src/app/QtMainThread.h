#pragma once
// The main-thread hand-over over the Qt event loop of the application's thread.
#include <QObject>
#include <QThread>

#include "base/MainThread.h"

namespace vexlo {

class QtMainThread : public MainThread {
public:
    // Must be created on the thread that runs the Qt event loop.
    QtMainThread();
    void runSync(const std::function<void()>& fn) override;
    void post(std::function<void()> fn) override;
    bool isMainThread() const override;

private:
    QObject context_;
    QThread* thread_;
};

// A QtMainThread that is the installed main thread for its lifetime.
class InstalledQtMainThread : public QtMainThread {
public:
    InstalledQtMainThread() { MainThread::install(this); }
    ~InstalledQtMainThread() override { MainThread::install(nullptr); }
    InstalledQtMainThread(const InstalledQtMainThread&) = delete;
    InstalledQtMainThread& operator=(const InstalledQtMainThread&) = delete;
};

}  // namespace vexlo
