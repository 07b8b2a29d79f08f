/*
 * Focuses an item view when the mouse enters it, via an event filter that apply sets on each
 * viewport under a root.
 */
#include "ui/shared/HoverFocus.h"

#include <QAbstractItemView>
#include <QEvent>

namespace vexlo {

void HoverFocus::apply(QWidget* root, bool on) {
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        view->viewport()->removeEventFilter(this);
        if (on) view->viewport()->installEventFilter(this);
    }
}

bool HoverFocus::eventFilter(QObject* watched, QEvent* e) {
    // Viewports are watched, so the view is the parent; Enter is never consumed.
    if (e->type() == QEvent::Enter)
        if (auto* view = qobject_cast<QAbstractItemView*>(watched->parent()))
            if (view->isEnabled() && view->focusPolicy() != Qt::NoFocus) view->setFocus(Qt::MouseFocusReason);
    return QObject::eventFilter(watched, e);
}

}  // namespace vexlo
