/*
 * Builds one shared QApplication for the UI tests, and pumps its event loop until a condition
 * holds or a time-out passes.
 */
#include "support_ui.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vexlo::test {

QApplication& uiApp() {
    // Static, since QApplication keeps argc and argv for its whole life, and here that life never
    // ends.
    static int argc = 1;
    static char arg0[] = "vexlo-ui-test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return a;
    }();
    return *app;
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
