#pragma once
// The item model of the download queue tree: collections as top-level rows,
// their files below, nine columns. It reads the queue itself (no copy) and
// follows it as its listener; changed rows are collected and repainted on
// refresh() (the status tick), so a tick with nothing changed repaints nothing.
#include <QAbstractItemModel>
#include <QColor>
#include <algorithm>
#include <unordered_set>

#include "ui/shared/HeaderLabels.h"
#include "queue/QueueListener.h"

namespace vexlo {

class Queue;
struct QueueEntry;
struct TOptions;

class QueueModel : public QAbstractItemModel, public QueueListener {
    Q_OBJECT
public:
    enum Role { BarPercentRole = Qt::UserRole + 1, BarBorderRole, BarColorRole, EntryRole };

    QueueModel(Queue& queue, const TOptions& options, QObject* parent = nullptr);
    ~QueueModel() override;

    // Emits dataChanged for the rows changed since the last call; returns how many.
    int refresh();
    // Every row's texts changed (ageing, size unit).
    void refreshAll();

    static QueueEntry* entryOf(const QModelIndex& index);
    QModelIndex indexOf(const QueueEntry* entry, int column = 0) const;

    // The Status column's text.
    static QString progressText(const QueueEntry& e);
    // The Size column's text of a collection (unit and decimals from the options).
    QString collectionSizeText(const QueueEntry& c) const;
    // The bar of column 6: percent (-1 for none), border and fill colours.
    struct Bar {
        int percent = -1;
        QColor border, fill;
    };
    static Bar barOf(const QueueEntry& e);
    // Row background of a file row (invalid for collection rows).
    static QColor fileBackground(const QueueEntry& f);
    // The image-list index of the Subject column's icon.
    static int iconIndex(const QueueEntry& e);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // QueueListener
    void entryAboutToBeInserted(QueueEntry* parent, std::size_t row) override;
    void entryInserted(QueueEntry* entry) override;
    void entryAboutToBeRemoved(QueueEntry* entry) override;
    void entryRemoved() override;
    void layoutAboutToChange() override;
    void layoutChanged() override;
    void entryChanged(QueueEntry* entry) override;
    void queueSizeChanged() override;

signals:
    void queueSizeUpdated();
    // A collection was renamed in place.
    void renamed(QueueEntry* collection);

private:
    HeaderLabels headers_{{"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status", "Download folder", "Unrar"}};
    QVariant displayText(const QueueEntry& e, int column) const;

    Queue& queue_;
    const TOptions& options_;
    std::unordered_set<const QueueEntry*> dirty_;
    int layoutDepth_ = 0;
};

}  // namespace vexlo
