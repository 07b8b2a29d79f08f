#pragma once
// The item model of the PAR2 tab over the PAR2 view's rows (not a copy): set rows
// with their file and volume rows, six columns. Rows added, moved or removed are
// taken over when the view reports them; changed texts are repainted on the status
// tick (refresh). Bold set rows, status colours, status and unrar icons, and the
// percent for the progress bar of phases 1 and 3.
#include <QAbstractItemModel>
#include <QStringList>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "postproc/Par2View.h"

namespace vexlo {

class Par2Model : public QAbstractItemModel {
    Q_OBJECT
public:
    // The percent of a row whose "Progress" cell draws a bar, else no value.
    static constexpr int BarRole = Qt::UserRole + 1;

    explicit Par2Model(Par2View& view, QObject* parent = nullptr);
    ~Par2Model() override;

    // The status tick: repaints rows whose texts changed since the last tick.
    void refresh();
    // The row of an index, or nullptr.
    Par2ViewRow* rowOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Par2ViewRow* row, int column = 0) const;
    // Rows waiting for the next tick's repaint.
    std::size_t pendingRepaints() const { return changed_.size(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;

private:
    void viewChanged(const Par2ViewRow* row);
    // Brings the set rows and child counts in line with the view.
    void syncStructure();
    void syncChildren(std::size_t setPosition);

    Par2View& view_;
    std::vector<const Par2ViewRow*> sets_;               // set rows as the views know them
    std::unordered_map<const Par2ViewRow*, int> position_;  // set row -> position in sets_
    std::vector<int> childCounts_;                        // per position in sets_
    std::unordered_set<const Par2ViewRow*> changed_;
    QStringList headers_;
};

}  // namespace vexlo
