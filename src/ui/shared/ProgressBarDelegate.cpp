/*
 * Draws a percent bar with the cell's display text over it when the bar role holds a non-negative
 * value; an invalid or negative value falls back to the default delegate painting.
 */
#include "ui/shared/ProgressBarDelegate.h"

#include <QPainter>

#include "engine/ThreadRow.h"

namespace vexlo {

void ProgressBarDelegate::paintBar(QPainter* p, const QRect& cell, int percent, const QColor& frameColour,
                                   const QColor& fill) {
    // Nested 1 px layers: a 100x20 cell gets a 98x18 frame and a 96x16 white inner box, from which
    // the fill width is taken.
    p->fillRect(cell, Qt::white);
    const QRect frame = cell.adjusted(1, 1, -1, -1);
    p->fillRect(frame, frameColour);
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    p->fillRect(inner, Qt::white);
    QRect done = inner;
    done.setWidth(barFillWidth(inner.width(), percent));
    if (done.width() > 0) p->fillRect(done, fill);
}

void ProgressBarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant v = index.data(barRole_);
    const int percent = v.isValid() ? v.toInt() : -1;
    if (percent < 0) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    p->save();
    const QVariantList colours = colourRole_ >= 0 ? index.data(colourRole_).toList() : QVariantList();
    // Any colour list other than exactly two entries uses the default colours.
    if (colours.size() == 2) paintBar(p, option.rect, percent, colours[0].value<QColor>(), colours[1].value<QColor>());
    else paintBar(p, option.rect, percent);
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    p->restore();
}

}  // namespace vexlo
