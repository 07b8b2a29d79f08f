/*
 * Forwards mouse releases and left double-clicks on a label to optional callbacks, each given the
 * global cursor position, and then passes the event on to QLabel.
 */
#include "ui/window/PanelLabel.h"

#include <QMouseEvent>

namespace vexlo {

void PanelLabel::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->globalPosition().toPoint();
    // An empty callback is skipped, so a panel sets only the actions it needs.
    if (e->button() == Qt::LeftButton && clicked) clicked(at);
    if (e->button() == Qt::RightButton && rightClicked) rightClicked(at);
    QLabel::mouseReleaseEvent(e);
}

void PanelLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && doubleClicked) doubleClicked(e->globalPosition().toPoint());
    QLabel::mouseDoubleClickEvent(e);
}

}  // namespace vexlo
