/*
 * Builds the FrontEnd for the window program: a check for a display, the creation of the
 * QApplication with its global settings, and the creation of the shown main window over the
 * controller.
 */
#include "ui/window/UiFrontEnd.h"

#include <QApplication>

#include "ui/shared/Icons.h"
#include "ui/window/MainWindow.h"

namespace vexlo {

FrontEnd uiFrontEnd() {
    FrontEnd f;
    f.unavailableReason = [] {
        // A reason is reported only when none of the three variables is set. An explicit
        // QT_QPA_PLATFORM counts as a display choice; otherwise the reason is empty.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return std::string("no display: DISPLAY and WAYLAND_DISPLAY are not set");
        return std::string();
    };
    f.createApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        // argc is passed by reference because QApplication keeps using it, so it must outlive the
        // application.
        auto app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Vexlo"));
        QApplication::setDesktopFileName(QStringLiteral("vexlo"));
        // The window may sit in the tray: closing it is the only way out.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(vexloIcon(IconId::Program));
        return app;
    };
    f.createWindow = [](AppController& controller) -> std::unique_ptr<QObject> {
        // The window is shown at once, and the caller owns it through the returned pointer.
        auto w = std::make_unique<MainWindow>(controller);
        w->show();
        return w;
    };
    return f;
}

}  // namespace vexlo
