/*
 * Turns an image-list index into the queue's icon. A known index takes its theme icon, or a drawn
 * round mark in its row colour when the theme has none. Each index is resolved once and then
 * served from a cache.
 */
#include "ui/queue/QueueIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace vexlo {

namespace {

struct QueueIconRow {
    int index;
    const char* themeName;
    QColor mark;
};

const QueueIconRow kRows[] = {
    {0, "media-playback-start", QColor(40, 160, 40)},  {1, "media-playback-pause", QColor(200, 150, 0)},
    {2, "go-down", QColor(40, 90, 200)},               {31, "view-refresh", QColor(200, 60, 60)},
    {25, "package-x-generic", QColor(140, 90, 40)},    {23, "list-add", QColor(40, 160, 40)},
    {24, "list-remove", QColor(200, 60, 60)},
};

// A filled round mark in the row's colour, for desktops without the theme icon.
QIcon drawnMark(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pm);
}

}  // namespace

QIcon queueIcon(int index) {
    // The cache also keeps the null icon of an index missing from kRows, so a lookup of an unused
    // index scans the table only once.
    static QHash<int, QIcon> cache;
    const auto hit = cache.constFind(index);
    if (hit != cache.constEnd()) return *hit;
    QIcon icon;
    // The loop does not stop at a match, so if an index were listed twice its last row would win.
    for (const auto& row : kRows)
        if (row.index == index) icon = QIcon::fromTheme(QLatin1String(row.themeName), drawnMark(row.mark));
    cache.insert(index, icon);
    return icon;
}

}  // namespace vexlo
