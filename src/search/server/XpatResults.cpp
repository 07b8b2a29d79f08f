/*
 * Holds the XPAT result rows. merge drains overview lines from the shared lists. mergeLine groups
 * parts into one row per subject, keyed by the MD5 of the subject without its counter, and charges
 * an estimated byte cost against the memory limit. Each row gets a Link registered in the queue's
 * XpatList, through which queue files report their state back into the row. Filtering sets hidden
 * flags, sorting reorders rows_ in place, and clear unhooks every link from the queue before
 * dropping the rows.
 */
#include "search/server/XpatResults.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "base/Log.h"
#include "base/Strings.h"
#include "codec/Md5.h"
#include "config/Options.h"
#include "engine/SearchLists.h"
#include "queue/MakeKey.h"
#include "queue/ParsePartCount.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "search/Rfc822Date.h"

namespace vexlo {

namespace {
// A subject announcing more parts than this is not taken: its part lists would not fit.
constexpr std::int64_t kMaxParts = 1'000'000;

// What a row and one of its parts take, with the allocator's overhead.
constexpr std::size_t kRowBytes = sizeof(XpatRow) + 4 * 64 + 256;
// This is the cost of one node of Parts, key and Part plus allocator overhead; mergeLine adds the
// message ID's length separately.
constexpr std::size_t kPartBytes = sizeof(std::pair<const std::uint32_t, XpatRow::Part>) + 48;

struct MemoryLimitReached : std::runtime_error {
    MemoryLimitReached() : std::runtime_error("memory limit") {}
};

// One pair of brackets is removed only when both ends have one: "<a@b>" becomes "a@b", while
// "<a@b" stays as it is.
std::string stripBrackets(std::string id) {
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') return id.substr(1, id.size() - 2);
    return id;
}
}  // namespace

// The checks run in this order, so decoding and a percentage win over Queued or Downloaded.
// Decoding with QueuePercent 0 gives "Decoding (0%)"; -1 falls through to the later checks.
std::string xpatStatusText(const XpatRow& r) {
    if (r.Decoding && r.QueuePercent >= 0) return "Decoding (" + std::to_string(r.QueuePercent) + "%)";
    if (r.QueuePercent >= 0) return std::to_string(r.QueuePercent) + "%";
    if (r.Decoding) return "Decoding";
    if (r.Queued) return "Queued";
    if (r.InHistory) return "Downloaded";
    if (r.Incomplete) return "Incomplete";
    return "OK";
}

// A row's entry in the queue's XPAT index: shows the queue state of its file.
class XpatResults::Link : public ExternalResultRow {
public:
    Link(XpatResults& owner, XpatRow* row) : owner_(owner), row_(row) {}
    // A file handed to the decoder shows decoding with its progress. Otherwise QueuePercent is the
    // progress when above 0, 0 while segments are active, and -1 otherwise, so a queued file with
    // nothing fetched yet reads "Queued".
    void showQueueState(const QueueEntry* file, bool handedToDecoder) override {
        XpatRow& r = *row_;
        if (handedToDecoder && file) {
            r.Decoding = true;
            r.Downloading = false;
            r.QueuePercent = file->Progress;
        } else {
            r.Decoding = false;
            r.Queued = file != nullptr;
            if (file) {
                r.Downloading = file->ActiveSegments > 0;
                r.QueuePercent = file->Progress > 0 ? file->Progress : (file->ActiveSegments > 0 ? 0 : -1);
            } else {
                r.Downloading = false;
                r.QueuePercent = -1;
            }
        }
        if (owner_.onRowChanged) owner_.onRowChanged(row_);
    }

private:
    XpatResults& owner_;
    XpatRow* row_;
};

XpatResults::XpatResults(Queue& queue, const TOptions& options) : queue_(queue), options_(options) {}

// clear runs first, so no queue file keeps a pointer to a destroyed Link.
XpatResults::~XpatResults() { clear(); }

XpatRow* XpatResults::find(const std::string& subjectId) const {
    const auto it = bySubjectId_.find(subjectId);
    return it == bySubjectId_.end() ? nullptr : it->second;
}

// A row matches only when every word occurs. Include mode shows matches and exclude mode hides
// them: words "a b" in exclude mode hide "a b c" but show "a c". An empty filter shows every row.
bool XpatResults::matchesFilter(const XpatRow& row) const {
    if (filterWords_.empty()) return true;
    const bool noCase = options_.CaseInsensitiveSubjectfilters;
    bool all = true;
    for (const std::string& w : filterWords_) {
        const bool found = noCase ? findNoCase(row.Subject, w) != std::string::npos
                                  : row.Subject.find(w) != std::string::npos;
        if (!found) {
            all = false;
            break;
        }
    }
    return filterInclude_ ? all : !all;
}

XpatRow& XpatResults::newRow(const std::string& subject, std::int64_t total, const std::vector<std::string>& fields,
                             const std::string& group, TDateTime now) {
    auto owned = std::make_unique<XpatRow>();
    XpatRow& r = *owned;
    r.Subject = subject;
    r.Key = fileKey(subject, static_cast<std::uint32_t>(total));
    // A row is marked downloaded only when DownloadHistoryDays is above 0 and its key is in
    // Downlist.
    r.InHistory = options_.DownloadHistoryDays > 0 && queue_.Downlist.contains(r.Key);
    r.PostDate = overviewDateToLocal(fields[3], now);
    r.AgeText = FormatAge(r.PostDate, now);
    r.Poster = fields[2];
    r.Group = group;
    r.PartTotal = static_cast<std::uint32_t>(total);
    r.hidden = !matchesFilter(r);
    auto link = std::make_unique<Link>(*this, &r);
    // Queue files with this key are pointed at the link only when addRow accepts it; the first
    // file's state is shown at once.
    if (queue_.XpatList.addRow(r.Key, link.get())) {
        if (const auto* files = queue_.Queuelist.entries(r.Key); files && !files->empty()) {
            for (QueueEntry* f : *files) f->XpatResult = link.get();
            link->showQueueState(files->front(), false);
        }
    }
    // Rows are held by unique_ptr, so the row address used as the link's key stays valid while
    // sorting moves the pointers.
    links_.emplace(&r, std::move(link));
    rows_.push_back(std::move(owned));
    return r;
}

void XpatResults::mergeLine(const std::string& line, const std::string& group, TDateTime now) {
    // The tab-separated overview fields used are 1 subject, 2 poster, 3 date, 4 message ID and 6
    // byte count. Fewer than 7 fields throws, which ends the merge.
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 7) throw std::runtime_error("not an overview line");
    std::int64_t bytes = 0;
    if (!parseInt64(trim(fields[6]), bytes) || bytes < 0) throw std::runtime_error("no byte count");
    const std::string id = stripBrackets(fields[4]);
    PartCount pc = ParsePartCount(fields[1]);
    if (pc.total > kMaxParts) throw std::runtime_error("too many parts");
    // Parts of one posting share a row: "x (1/3)" and "x (2/3)" both hash the subject "x".
    const std::string subjectId = Md5::hex(Md5::of(pc.subject.data(), pc.subject.size()));
    XpatRow* row = find(subjectId);
    // A part outside 1..total, an index beyond an existing row's PartTotal or a duplicate part is
    // dropped silently, before any memory is charged.
    if (pc.part < 1 || pc.part > pc.total) return;
    const auto p = static_cast<std::uint32_t>(pc.part - 1);
    if (row) {
        if (p >= row->PartTotal || row->Parts.count(p)) return;
    }
    // A new row also pays kRowBytes and the whole line. The check runs before anything changes, so
    // a throw leaves no partial row.
    const std::size_t cost = kPartBytes + id.size() + (row ? 0 : kRowBytes + line.size());
    if (memoryBytes_ + cost > memoryLimit()) throw MemoryLimitReached();
    memoryBytes_ += cost;
    if (!row) {
        row = &newRow(pc.subject, pc.total, fields, group, now);
        row->SubjectId = subjectId;
        bySubjectId_.emplace(subjectId, row);
    }
    row->TotalSize += bytes;
    row->SizeText = FormatSize(row->TotalSize, 0);
    // A size above UINT32_MAX is stored clamped in the part, while TotalSize keeps the full count.
    row->Parts.emplace(p, XpatRow::Part{id, static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, UINT32_MAX))});
    ++row->PresentCount;
    // PartsText and Incomplete use this line's total: 2 parts found out of 5 gives "2/5" and marks
    // the row incomplete.
    row->PartsText = std::to_string(row->PresentCount) + "/" + std::to_string(pc.total);
    row->Incomplete = row->PresentCount < pc.total;
}

