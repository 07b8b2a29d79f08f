/*
 * Owns the NL SS result rows of one search. add turns parsed rows into list rows and registers
 * each in the queue's NL SS index through a Link. group and ungroup move rows between the root
 * list and collection parents, and the filter marks rows hidden. Rows are held by unique_ptr, so
 * the addresses that links and parents keep stay fixed while rows move. applyIds fills message ids
 * and part sizes on fetched rows. clear detaches queue files from the links before the links go.
 */
#include "search/nlss/NlssResults.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/Strings.h"
#include "config/Options.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "search/nlss/NlssDate.h"

namespace vexlo {

// A row's entry in the queue's NL SS index: shows the queue state of its files.
class NlssResults::Link : public ExternalResultRow {
public:
    Link(NlssResults& owner, NlssRow* row) : owner_(owner), row_(row) {}
    NlssRow* row() const { return row_; }
    // A null file clears the queued, decoding and active flags and sets percent to -1. The owner's
    // callback, when set, hears of every change.
    void showQueueState(const QueueEntry* file, bool handedToDecoder) override {
        row_->queued = file != nullptr;
        row_->decoding = file && (handedToDecoder || file->Decoding);
        row_->active = file && file->Status == FileDownloading;
        row_->percent = file ? file->Progress : -1;
        if (owner_.onRowChanged) owner_.onRowChanged(row_);
    }

private:
    NlssResults& owner_;
    NlssRow* row_;
};

NlssResults::NlssResults(Queue& queue, const TOptions& options) : queue_(queue), options_(options) {
    // The case setting is copied once here; a filter passed to setFilter replaces it with its own
    // value.
    filter_.caseInsensitive = options.CaseInsensitiveSubjectfilters;
}

NlssResults::~NlssResults() { clear(); }

std::vector<NlssRow*> NlssResults::results() const {
    std::vector<NlssRow*> out;
    for (const auto& r : roots_) {
        // Collection parents are left out, so only rows that stand for results are listed: loose
        // rows and children, in root order.
        if (!r->collection) out.push_back(r.get());
        for (const auto& c : r->children) out.push_back(c.get());
    }
    return out;
}

std::size_t NlssResults::resultCount() const {
    std::size_t n = 0;
    for (const auto& r : roots_) n += r->collection ? r->children.size() : 1;
    return n;
}

void NlssResults::clear() {
    // Detach the queue's files from the links before they go.
    std::unordered_set<const ExternalResultRow*> ours;
    for (const auto& l : links_) ours.insert(l.get());
    for (const auto& c : queue_.collections())
        for (const auto& f : c->Children)
            if (ours.count(f->NlssResult)) f->NlssResult = nullptr;
    for (const auto& l : links_)
        if (queue_.NlssList.row(l->row()->historyKey) == l.get()) queue_.NlssList.remove(l->row()->historyKey);
    links_.clear();
    roots_.clear();
    // Order numbers restart, so the rows added after a clear are numbered from 0 again.
    nextOrder_ = 0;
}

std::size_t NlssResults::add(std::vector<NlssRow>&& rows, TDateTime now) {
    const bool history = options_.DownloadHistoryDays > 0;
    for (NlssRow& in : rows) {
        auto row = std::make_unique<NlssRow>(std::move(in));
        NlssRow& r = *row;
        // order records arrival across all add calls since the last clear, and ungroup sorts by
        // it.
        r.order = nextOrder_++;
        r.date = nlssServiceDateToLocal(r.serviceSeconds);
        r.ageText = FormatAge(r.date, now);
        r.sizeText = FormatSize(r.size, 0);
        r.partsText = std::to_string(r.partsFound) + "/" + std::to_string(r.totalParts);
        r.incomplete = r.partsFound < r.totalParts;
        // Ids and sizes start as one empty slot per announced part; applyIds fills them.
        r.messageIds.assign(static_cast<std::size_t>(r.totalParts), std::string());
        r.partSizes.assign(static_cast<std::size_t>(r.totalParts), 0);
        // The key depends only on subject and total parts, so two results with the same subject
        // and part count share a key.
        r.historyKey = fileKey(r.subject, static_cast<std::uint32_t>(r.totalParts));
        r.downloaded = history && queue_.Downlist.contains(r.historyKey);
        auto link = std::make_unique<Link>(*this, &r);
        // Only when addRow accepts the key is the first queued file with that key linked and its
        // state shown at once. Otherwise the link is kept without a file.
        if (queue_.NlssList.addRow(r.historyKey, link.get())) {
            if (QueueEntry* f = queue_.Queuelist.first(r.historyKey)) {
                f->NlssResult = link.get();
                link->showQueueState(f, false);
            }
        }
        links_.push_back(std::move(link));
        applyFilter(r, now);
        roots_.push_back(std::move(row));
    }
    // rows keeps its size after the moves, so this is the number of rows added.
    return rows.size();
}

void NlssResults::group(const NlssGroupingModes& modes, TDateTime now) {
    for (const std::string& pattern : nlssGroupingPatterns(modes)) {
        // These pointers into roots_ stay valid because roots_ changes only after the pass.
        std::vector<std::unique_ptr<NlssRow>*> loose;
        std::vector<std::string> subjects;
        // Rows already inside a collection from an earlier pass are not grouped again.
        for (auto& r : roots_)
            if (!r->collection) {
                loose.push_back(&r);
                subjects.push_back(r->subject);
            }
        const std::vector<std::size_t> ids = nlssGroupSubjects(subjects, pattern);
        std::unordered_map<std::size_t, std::vector<std::size_t>> members;
        std::vector<std::size_t> groupOrder;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto& m = members[ids[i]];
            // groupOrder lists groups in order of their first member. Ids 0, 1, 0, 2, 1 give group
            // 0 = {0, 2}, group 1 = {1, 4} and group 2 = {3}; group 2 has one member and stays
            // loose.
            if (m.empty()) groupOrder.push_back(ids[i]);
            m.push_back(i);
        }
        std::vector<std::unique_ptr<NlssRow>> parents;
        for (std::size_t g : groupOrder) {
            const auto& m = members[g];
            if (m.size() < 2) continue;
            auto parent = std::make_unique<NlssRow>();
            const NlssRow& first = **loose[m.front()];
            parent->subject = first.subject;
            parent->group = first.group;
            parent->poster = first.poster;
            parent->collection = true;
            parent->date = first.date;
            parent->order = first.order;
            // It starts true, so the parent is hidden only when every child is hidden.
            parent->hidden = true;
            for (std::size_t i : m) {
                std::unique_ptr<NlssRow> child = std::move(*loose[i]);
                parent->size += child->size;
                // The parent takes the earliest child date, so its age is that of its oldest file.
                parent->date = std::min(parent->date, child->date);
                parent->incomplete = parent->incomplete || child->incomplete;
                parent->hidden = parent->hidden && child->hidden;
                child->parent = parent.get();
                parent->children.push_back(std::move(child));
            }
            parent->sizeText = FormatSize(parent->size, 0);
            parent->ageText = FormatAge(parent->date, now);
            parent->partsText = std::to_string(m.size()) + " files";
            parents.push_back(std::move(parent));
        }
        // Moved-from slots are null. Erasing them keeps the remaining loose rows in order, and the
        // new parents go after them.
        roots_.erase(std::remove(roots_.begin(), roots_.end(), nullptr), roots_.end());
        for (auto& p : parents) roots_.push_back(std::move(p));
    }
}

