#pragma once
// The download queue's tree view (`downtree`): several selected rows of one
// level, rows dragged within their parent, NZB files dropped from the file
// manager, the Delete key.
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

class QueueTreeView : public QTreeView {
    Q_OBJECT
public:
    QueueTreeView(Queue& queue, QWidget* parent = nullptr);

    // The selected rows of the first selected row's level, in tree order (the
    // commands act on one level only).
    std::vector<QueueEntry*> selectedEntries() const;
    QueueEntry* currentEntry() const;
    void setModel(QAbstractItemModel* model) override;

    // Local files dropped from outside (paused when Shift is held at the drop).
    std::function<void(const std::vector<std::string>& paths, bool paused)> filesDropped;
    // Rows were dropped within the view (already moved).
    std::function<void()> rowsMoved;
    // What an empty queue says to do first.
    std::function<QString()> emptyHint;
    // The hint drawn now: empty while there are rows.
    QString shownHint() const;

signals:
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool acceptsDrag(QDropEvent* e) const;
    // Rows just selected drop the selected rows of the other level.
    void keepOneLevel(const QItemSelection& selected);

    Queue& queue_;
};

}  // namespace vexlo
