#pragma once
// The log tab's list ("logtree") and the main window's log view: drained
// lines arrive through LogView; the list follows the newest line while the
// user is at its end and keeps the lines in place while they read further up.
// Menu "LOG_popup": Copy (Ctrl+C, only with lines) and Clear (Del).
#include <QListView>

#include "base/Log.h"
#include "ui/LogModel.h"

class QMenu;
class QAction;

namespace vexlo {

class LogTab : public QListView, public LogView {
    Q_OBJECT
public:
    explicit LogTab(QWidget* parent = nullptr);

    // LogView
    int lineCount() const override { return model_.stagedCount(); }
    void removeOldest() override { model_.stageRemoveOldest(); }
    void appendLine(const std::string& text, std::uint8_t level) override { model_.stageAppend(text, level); }
    void beginUpdate() override;
    void endUpdate() override;

    LogModel& logModel() { return model_; }
    QMenu* menu() const { return menu_; }
    // The selected lines in view order, each followed by CR LF.
    QString selectedText() const;
    void copySelection();
    // The menu's opening step: Copy is enabled only while the list has lines.
    void prepareMenu();
    // At the end of the list, as the drain rule sees it.
    bool atEnd() const;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    LogModel model_;
    bool wasAtEnd_ = true;
    QMenu* menu_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* clear_ = nullptr;
};

}  // namespace vexlo
