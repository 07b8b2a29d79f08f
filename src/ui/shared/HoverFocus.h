#pragma once
// Gives a list the keyboard focus when the mouse enters it (the Autofocus
// setting): installed on the viewports of the item views it watches.
#include <QObject>

class QWidget;

namespace vexlo {

class HoverFocus : public QObject {
public:
    explicit HoverFocus(QObject* parent = nullptr) : QObject(parent) {}
    // Watches every item view under root while on; off removes the watch.
    void apply(QWidget* root, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace vexlo
