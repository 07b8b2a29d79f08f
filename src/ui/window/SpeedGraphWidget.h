#pragma once
// Status bar panel 2: the speed graph at the screen's pixel ratio.
#include <QWidget>
#include <array>

#include "ui/window/SpeedGraphPainter.h"

namespace vexlo {

class SpeedGraphWidget : public QWidget {
public:
    explicit SpeedGraphWidget(QWidget* parent = nullptr);
    void setGraph(const std::array<int, kGraphWidth>& rows, int limitRow);
    QSize sizeHint() const override { return {kGraphWidth + 2, kGraphHeight + 2}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<int, kGraphWidth> rows_;
    int limitRow_ = kGraphHeight - 1;
};

}  // namespace vexlo
