#include "app/ControllerDecoderHooks.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vexlo {

void ControllerDecoderHooks::openWithShell(const std::string& path) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
}

}  // namespace vexlo
