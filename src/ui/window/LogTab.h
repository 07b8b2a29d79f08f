#pragma once
// The log tab's list ("logtree") and the main window's log view: drained
// lines arrive through LogView; the list follows the newest line while the
// user is at its end and keeps the lines in place while they read further up.
// It paints only the lines in sight, so a drain into a list of MaxLines
// (100,000 and more) lines costs the same as into a short one.
// Menu "LOG_popup": Copy (Ctrl+C, only with lines) and Clear (Del).
#include <QAbstractScrollArea>

#include "base/Log.h"
#include "ui/window/LogModel.h"

class QMenu;
class QAction;

namespace vexlo {

class LogTab : public QAbstractScrollArea, public LogView {
    Q_OBJECT
public:
    explicit LogTab(QWidget* parent = nullptr);

    // LogView
    int lineCount() const override { return model_.stagedCount(); }
    void removeOldest() override { model_.stageRemoveOldest(); }
    void appendLine(const std::string& text, std::uint8_t level) override { model_.stageAppend(text, level); }
    void beginUpdate() override;
    void endUpdate() override;

    LogModel* model() { return &model_; }
    QMenu* menu() const { return menu_; }
    // The first line in sight.
    int topLine() const;
    int visibleLines() const;
    // Selects a line as a click with these modifiers does (Ctrl toggles, Shift extends).
    void clickLine(int row, Qt::KeyboardModifiers mods);
    void selectAll();
    // The selected lines in view order, each followed by CR LF.
    QString selectedText() const;
    void copySelection();
    // The menu's opening step: Copy is enabled only while the list has lines.
    void prepareMenu();
    // At the end of the list, as the drain rule sees it.
    bool atEnd() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    int lineHeight() const;
    void updateScrollBars();

    LogModel model_;
    bool wasAtEnd_ = true;
    int anchor_ = -1;
    QMenu* menu_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* clear_ = nullptr;
};

}  // namespace vexlo
