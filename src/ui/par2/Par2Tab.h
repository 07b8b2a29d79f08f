#pragma once
// The PAR2 tab: the tree of recovery sets ("par2tree") over the PAR2 view and its
// menu ("PAR2_popup"): import .par2 files, repair, unrar, move, collapse and expand,
// stop a repair, delete (also the Delete key), and set rows dragged onto another set
// row to go before it. The tab never changes a set: it queues commands and jobs for
// the PAR2 thread. Rows are repainted on the status tick.
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAction;
class QMenu;
class QTreeView;

namespace vexlo {

class AppController;
class Par2Model;
struct Par2ViewRow;

class Par2Tab : public QWidget {
    Q_OBJECT
public:
    enum class Move { ToTop, Up, Down, ToBottom };

    explicit Par2Tab(AppController& c, QWidget* parent = nullptr);

    QTreeView* tree() const { return tree_; }
    Par2Model* model() const { return model_; }
    QMenu* menu() const { return menu_; }
    // The named menu item ("PAR2_repair", ...).
    QAction* action(const char* name) const;

    // The selected rows in tree order.
    std::vector<Par2ViewRow*> selectedRows() const;
    // The menu's opening step: enables each item by the selection.
    void prepareMenu();

    // "Import PAR2 file(s)": each existing file becomes an import job.
    void importFiles(const QStringList& files);
    void repairSelected();
    void unrarSelected();
    void moveSelected(Move how);
    void stopRepair();
    void deleteSelected();
    // Moves the selected set rows before a set row (a drop).
    void dropBefore(const Par2ViewRow* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseImportFiles();
    // Queues a command for the set of each selected row, once per set.
    void commandForSelection(int command);
    void reorder(const std::vector<const Par2ViewRow*>& order);
    void reselect(const std::vector<Par2ViewRow*>& rows);

    AppController& c_;
    Par2Model* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QMenu* menu_ = nullptr;
    QPoint pressAt_;
    bool dragging_ = false;
};

}  // namespace vexlo
