#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications): shown whether or not the tray
// icon is, never waited for. Nothing happens where no service runs.
#include <QObject>
#include <QString>

namespace vexlo {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr) : QObject(parent) {}
    // Sends one notification; false when the session bus cannot be reached.
    bool notify(const QString& summary, const QString& body, bool failure);
};

}  // namespace vexlo
