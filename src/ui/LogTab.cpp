/*
 * Shows the log model in a list filled through LogView callbacks between beginUpdate and
 * endUpdate. Changes are staged on the model and applied by commit. After that, the view either
 * follows the newest line or keeps the reader's lines in place.
 */
#include "ui/LogTab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace vexlo {

LogTab::LogTab(QWidget* parent) : QListView(parent), model_(this) {
    setObjectName(QStringLiteral("logtree"));
    setModel(&model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Per-item scrolling makes the scroll bar count rows, which endUpdate relies on when it shifts
    // by the number of removed lines.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("LOG_popup"));
    copy_ = menu_->addAction(QStringLiteral("Copy"));
    copy_->setObjectName(QStringLiteral("LOG_copymenuitem"));
    copy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    // Widget shortcuts fire only while the list has focus. Adding the actions to the list makes
    // them work without the menu open.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    clear_ = menu_->addAction(QStringLiteral("Clear"));
    clear_->setObjectName(QStringLiteral("LOG_clearmenuitem"));
    clear_->setShortcut(QKeySequence(QStringLiteral("Del")));
    clear_->setShortcutContext(Qt::WidgetShortcut);
    addAction(copy_);
    addAction(clear_);
    connect(copy_, &QAction::triggered, this, &LogTab::copySelection);
    connect(clear_, &QAction::triggered, this, [this] { model_.clear(); });
    connect(menu_, &QMenu::aboutToShow, this, &LogTab::prepareMenu);
}

bool LogTab::atEnd() const {
    // At the end unless the last line lies more than a visible height below the scroll position.
    const QScrollBar* sb = verticalScrollBar();
    // Example: maximum 500, value 480 and page step 20 give 20 <= 20, so the list is at the end.
    return sb->maximum() - sb->value() <= std::max(sb->pageStep(), 1);
}

void LogTab::beginUpdate() { wasAtEnd_ = atEnd(); }

void LogTab::endUpdate() {
    const int before = model_.rowCount();
    const int removed = model_.commit();
    // When nothing was added or removed, the scroll position is left alone.
    if (removed == 0 && model_.rowCount() == before) return;
    if (wasAtEnd_) {
        scrollToBottom();
    } else if (removed > 0) {
        QScrollBar* sb = verticalScrollBar();
        // Removing old lines moves the rest up, so the value drops by the same count to keep the
        // same lines visible.
        sb->setValue(std::max(0, sb->value() - removed));
    }
}

QString LogTab::selectedText() const {
    QModelIndexList rows = selectionModel()->selectedIndexes();
    // selectedIndexes comes in selection order, so sorting by row gives view order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& i : rows) text += QString::fromStdString(model_.line(i.row()).text) + QStringLiteral("\r\n");
    return text;
}

void LogTab::copySelection() {
    if (model_.rowCount() == 0) return;
    QApplication::clipboard()->setText(selectedText());
}

void LogTab::prepareMenu() { copy_->setEnabled(model_.rowCount() > 0); }

void LogTab::contextMenuEvent(QContextMenuEvent* e) { menu_->popup(e->globalPos()); }

}  // namespace vexlo
