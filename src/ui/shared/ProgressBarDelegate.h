#pragma once
// Paints the Status column of the thread list: a progress bar behind the
// text when the row has a percent (white, black frame, white, then the done
// part in red 168, green 200, blue 244).
#include <QStyledItemDelegate>

namespace vexlo {

class ProgressBarDelegate : public QStyledItemDelegate {
public:
    // barRole: the model role holding the percent (-1 for no bar).
    ProgressBarDelegate(int barRole, QObject* parent = nullptr) : QStyledItemDelegate(parent), barRole_(barRole) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws the bar into a cell rectangle.
    static void paintBar(QPainter* p, const QRect& cell, int percent);

private:
    int barRole_;
};

}  // namespace vexlo
