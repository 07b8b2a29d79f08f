#pragma once
// Paints the Status column of the thread list: a progress bar behind the
// text when the row has a percent (white, black frame, white, then the done
// part in red 168, green 200, blue 244). A colour role may give the frame and
// fill colours of each row's bar (a list of two QColors).
#include <QStyledItemDelegate>

namespace vexlo {

class ProgressBarDelegate : public QStyledItemDelegate {
public:
    // barRole: the model role holding the percent (-1 for no bar).
    ProgressBarDelegate(int barRole, QObject* parent = nullptr) : QStyledItemDelegate(parent), barRole_(barRole) {}
    void setColourRole(int role) { colourRole_ = role; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws the bar into a cell rectangle.
    static void paintBar(QPainter* p, const QRect& cell, int percent, const QColor& frame = Qt::black,
                         const QColor& fill = QColor(168, 200, 244));

private:
    int barRole_;
    int colourRole_ = -1;
};

}  // namespace vexlo