void NlssResults::ungroup() {
    std::vector<std::unique_ptr<NlssRow>> rows;
    for (auto& r : roots_) {
        if (!r->collection) {
            rows.push_back(std::move(r));
            continue;
        }
        for (auto& c : r->children) {
            c->parent = nullptr;
            rows.push_back(std::move(c));
        }
    }
    // Sorting by order restores arrival order. The parent rows are destroyed when roots_ is
    // replaced.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
    roots_ = std::move(rows);
}

void NlssResults::applyFilter(NlssRow& row, TDateTime now) { row.hidden = !filter_.shows(row, now); }

void NlssResults::setFilter(const NlssFilter& filter, TDateTime now) {
    filter_ = filter;
    for (auto& r : roots_) {
        if (!r->collection) {
            applyFilter(*r, now);
            continue;
        }
        // As in group, a collection is hidden only when all its children are.
        r->hidden = true;
        for (auto& c : r->children) {
            applyFilter(*c, now);
            r->hidden = r->hidden && c->hidden;
        }
    }
}

void NlssResults::age(TDateTime now) {
    for (auto& r : roots_) {
        r->ageText = FormatAge(r->date, now);
        for (auto& c : r->children) c->ageText = FormatAge(c->date, now);
    }
}

std::vector<NlssRow*> NlssResults::fetchRows(const std::vector<NlssRow*>& selection) {
    std::vector<NlssRow*> out;
    std::unordered_set<NlssRow*> seen;
    // Collections expand to their children and null entries are skipped. Duplicates are dropped in
    // first-seen order, so a child selected together with its collection appears once.
    for (NlssRow* r : selection) {
        if (!r) continue;
        if (r->collection) {
            for (const auto& c : r->children)
                if (seen.insert(c.get()).second) out.push_back(c.get());
        } else if (seen.insert(r).second) {
            out.push_back(r);
        }
    }
    return out;
}

NlssRow* NlssResults::findResult(std::string_view resultId) const {
    // Returns the first row with the id, searching only loose rows and children.
    for (NlssRow* r : results())
        if (r->resultId == resultId) return r;
    return nullptr;
}

std::size_t NlssResults::applyIds(const NlssIdsReply& reply, const std::vector<NlssRow*>& rows) {
    std::size_t filled = 0;
    for (const NlssIdsResult& res : reply.results) {
        for (NlssRow* r : rows) {
            // Every row with a matching id is filled and counted, so rows that share an id each
            // add to the count.
            if (r->resultId != res.resultId) continue;
            // A record count other than the row's parts leaves the row without ids.
            if (!res.whole || res.ids.size() != static_cast<std::size_t>(r->totalParts)) continue;
            r->messageIds = res.ids;
            // Sizes are recomputed from the row's byte size and found count, spread over the
            // positions that now have ids.
            r->partSizes = nlssPartSizes(r->size, r->partsFound, r->messageIds);
            ++filled;
        }
    }
    return filled;
}

}  // namespace vexlo
