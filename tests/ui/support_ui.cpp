#include "support_ui.h"

namespace vexlo::test {

QApplication& uiApp() {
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

}  // namespace vexlo::test
