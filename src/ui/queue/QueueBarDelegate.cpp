/*
 * Paints a progress bar in a cell whose BarPercentRole is zero or more; a cell with -1 gets the
 * default painting. The bar's colours come from the model's bar roles, and the cell's text is
 * drawn centred over the bar.
 */
#include "ui/queue/QueueBarDelegate.h"

#include <QPainter>

#include "engine/ThreadRow.h"
#include "ui/queue/QueueModel.h"

namespace vexlo {

void QueueBarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int percent = index.data(QueueModel::BarPercentRole).toInt();
    if (percent < 0) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    // The copy is filled from the model so that opt.text holds the cell's display text, which is
    // drawn over the bar at the end.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    p->save();
    const QRect frame = option.rect.adjusted(1, 1, -1, -1);
    p->fillRect(frame, index.data(QueueModel::BarBorderRole).value<QColor>());
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    p->fillRect(inner, Qt::white);
    QRect done = inner;
    // barFillWidth turns the inner width and the percent into the width of the done part; the fill
    // is skipped when that width is zero or less.
    done.setWidth(barFillWidth(inner.width(), percent));
    if (done.width() > 0) p->fillRect(done, index.data(QueueModel::BarColorRole).value<QColor>());
    p->setPen(Qt::black);
    p->drawText(option.rect, Qt::AlignCenter, opt.text);
    p->restore();
}

}  // namespace vexlo
