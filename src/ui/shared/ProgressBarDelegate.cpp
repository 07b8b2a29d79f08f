#include "ui/shared/ProgressBarDelegate.h"

#include <QPainter>

#include "engine/ThreadRow.h"

namespace vexlo {

void ProgressBarDelegate::paintBar(QPainter* p, const QRect& cell, int percent) {
    p->fillRect(cell, Qt::white);
    const QRect frame = cell.adjusted(1, 1, -1, -1);
    p->fillRect(frame, Qt::black);
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    p->fillRect(inner, Qt::white);
    QRect done = inner;
    done.setWidth(barFillWidth(inner.width(), percent));
    if (done.width() > 0) p->fillRect(done, QColor(168, 200, 244));
}

void ProgressBarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant v = index.data(barRole_);
    const int percent = v.isValid() ? v.toInt() : -1;
    if (percent < 0) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    p->save();
    paintBar(p, option.rect, percent);
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    p->restore();
}

}  // namespace vexlo
