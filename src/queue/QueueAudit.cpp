/*
 * Recomputes the queue's counters from the segment states, compares each with its stored value and
 * collects one message per mismatch. auditQueue builds a fresh Auditor for each audit; run walks
 * the collections in order, auditFile recounts each file's segments and checks its index entries,
 * and the collection and queue totals are summed along the way. where_ prefixes every message with
 * the entry being audited. files_ and decoding_ gather counts that are checked against the keyed
 * indexes only after the whole tree has been seen.
 */
#include "queue/QueueAudit.h"

#include <cmath>
#include <sstream>

#include "queue/Queue.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {

class Auditor {
public:
    explicit Auditor(const Queue& q) : q_(q) {}

    std::vector<std::string> run() {
        // Sum, over unpaused collections, of the bytes their unpaused files still lack; it must
        // equal QueueRemainingBytes.
        std::int64_t queueRemaining = 0;
        for (std::size_t ci = 0; ci < q_.collectionCount(); ++ci) {
            const QueueEntry& c = *q_.collectionAt(ci);
            where_ = "collection " + std::to_string(ci) + " '" + c.Name + "'";
            const bool collectionPaused = c.Status == CollectionPaused;
            // A collection in any other Status is reported but still audited, and counts as
            // unpaused for the queue total.
            if (c.Status != CollectionActive && !collectionPaused) fault("Status", c.Status, "0 or 99");
            if (c.Level != 0 || c.Parent) fault("Level/Parent", c.Level, "0, no parent");
            std::int64_t remaining = 0;
            std::int32_t active = 0;
            for (std::size_t fi = 0; fi < c.Children.size(); ++fi) {
                const QueueEntry& f = *c.Children[fi];
                where_ = "collection " + std::to_string(ci) + " file " + std::to_string(fi) + " '" + f.Name + "'";
                auditFile(f, c);
                active += f.ActiveSegments;
                // A paused file adds to neither the collection's RemainingBytes (its whole
                // FileBytes) nor the queue total (its missing bytes); a paused collection keeps
                // its own total but adds nothing to the queue's.
                if (f.Status != FilePaused) {
                    remaining += f.FileBytes;
                    if (!collectionPaused) queueRemaining += f.FileBytes - f.DoneBytes;
                }
            }
            // Reset, since auditFile left the prefix naming the last file.
            where_ = "collection " + std::to_string(ci) + " '" + c.Name + "'";
            if (c.Children.empty()) fault("Children", 0, "at least one file entry");
            check("RemainingBytes", c.RemainingBytes, remaining);
            check("ActiveSegments", c.ActiveSegments, active);
            if (c.TotalBytes < c.RemainingBytes) fault("TotalBytes", c.TotalBytes, ">= RemainingBytes " + std::to_string(c.RemainingBytes));
            // Share of the collection already done, rounded: TotalBytes 1000 and RemainingBytes
            // 250 give lround(75.0) = 75; a zero total gives 0.
            const std::int32_t percent =
                c.TotalBytes != 0 ? static_cast<std::int32_t>(std::lround((1.0 - static_cast<double>(c.RemainingBytes) /
                                                                                     static_cast<double>(c.TotalBytes)) * 100.0))
                                  : 0;
            check("Progress", c.Progress, percent);
            check("PartsText", c.PartsText, collectionPartsText(c));
        }
        where_ = "queue";
        check("QueueRemainingBytes", q_.QueueRemainingBytes, queueRemaining);
        // auditFile already checks that each file is listed under its key, so an equal total means
        // every file is listed exactly once and no stray entries remain.
        check("Queuelist count", static_cast<std::int64_t>(queuelistCount()), static_cast<std::int64_t>(files_));
        check("Decodelist count", static_cast<std::int64_t>(q_.Decodelist.count()), static_cast<std::int64_t>(decoding_));
        // Moves the messages out; auditQueue uses each Auditor for one run only.
        return std::move(faults_);
    }

private:
    void auditFile(const QueueEntry& f, const QueueEntry& c) {
        ++files_;
        if (f.Level != 1 || f.Parent != &c) fault("Level/Parent", f.Level, "1, parent its collection");
        const std::uint32_t n = f.segmentCount();
        if (f.MessageIds.size() != n || f.SegmentSizes.size() != n) fault("segment lists", n, "five lists of one length");
        std::int64_t fileBytes = 0, doneBytes = 0;
        std::int32_t present = 0, inFlight = 0;
        std::uint32_t waiting = 0, firstWaiting = n;
        // Segments in state '0' are absent and count toward nothing; every other state adds its
        // size to FileBytes and one to SegmentsPresent.
        for (std::uint32_t g = 0; g < n; ++g) {
            const std::uint8_t s = f.SegmentStates[g];
            const std::int64_t size = g < f.SegmentSizes.size() ? f.SegmentSizes[g] : 0;
            if (s < SegMissing || s > SegFetched) fault("SegmentStates[" + std::to_string(g) + "]", s, "'0'..'3'");
            if (s == SegMissing) continue;
            ++present;
            fileBytes += size;
            if (s == SegFetched) doneBytes += size;
            if (s == SegFetching) ++inFlight;
            if (s == SegWaiting) {
                ++waiting;
                if (firstWaiting == n) firstWaiting = g;
            }
        }
        // A file built with no present segment keeps the import's minimum of 1.
        if (!(fileBytes == 0 && f.FileBytes == 1)) check("FileBytes", f.FileBytes, fileBytes);
        check("DoneBytes", f.DoneBytes, doneBytes);
        check("SegmentsPresent", f.SegmentsPresent, present);
        check("ActiveSegments", f.ActiveSegments, inFlight);
        check("WaitingSegments", static_cast<std::int64_t>(f.WaitingSegments), static_cast<std::int64_t>(waiting));
        // FirstWaiting may point before the first waiting segment but never past it: with segments
        // waiting at 5, 7 and 9, a stored 2 passes and 6 fails.
        if (waiting > 0 && f.FirstWaiting > firstWaiting)
            fault("FirstWaiting", f.FirstWaiting, "<= " + std::to_string(firstWaiting));
        check("PartsText", f.PartsText, std::to_string(present) + "/" + std::to_string(n));
        check("SizeText", f.SizeText, FormatSize(f.FileBytes, 0));
        // Status must match the in-flight recount: Queued and RetryWait need none in flight,
        // Downloading at least one; Paused may hold either.
        switch (f.Status) {
            case FileQueued:
            case FileRetryWait:
                if (inFlight != 0) fault("Status", f.Status, "3 while segments are in flight");
                break;
            case FileDownloading:
                if (inFlight == 0) fault("Status", f.Status, "1 or 4 with nothing in flight");
                break;
            case FilePaused:
                break;
            default:
                fault("Status", f.Status, "1..4");
        }
        // A decoding file shows Progress -1 and must be in Decodelist under its Id; any other file
        // shows DoneBytes over FileBytes, e.g. 1 of 3 bytes gives lround(33.3) = 33.
        if (f.Decoding) {
            ++decoding_;
            check("Progress", f.Progress, -1);
            if (q_.Decodelist.file(f.Id) != &f) fault("Decodelist", 0, "holds the decoding file under its Id");
        } else {
            check("Progress", f.Progress,
                  f.FileBytes > 0 ? static_cast<std::int32_t>(std::lround(static_cast<double>(f.DoneBytes) /
                                                                          static_cast<double>(f.FileBytes) * 100.0))
                                  : 0);
        }
        // Only non-empty Ids are registered for lookup, so only those are checked.
        if (!f.Id.empty() && q_.findFileById(f.Id) != &f) fault("Id lookup", 0, "finds the file by its Id");
        const auto* list = q_.Queuelist.entries(f.Key);
        bool listed = false;
        if (list)
            for (const QueueEntry* e : *list) listed = listed || e == &f;
        if (!listed) fault("Queuelist", f.Key, "holds the file under its key");
    }

