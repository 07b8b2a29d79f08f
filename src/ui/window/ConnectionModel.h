#pragma once
// The thread list ("threadtree") as a table model over the connection
// table's rows: "#", "Action", "Description", "Status", "Server". The row
// count follows ThreadCount and changed rows are repainted on refresh();
// a refresh without changes does nothing.
#include <QAbstractTableModel>
#include <QStringList>
#include <bitset>

namespace vexlo {

class Tct;
struct ThreadRow;

class ConnectionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;
    static constexpr int kBarRole = Qt::UserRole + 1;  // the Status column's bar percent, -1 none

    explicit ConnectionModel(Tct* tct, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;
    // A worker's row texts changed (1-based slot).
    void markChanged(int slot);
    // Brings the rows in line with the table; call on the status tick.
    void refresh();
    // The row of a view row (null when it is gone).
    ThreadRow* rowAt(int row) const;

private:
    Tct* tct_;
    int rows_ = 0;
    std::bitset<101> changed_;
    bool anyChanged_ = false;
    QStringList headers_{QStringLiteral("#"), QStringLiteral("Action"), QStringLiteral("Description"),
                         QStringLiteral("Status"), QStringLiteral("Server")};
};

}  // namespace vexlo
