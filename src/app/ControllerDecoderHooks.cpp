/*
 * Passes decoder events either to the desktop's opener or to the play-while-downloading object,
 * which is held by reference and must outlive these hooks.
 */
#include "app/ControllerDecoderHooks.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "postproc/PlayWhileDownloading.h"

namespace vexlo {

void ControllerDecoderHooks::openWithShell(const std::string& path) {
    // The opener is started detached; its exit status is not awaited and a failure to start is
    // ignored.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
}

void ControllerDecoderHooks::playWhileDownloading(const std::string& path, bool playStarted) {
    play_.decodedVolume(path, playStarted);
}

void ControllerDecoderHooks::playCollectionFinished() { play_.collectionFinished(); }

}  // namespace vexlo
