/*
 * A scroll area that paints the log lines itself, one line per font height. The vertical scroll
 * bar counts lines and the horizontal one counts pixels. The drain calls beginUpdate, then the
 * staging calls, then endUpdate, which commits the model and keeps the view either pinned to the
 * end or on the same lines. anchor_ is the row Shift-clicks extend from, -1 when none.
 */
#include "ui/window/LogTab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace vexlo {

LogTab::LogTab(QWidget* parent) : QAbstractScrollArea(parent), model_(this) {
    setObjectName(QStringLiteral("logtree"));
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("LOG_popup"));
    copy_ = menu_->addAction(QStringLiteral("Copy"));
    copy_->setObjectName(QStringLiteral("LOG_copymenuitem"));
    copy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    // Widget-scoped shortcuts, added to the widget below, fire only while the list has focus and
    // work without opening the menu.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    clear_ = menu_->addAction(QStringLiteral("Clear"));
    clear_->setObjectName(QStringLiteral("LOG_clearmenuitem"));
    clear_->setShortcut(QKeySequence(QStringLiteral("Del")));
    clear_->setShortcutContext(Qt::WidgetShortcut);
    addAction(copy_);
    addAction(clear_);
    connect(copy_, &QAction::triggered, this, &LogTab::copySelection);
    connect(clear_, &QAction::triggered, this, [this] {
        model_.clear();
        anchor_ = -1;
        updateScrollBars();
        viewport()->update();
    });
    connect(menu_, &QMenu::aboutToShow, this, &LogTab::prepareMenu);
    updateScrollBars();
}

// At least 1, so the row and page divisions never divide by zero.
int LogTab::lineHeight() const { return std::max(fontMetrics().height(), 1); }

int LogTab::visibleLines() const { return std::max(viewport()->height() / lineHeight(), 1); }

int LogTab::topLine() const { return verticalScrollBar()->value(); }

void LogTab::updateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(visibleLines());
    // The range is in lines: 100 lines with 20 in sight scroll from 0 to 80.
    v->setRange(0, std::max(model_.rowCount() - visibleLines(), 0));
    QScrollBar* h = horizontalScrollBar();
    // The width is estimated from the longest line's size times the average character width, plus
    // an 8 pixel margin.
    const int width = static_cast<int>(model_.longestLine()) * fontMetrics().averageCharWidth() + 8;
    h->setPageStep(viewport()->width());
    h->setRange(0, std::max(width - viewport()->width(), 0));
}

bool LogTab::atEnd() const {
    // At the end unless the last line lies more than a visible height below the scroll position.
    const QScrollBar* sb = verticalScrollBar();
    // With maximum 80, page 20 and value 65 the gap is 15, so the view still counts as at the end.
    return sb->maximum() - sb->value() <= std::max(sb->pageStep(), 1);
}

// Taken before anything is staged, because endUpdate's range change would otherwise move the
// answer.
void LogTab::beginUpdate() { wasAtEnd_ = atEnd(); }

void LogTab::endUpdate() {
    const int before = model_.rowCount();
    const int removed = model_.commit();
    if (removed == 0 && model_.rowCount() == before) return;
    QScrollBar* sb = verticalScrollBar();
    // Read before the range update, which may clamp it.
    const int value = sb->value();
    updateScrollBars();
    // The anchor moves up with the removed lines: anchor 10 with 3 removed becomes 7, and anchor 2
    // with 5 removed becomes -1.
    if (anchor_ >= 0) anchor_ = std::max(anchor_ - removed, -1);
    // Away from the end the same lines stay in sight: value 50 with 3 removed becomes 47.
    sb->setValue(wasAtEnd_ ? sb->maximum() : std::max(0, value - removed));
    viewport()->update();
}

void LogTab::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int h = lineHeight();
    const int first = topLine();
    // The extra line covers a partly visible row at the bottom.
    const int last = std::min(model_.rowCount(), first + visibleLines() + 1);
    const int x = 4 - horizontalScrollBar()->value();
    const QColor normal = palette().color(QPalette::Text);
    const QColor blue(0, 0, 255), red(255, 0, 0);
    for (int row = first, y = 0; row < last; ++row, y += h) {
        const LogModel::Line& l = model_.line(row);
        // Selected lines take the highlight colours instead of their level colour.
        if (l.selected) {
            p.fillRect(QRect(0, y, viewport()->width(), h), palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
        } else {
            p.setPen(l.level == 1 ? blue : l.level == 2 ? red : normal);
        }
        p.drawText(QRect(x, y, viewport()->width() - x, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QString::fromStdString(l.text));
    }
}

void LogTab::resizeEvent(QResizeEvent* e) {
    // Asked before the page step changes, so a list at its end stays at its end after resizing.
    const bool end = atEnd();
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
    if (end) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogTab::clickLine(int row, Qt::KeyboardModifiers mods) {
    if (row < 0 || row >= model_.rowCount()) return;
    if (mods & Qt::ControlModifier) {
        model_.setSelected(row, !model_.line(row).selected);
    } else if ((mods & Qt::ShiftModifier) && anchor_ >= 0) {
        model_.clearSelection();
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) model_.setSelected(r, true);
        viewport()->update();
        return;
    } else {
        model_.clearSelection();
        model_.setSelected(row, true);
    }
    anchor_ = row;
    viewport()->update();
}

void LogTab::selectAll() {
    for (int r = 0; r < model_.rowCount(); ++r) model_.setSelected(r, true);
    viewport()->update();
}

void LogTab::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) clickLine(topLine() + e->position().toPoint().y() / lineHeight(), e->modifiers());
    QAbstractScrollArea::mousePressEvent(e);
}

void LogTab::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

QString LogTab::selectedText() const {
    QString text;
    for (int r = 0; r < model_.rowCount(); ++r)
        if (model_.line(r).selected) text += QString::fromStdString(model_.line(r).text) + QStringLiteral("\r\n");
    return text;
}

void LogTab::copySelection() {
    // With lines but no selection, the clipboard is set to an empty text.
    if (model_.rowCount() == 0) return;
    QApplication::clipboard()->setText(selectedText());
}

void LogTab::prepareMenu() { copy_->setEnabled(model_.rowCount() > 0); }

void LogTab::contextMenuEvent(QContextMenuEvent* e) { menu_->popup(e->globalPos()); }

}  // namespace vexlo
