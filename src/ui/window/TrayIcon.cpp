/*
 * Builds the tray icon, its pictures and its menu. All state comes from the Hooks callbacks:
 * prepareMenu reads connected, paused, scheduler and limitLevel just before the menu opens, and
 * the actions call the toggle, chooseLevel, showWindow and exit hooks. Each speed picture is drawn
 * once per index and then reused from a static cache, and setSpeedIndex swaps the icon only when
 * the index changes.
 */
#include "ui/window/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <array>

#include "ui/shared/Icons.h"

namespace vexlo {

// item 0 gives 0, item 1 gives 9 and item 9 gives 1. Items above 9 count as 9 and negative items
// as 0. The formula is its own inverse on 0..9, so both functions share it.
int levelOfSpeedItem(int item) { return item <= 0 ? 0 : 10 - std::min(item, 9); }
int speedItemOfLevel(int level) { return level <= 0 ? 0 : 10 - std::min(level, 9); }

QIcon traySpeedIcon(int index) {
    // A function-local static: each of the 18 icons is built on its first request and kept for the
    // program's lifetime.
    static std::array<QIcon, 18> cache;
    // Out-of-range indexes are clamped, so 25 draws the full column of index 17.
    index = std::clamp(index, 0, 17);
    QIcon& icon = cache[static_cast<std::size_t>(index)];
    if (!icon.isNull()) return icon;
    // Several sizes in one QIcon let the tray pick the closest pixmap for its scale.
    for (int size : {16, 22, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor body = index == 0 ? QColor(120, 130, 140) : QColor(30, 90, 168);
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        // A rising column on the right: 1/17 of the height per step.
        if (index > 0) {
            // For a 16 px icon at index 17 the column is 12 px tall and runs from y 2 to 14; index
            // 0 draws no column.
            const qreal h = (size - 4) * index / 17.0;
            p.setBrush(QColor(120, 230, 120));
            p.drawRect(QRectF(size * 0.62, size - 2 - h, size * 0.26, h));
        }
        // The program's "V".
        QPen pen(Qt::white, std::max(1.5, size / 9.0));
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // With a column present the V is drawn within the left 60% so it stays clear of the
        // column.
        const qreal w = index > 0 ? size * 0.6 : size;
        p.drawPolyline(QPolygonF({QPointF(w * 0.2, size * 0.25), QPointF(w * 0.5, size * 0.78), QPointF(w * 0.8, size * 0.25)}));
        // The painter must end before the pixmap is added, or the pixmap would still be in use for
        // painting.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

TrayIcon::TrayIcon(Hooks hooks, QObject* parent) : QSystemTrayIcon(parent), hooks_(std::move(hooks)) {
    // The menu has no parent because the tray icon is not a widget; the destructor deletes it.
    menu_ = new QMenu();
    menu_->setObjectName(QStringLiteral("tray_popup"));
    connect_ = menu_->addAction(QStringLiteral("Connect"));
    connect_->setObjectName(QStringLiteral("tray_connectmenuitem"));
    pause_ = menu_->addAction(QStringLiteral("Pause"));
    pause_->setObjectName(QStringLiteral("tray_pausemenuitem"));
    scheduler_ = menu_->addAction(QStringLiteral("Scheduler"));
    scheduler_->setObjectName(QStringLiteral("tray_schedulermenuitem"));
    // Only the check marks are set here; prepareMenu sets them again each time the menu opens.
    for (QAction* a : {connect_, pause_, scheduler_}) a->setCheckable(true);
    limit_ = menu_->addMenu(QStringLiteral("Limit"));
    limit_->menuAction()->setObjectName(QStringLiteral("tray_limitmenuitem"));
    const char* const levels[] = {"No limit", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%", "10%"};
    for (int i = 0; i < 10; ++i) {
        QAction* a = limit_->addAction(QLatin1String(levels[i]));
        a->setObjectName(QStringLiteral("tray_limit%1").arg(i));
        a->setCheckable(true);
        // Each item captures its own index. The chooseLevel hook may be empty; the other hooks are
        // called without a check and so must be set.
        connect(a, &QAction::triggered, this, [this, i] {
            if (hooks_.chooseLevel) hooks_.chooseLevel(levelOfSpeedItem(i));
        });
    }
    menu_->addSeparator();
    QAction* show = menu_->addAction(QStringLiteral("Show Vexlo"));
    show->setObjectName(QStringLiteral("tray_showmenuitem"));
    QAction* exit = menu_->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("tray_exitmenuitem"));

    connect(connect_, &QAction::triggered, this, [this] { hooks_.toggleConnect(); });
    connect(pause_, &QAction::triggered, this, [this] { hooks_.togglePause(); });
    connect(scheduler_, &QAction::triggered, this, [this] { hooks_.toggleScheduler(); });
    connect(show, &QAction::triggered, this, [this] { hooks_.showWindow(); });
    connect(exit, &QAction::triggered, this, [this] { hooks_.exit(); });
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::prepareMenu);
    connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A single click (Trigger) or a double click both bring the window back.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) hooks_.showWindow();
    });
    setContextMenu(menu_);
    // index_ starts at -1, so this first call always sets an icon.
    setSpeedIndex(0);
}

TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::prepareMenu() {
    connect_->setChecked(hooks_.connected());
    pause_->setChecked(hooks_.paused());
    scheduler_->setChecked(hooks_.scheduler());
    const int item = speedItemOfLevel(hooks_.limitLevel());
    const auto items = limit_->actions();
    // The Limit items are not exclusive on their own, so exactly one check is set here: level 9
    // gives item 1, "90%".
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == item);
}

void TrayIcon::setSpeedIndex(int index) {
    if (index == index_) return;
    index_ = index;
    setIcon(traySpeedIcon(index));
}

}  // namespace vexlo
