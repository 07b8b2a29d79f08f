#pragma once
// The lines of the log tab as a list model, with their selection marks. Lines taken and trimmed during one
// drain are staged and reach the view in one removal and one insertion at the
// end of the drain; a drain that brings nothing costs nothing.
#include <QAbstractListModel>
#include <cstdint>
#include <deque>
#include <string>

namespace vexlo {

class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Line {
        std::string text;
        std::uint8_t level = 0;
        bool selected = false;  // travels with the line when older ones are trimmed
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;

    // Lines as the drain sees them, staged changes included.
    int stagedCount() const;
    void stageRemoveOldest();
    void stageAppend(const std::string& text, std::uint8_t level);
    // Applies the staged changes; returns how many shown lines were removed from the top.
    int commit();
    void clear();

    const Line& line(int row) const { return lines_[static_cast<std::size_t>(row)]; }
    void setSelected(int row, bool on) { lines_[static_cast<std::size_t>(row)].selected = on; }
    void clearSelection();
    // Characters of the longest line taken so far.
    std::size_t longestLine() const { return longest_; }
    void setHeader(const QString& h) { header_ = h; }

private:
    std::deque<Line> lines_;
    std::deque<Line> staged_;
    std::size_t pendingRemoved_ = 0;
    std::size_t longest_ = 0;
    QString header_ = QStringLiteral("Log");
};

}  // namespace vexlo
