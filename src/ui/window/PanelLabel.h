#pragma once
// A status bar panel: a label with click, double-click and right-click actions.
#include <QLabel>
#include <functional>

namespace vexlo {

class PanelLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(QPoint globalPos)> clicked, doubleClicked, rightClicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

}  // namespace vexlo