// Example: an XPATMemoryLimit of 0 or less gives 1 MB, which is 1,048,576 bytes; 200 gives 200 <<
// 20 = 209,715,200 bytes.
std::size_t XpatResults::memoryLimit() const {
    // 1 MB to 1 TB.
    return std::size_t(std::clamp(options_.XPATMemoryLimit, 1, 1 << 20)) << 20;
}

std::string XpatResults::limitText() const {
    return "XPAT search stopped: its results would take more than " + std::to_string(memoryLimit() >> 20) + " MB";
}

std::size_t XpatResults::merge(SearchLists& lists, TDateTime now) {
    std::size_t taken = 0;
    OverviewResult r;
    try {
        // Past the limit, lines are still taken from the lists but discarded, so the workers'
        // results drain. An exception ends the loop; the line that threw was already taken and is
        // lost.
        while (lists.takeResult(r)) {
            ++taken;
            if (!limitReached_) mergeLine(r.line, r.group, now);
        }
    } catch (const MemoryLimitReached&) {
        limitReached_ = true;
        logMsg(LogTag::Main, limitText(), LogError, false);
    } catch (const std::exception&) {
        logMsg(LogTag::Main, "XOVER exception", LogError, false);
    }
    // sort does nothing until a column has been chosen.
    if (taken) sort();
    return taken;
}

