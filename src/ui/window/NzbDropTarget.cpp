/*
 * Connects a window to NZB imports dropped from outside the program. The constructor turns on
 * drops for the window and installs this object as its event filter; the filter accepts drags and
 * drops only when they come from another application and carry at least one importable local file,
 * and it then hands the filtered paths to the import callback. The object is parented to the
 * window, so it lives exactly as long as the window does.
 */
#include "ui/window/NzbDropTarget.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vexlo {

// The window becomes the QObject parent, so it owns and deletes this filter.
NzbDropTarget::NzbDropTarget(QWidget* window, Import import) : QObject(window), import_(std::move(import)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

std::vector<std::string> NzbDropTarget::importablePaths(const QList<QUrl>& urls) {
    std::vector<std::string> out;
    for (const QUrl& u : urls) {
        // Remote URLs are skipped, so a drop of only web links yields an empty list.
        if (!u.isLocalFile()) continue;
        const QString path = u.toLocalFile();
        const QString lower = path.toLower();
        // The suffix test runs on the lower-cased path, so "A.NZB" matches. The break stops after
        // the first match, so no path is pushed twice.
        for (const char* ext : {".nzb", ".zip", ".gz", ".rar"})
            if (lower.endsWith(QLatin1String(ext))) {
                out.push_back(path.toStdString());
                break;
            }
    }
    return out;
}

bool NzbDropTarget::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        auto* d = static_cast<QDropEvent*>(e);
        // A non-null source means the drag started inside this application, so internal drags are
        // left alone. Returning true keeps the event away from the watched widget.
        if (!d->source() && !importablePaths(d->mimeData()->urls()).empty()) {
            d->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (e->type() == QEvent::Drop) {
        auto* d = static_cast<QDropEvent*>(e);
        const auto paths = importablePaths(d->mimeData()->urls());
        // The checks are repeated here because a drop can arrive without an accepted DragMove
        // before it.
        if (d->source() || paths.empty()) return false;
        d->acceptProposedAction();
        // Shift is read at the moment of the drop, so holding it then gives paused imports.
        if (import_) import_(paths, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        return true;
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace vexlo
