/*
 * Builds the status bar's nine panels and three context menus, and reports user actions through
 * the Hooks callbacks, each checked before being called. Panels 2 and 8 are the speed graph and a
 * tool button; the others are PanelLabels whose click callbacks open menus or call hooks. shown_
 * mirrors the visibility of panels 0..6: applyWidths and the SB_popup items write it, and the menu
 * reads it on opening to tick its items. setTexts only touches labels whose text or style changes.
 */
#include "ui/window/MainStatusBar.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "ui/shared/Icons.h"
#include "ui/window/PanelLabel.h"
#include "ui/window/SpeedGraphWidget.h"
#include "ui/window/TrayIcon.h"

namespace vexlo {

MainStatusBar::MainStatusBar(Hooks hooks, QWidget* parent) : QStatusBar(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);

    speedMenu_ = new QMenu(this);
    speedMenu_->setObjectName(QStringLiteral("BW_popup"));
    const char* const levels[] = {"No limit", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%", "10%"};
    // Item i is handed to the owner as levelOfSpeedItem(i); prepareSpeedMenu maps back with
    // speedItemOfLevel to tick the current item.
    for (int i = 0; i < 10; ++i) {
        QAction* a = speedMenu_->addAction(QLatin1String(levels[i]));
        a->setObjectName(QStringLiteral("BW_limit%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            if (hooks_.chooseLevel) hooks_.chooseLevel(levelOfSpeedItem(i));
        });
    }
    connect(speedMenu_, &QMenu::aboutToShow, this, &MainStatusBar::prepareSpeedMenu);

    bytesMenu_ = new QMenu(this);
    bytesMenu_->setObjectName(QStringLiteral("TRBYTES_popup"));
    QAction* reset = bytesMenu_->addAction(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("TRBYTES_resetmenuitem"));
    connect(reset, &QAction::triggered, this, [this] {
        if (hooks_.resetTransferred) hooks_.resetTransferred();
    });

    panelsMenu_ = new QMenu(this);
    panelsMenu_->setObjectName(QStringLiteral("SB_popup"));
    const char* const names[] = {"Bandwidth limit", "Speed", "Speed graph", "Queue size", "ETA", "Transfered bytes",
                                 "Free space"};
    // Item i controls panel i, so these seven items cover panels 0..6; the spare area and the
    // button cannot be hidden here.
    for (int i = 0; i < 7; ++i) {
        QAction* a = panelsMenu_->addAction(QLatin1String(names[i]));
        a->setObjectName(QStringLiteral("SB_panel%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i](bool on) {
            shown_[static_cast<std::size_t>(i)] = on;
            panels_[static_cast<std::size_t>(i)]->setVisible(on);
            if (hooks_.panelShown) hooks_.panelShown(i, on);
        });
    }
    connect(panelsMenu_, &QMenu::aboutToShow, this, [this] {
        const auto items = panelsMenu_->actions();
        // Ticks come from shown_ rather than from the widgets' visibility.
        for (int i = 0; i < items.size(); ++i) items[i]->setChecked(shown_[static_cast<std::size_t>(i)]);
    });

    for (int i = 0; i < kPanels; ++i) {
        QWidget* w = nullptr;
        if (i == 2) {
            w = graph_ = new SpeedGraphWidget(this);
        } else if (i == 8) {
            connections_ = new QToolButton(this);
            connections_->setAutoRaise(true);
            connections_->setIconSize(QSize(16, 16));
            connect(connections_, &QToolButton::clicked, this, [this] {
                if (hooks_.toggleConnections) hooks_.toggleConnections();
            });
            w = connections_;
        } else {
            auto* l = new PanelLabel(this);
            l->setFrameShape(QFrame::StyledPanel);
            l->setFrameShadow(QFrame::Sunken);
            l->setContentsMargins(4, 0, 4, 0);
            // The spare area gets a small minimum width and, below, the only stretch factor, so it
            // absorbs the bar's leftover width.
            if (i == 7) l->setMinimumWidth(20);
            w = l;
        }
        w->setObjectName(QStringLiteral("statuspanel%1").arg(i));
        panels_[static_cast<std::size_t>(i)] = w;
        addWidget(w, i == 7 ? 1 : 0);  // panels left to right, the spare area takes the rest
    }
    // These casts rely on panels 0, 3, 5 and 7 being PanelLabels, as the loop above builds them.
    auto* limit = static_cast<PanelLabel*>(panels_[0]);
    // Left click on the limit panel opens the speed menu at the click point. Double clicks on the
    // queue and transferred panels cycle their display modes through the hooks.
    limit->clicked = [this](QPoint at) { speedMenu_->popup(at); };
    static_cast<PanelLabel*>(panels_[3])->doubleClicked = [this](QPoint) {
        if (hooks_.cycleQueueMode) hooks_.cycleQueueMode();
    };
    auto* bytes = static_cast<PanelLabel*>(panels_[5]);
    bytes->doubleClicked = [this](QPoint) {
        if (hooks_.cycleTransferredMode) hooks_.cycleTransferredMode();
    };
    bytes->rightClicked = [this](QPoint at) { bytesMenu_->popup(at); };
    static_cast<PanelLabel*>(panels_[7])->rightClicked = [this](QPoint at) { panelsMenu_->popup(at); };
    // Starts with the icon for the shown state.
    setConnectionsShown(true);
}

QString MainStatusBar::panelText(int i) const {
    // Panels that are not labels give an empty text.
    if (auto* l = qobject_cast<QLabel*>(panels_[static_cast<std::size_t>(i)])) return l->text();
    return {};
}

// Meant only for label panels. Skipping an unchanged text avoids a needless relayout and repaint.
void MainStatusBar::setLabel(int i, const std::string& text) {
    auto* l = static_cast<QLabel*>(panels_[static_cast<std::size_t>(i)]);
    const QString t = QString::fromStdString(text);
    if (l->text() != t) l->setText(t);
}

void MainStatusBar::setTexts(const Texts& t) {
    setLabel(0, t.limit);
    setLabel(1, t.speed);
    setLabel(3, t.queue);
    setLabel(4, t.eta);
    setLabel(5, t.transferred);
    setLabel(6, t.freeSpace);
    auto* free = static_cast<QLabel*>(panels_[6]);
    // Low free space paints panel 6 white on red; otherwise the style sheet is emptied back to the
    // default look.
    const QString css = t.lowSpace ? QStringLiteral("color: white; background: rgb(200, 0, 0);") : QString();
    if (free->styleSheet() != css) free->setStyleSheet(css);
}

void MainStatusBar::setHint(int panel, const QString& hint) {
    panels_[static_cast<std::size_t>(panel)]->setToolTip(hint);
}

void MainStatusBar::applyWidths(const std::array<int, 7>& widths, const std::array<bool, 7>& shown) {
    shown_ = shown;
    for (int i = 0; i < 7; ++i) {
        QWidget* w = panels_[static_cast<std::size_t>(i)];
        w->setVisible(shown[static_cast<std::size_t>(i)]);
        // At least the stored width; a longer text widens the panel rather than being cut.
        if (i != 2) w->setMinimumWidth(std::max(widths[static_cast<std::size_t>(i)], 0));
    }
}

void MainStatusBar::setConnectionsShown(bool shown) { connections_->setIcon(imageListIcon(shown ? 6 : 5)); }

void MainStatusBar::prepareSpeedMenu() {
    // With no limitLevel hook, level 0 is assumed.
    const int item = speedItemOfLevel(hooks_.limitLevel ? hooks_.limitLevel() : 0);
    const auto items = speedMenu_->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == item);
}

}  // namespace vexlo
