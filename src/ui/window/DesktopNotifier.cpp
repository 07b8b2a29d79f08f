/*
 * Sends one desktop notification through the freedesktop Notify call on the session bus without
 * waiting for a reply. A failure is marked with critical urgency (2) and anything else with normal
 * urgency (1).
 */
#include "ui/window/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace vexlo {

bool DesktopNotifier::notify(const QString& summary, const QString& body, bool failure) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(failure ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vexlo"));
    // Arguments go in the spec's order: app name, replaces id 0 (a new notification), icon,
    // summary, body escaped since it may be read as markup, no actions, hints, and expiry -1 for
    // the server default.
    m << QStringLiteral("Vexlo") << uint(0) << QStringLiteral("vexlo") << summary << body.toHtmlEscaped()
      << QStringList() << hints << int(-1);
    // The reply (the notification's id) is not needed.
    return bus.send(m);
}

}  // namespace vexlo