void XpatResults::age(TDateTime now) {
    const auto start = std::chrono::steady_clock::now();
    for (auto& r : rows_) r->AgeText = FormatAge(r->PostDate, now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    logMsg(LogTag::Main, "XPAT list ageing done in " + std::to_string(ms.count()) + "ms", LogNormal, true);
}

void XpatResults::setFilter(const std::string& text, bool include) {
    filterWords_.clear();
    for (const std::string& w : split(trim(text), ' '))
        if (!w.empty()) filterWords_.push_back(w);
    filterInclude_ = include;
    // Every row is filtered again at once; a blank text clears the filter and shows every row.
    for (auto& r : rows_) r->hidden = !matchesFilter(*r);
}

void XpatResults::sortBy(Column column) {
    // Sorting by Size, Size, then Age gives ascending, descending, then ascending again.
    if (sorted_ && column == sortColumn_) {
        ascending_ = !ascending_;
    } else {
        sortColumn_ = column;
        ascending_ = true;
    }
    sorted_ = true;
    sort();
}

void XpatResults::sort() {
    if (!sorted_) return;
    auto less = [this](const std::unique_ptr<XpatRow>& a, const std::unique_ptr<XpatRow>& b) {
        switch (sortColumn_) {
            case SizeColumn: return a->TotalSize < b->TotalSize;
            case PartsColumn: return a->PresentCount < b->PresentCount;
            case AgeColumn: return a->PostDate < b->PostDate;
            case GroupColumn: return compareNoCase(a->Group, b->Group) < 0;
            case PosterColumn: return compareNoCase(a->Poster, b->Poster) < 0;
            // Status sorts by the displayed text, which is alphabetical rather than by progress:
            // "10%" comes before "9%".
            case StatusColumn: return xpatStatusText(*a) < xpatStatusText(*b);
            default: return compareNoCase(a->Subject, b->Subject) < 0;
        }
    };
    // Descending swaps the arguments instead of negating the comparison, so rows that compare
    // equal keep stable_sort's order.
    if (ascending_) std::stable_sort(rows_.begin(), rows_.end(), less);
    else std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) { return less(b, a); });
}

void XpatResults::linkFile(QueueEntry* file, XpatRow& row) {
    const auto it = links_.find(&row);
    // A row with no link in this list is ignored.
    if (it == links_.end()) return;
    file->XpatResult = it->second.get();
    it->second->showQueueState(file, false);
}

void XpatResults::clear() {
    // Queue files and XpatList are unhooked first, and only where they still point at this list's
    // link, because the Links are destroyed right after.
    for (const auto& [row, link] : links_) {
        if (const auto* files = queue_.Queuelist.entries(row->Key))
            for (QueueEntry* f : *files)
                if (f->XpatResult == link.get()) f->XpatResult = nullptr;
        if (queue_.XpatList.row(row->Key) == link.get()) queue_.XpatList.remove(row->Key);
    }
    links_.clear();
    bySubjectId_.clear();
    rows_.clear();
    // The memory count and the limit flag are reset, so the next search can merge again.
    memoryBytes_ = 0;
    limitReached_ = false;
}

}  // namespace vexlo
