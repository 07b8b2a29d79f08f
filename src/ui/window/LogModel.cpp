/*
 * Holds the log lines shown in the list plus a staging queue. The drain marks the oldest lines for
 * removal and appends new ones without notifying views. commit() then applies all of it as one row
 * removal followed by one row insertion.
 */
#include "ui/window/LogModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace vexlo {

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
    const Line& l = lines_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(l.text);
    if (role == Qt::ForegroundRole) {
        // Level 1 lines are drawn blue and level 2 red; other levels keep the view's default
        // colour.
        if (l.level == 1) return QBrush(QColor(0, 0, 255));
        if (l.level == 2) return QBrush(QColor(255, 0, 0));
    }
    return {};
}

QVariant LogModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return header_;
    return {};
}

bool LogModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    if (o != Qt::Horizontal || section != 0 || (role != Qt::EditRole && role != Qt::DisplayRole)) return false;
    header_ = value.toString();
    emit headerDataChanged(o, 0, 0);
    return true;
}

// For example, 10 shown lines, 3 marked for removal and 2 staged give 9.
int LogModel::stagedCount() const { return static_cast<int>(lines_.size() - pendingRemoved_ + staged_.size()); }

void LogModel::stageRemoveOldest() {
    // Shown lines are marked first; once every shown line is marked, removal eats into the staged
    // lines from their front.
    if (pendingRemoved_ < lines_.size()) ++pendingRemoved_;
    else if (!staged_.empty()) staged_.pop_front();
}

void LogModel::stageAppend(const std::string& text, std::uint8_t level) {
    staged_.push_back({text, level, false});
    // Tracks the std::string size, so the longest width never shrinks until clear().
    longest_ = std::max(longest_, text.size());
}

void LogModel::clearSelection() {
    for (Line& l : lines_) l.selected = false;
}

// Removal goes first so the insert rows are counted after it. With 10 lines, 3 removed and 2
// staged, rows 0..2 are removed, then rows 7..8 inserted.
int LogModel::commit() {
    const int removed = static_cast<int>(pendingRemoved_);
    if (removed > 0) {
        beginRemoveRows({}, 0, removed - 1);
        lines_.erase(lines_.begin(), lines_.begin() + removed);
        pendingRemoved_ = 0;
        endRemoveRows();
    }
    if (!staged_.empty()) {
        const int first = static_cast<int>(lines_.size());
        beginInsertRows({}, first, first + static_cast<int>(staged_.size()) - 1);
        for (auto& l : staged_) lines_.push_back(std::move(l));
        staged_.clear();
        endInsertRows();
    }
    return removed;
}

void LogModel::clear() {
    beginResetModel();
    lines_.clear();
    staged_.clear();
    pendingRemoved_ = 0;
    longest_ = 0;
    endResetModel();
}

}  // namespace vexlo
