/*
 * Keeps the PAR2 view's set rows and turns a row's fields into column text. Each set row owns its
 * child rows, so erasing a set row also frees its file and volume rows. Every member except
 * columnText asserts the main thread. Adding, removing and moving set rows report through changed,
 * which forwards to onChanged; nullptr there means the whole list changed. addChildRow does not
 * call changed.
 */
#include "postproc/Par2View.h"

#include <algorithm>

#include "base/MainThread.h"

namespace vexlo {

// The returned pointer stays valid until removeSetRow erases the row: moveSetRow moves the
// unique_ptr, not the row.
Par2ViewRow* Par2View::addSetRow(TPar2* set) {
    MainThread::assertMain();
    auto row = std::make_unique<Par2ViewRow>();
    row->kind = Par2ViewRow::SetRow;
    row->set = set;
    sets_.push_back(std::move(row));
    changed(sets_.back().get());
    return sets_.back().get();
}

Par2ViewRow* Par2View::addChildRow(Par2ViewRow* setRow, Par2ViewRow::Kind kind) {
    MainThread::assertMain();
    auto row = std::make_unique<Par2ViewRow>();
    row->kind = kind;
    row->parent = setRow;
    setRow->children.push_back(std::move(row));
    return setRow->children.back().get();
}

void Par2View::removeSetRow(const Par2ViewRow* setRow) {
    MainThread::assertMain();
    auto it = std::find_if(sets_.begin(), sets_.end(), [&](const auto& r) { return r.get() == setRow; });
    if (it == sets_.end()) return;
    sets_.erase(it);
    changed(nullptr);
}

// The position counts among the remaining rows, after this one is taken out, and is clamped to the
// end. For example, with 3 rows, moving row 0 to position 5 puts it at index 2.
void Par2View::moveSetRow(const Par2ViewRow* setRow, std::size_t position) {
    MainThread::assertMain();
    auto it = std::find_if(sets_.begin(), sets_.end(), [&](const auto& r) { return r.get() == setRow; });
    if (it == sets_.end()) return;
    auto row = std::move(*it);
    sets_.erase(it);
    position = std::min(position, sets_.size());
    sets_.insert(sets_.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
    changed(nullptr);
}

Par2ViewRow* Par2View::rowOfSet(const TPar2* set) const {
    MainThread::assertMain();
    for (const auto& r : sets_)
        if (r->set == set) return r.get();
    return nullptr;
}

void Par2View::changed(const Par2ViewRow* row) {
    MainThread::assertMain();
    if (onChanged) onChanged(row);
}

const std::vector<std::unique_ptr<Par2ViewRow>>& Par2View::sets() const {
    MainThread::assertMain();
    return sets_;
}

// Builds the text of one cell. ColBlocks joins the two counts as "12/40". ColUnrar is empty for
// child rows and for unrarState <= 0; "(*) " marks a set with a password.
std::string Par2View::columnText(const Par2ViewRow& row, Par2Column column) {
    switch (column) {
    case ColPar2Set:
        return row.name;
    case ColSize:
        return std::to_string(row.size);
    case ColBlocks:
        return std::to_string(row.blocksA) + "/" + std::to_string(row.blocksB);
    case ColInfo:
        return row.info;
    case ColUnrar:
        if (row.kind != Par2ViewRow::SetRow || row.unrarState <= 0) return {};
        return (row.password.empty() ? "" : "(*) ") + row.unrarFolder;
    case ColProgress:
        switch (row.phase) {
        case PhaseUnraring:
            return "Unraring (" + std::to_string(row.progress) + "%)";
        case PhaseChecking:
            return "Checking files before repair";
        case PhaseRepairing:
            return "Repairing (" + std::to_string(row.progress) + "%)";
        case PhaseRepairOk:
            return "Repair successful";
        case PhaseRepairFailed:
            return "Repair failed";
        // PhaseNone and any other value give an empty progress cell.
        default:
            return {};
        }
    }
    return {};
}

}  // namespace vexlo
