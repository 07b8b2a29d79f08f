#pragma once
// The item model of the RSS list ("rsstree") over the RSS runtime's rows:
// Name, Description and Date, accepted rows green and denied rows red.
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace vexlo {

struct RssItem;

class RssModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Description, Date, ColumnCount };

    explicit RssModel(std::vector<RssItem>& items, QObject* parent = nullptr);

    // The list changed as a whole (refresh, clear, load).
    void reload();
    const RssItem* itemAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The language file's column headers.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;

private:
    std::vector<RssItem>& items_;
    QStringList headers_{QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Date")};
};

}  // namespace vexlo