    std::size_t queuelistCount() const {
        std::size_t total = 0;
        q_.Queuelist.walk([&](auto& node) {
            total += node.payload.size();
            return true;
        });
        return total;
    }

    static std::string collectionPartsText(const QueueEntry& c) {
        int paused = 0, active = 0;
        // Text of the form active/paused: 3 active and 1 paused give "3f/1p", 2 paused only give
        // "2p", and no files give an empty text.
        for (const auto& f : c.Children) (f->Status == FilePaused ? paused : active)++;
        std::string t;
        if (active > 0) t = std::to_string(active) + "f";
        if (paused > 0) t += (active > 0 ? "/" : "") + std::to_string(paused) + "p";
        return t;
    }

    template <typename T, typename U>
    void check(const std::string& field, const T& have, const U& want) {
        if (!(have == want)) {
            std::ostringstream o;
            o << "want " << want;
            fault(field, have, o.str());
        }
    }
    template <typename T>
    void fault(const std::string& field, const T& have, const std::string& want) {
        std::ostringstream o;
        // A uint8_t such as a segment state would print as a character, so it is widened to int
        // first.
        if constexpr (std::is_same_v<T, std::uint8_t>)
            o << where_ << ": " << field << " is " << static_cast<int>(have) << ", " << want;
        else
            o << where_ << ": " << field << " is " << have << ", " << want;
        faults_.push_back(o.str());
    }

    const Queue& q_;
    std::string where_;
    std::size_t files_ = 0;
    std::size_t decoding_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> auditQueue(const Queue& queue) { return Auditor(queue).run(); }

}  // namespace vexlo
