#pragma once
// Paints the Status column of the download queue: the cell shrunk by one pixel
// filled with the row's border colour, one more pixel white, then the done
// part in the row's bar colour, with the progress text over it.
#include <QStyledItemDelegate>

namespace vexlo {

class QueueBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vexlo
