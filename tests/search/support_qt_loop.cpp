#include "QtLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace vexlo::test {

void ensureQtApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "nlss-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    // The timer wakes the blocking wait, so the loop sleeps between events.
    QTimer tick;
    tick.start(20);
    while (!done() && t.elapsed() < timeout.count()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace vexlo::test
