/*
 * Saves the download queue as a flat stream of records and loads it back into a Queue. A save
 * writes the version header and the transferred-bytes counter, then each collection record
 * followed by its file records. A load reads records until the end, tells them apart by their
 * leading status byte and attaches each file to the collection read last. Fields added over the
 * versions are read only when the file's version has them, and any format error thrown while
 * reading is caught in downloadtreeLoad.
 */
#include "queue/QueueFile.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/BinaryFile.h"
#include "base/DateTime.h"
#include "base/Log.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueEntry.h"
#include "queue/QueueText.h"

namespace vexlo {

namespace {

// Only statuses 1 to 3 start a file record. writeFile never emits FileRetryWait, so a 4 is refused
// on reading as an unknown status.
bool isFileStatus(std::uint8_t s) { return s >= FileQueued && s <= FileDownloading; }

// ---- Writing ----

void writeCommon(AtomicFileWriter& w, const QueueEntry& e, std::uint8_t status) {
    w.u8(status);
    w.str(e.Name);
    w.str(e.SizeText);
    // Both kinds share these two fields: a collection stores remaining and total bytes, a file its
    // size and done bytes. readCommon splits them the same way.
    w.i64(e.isCollection() ? e.RemainingBytes : e.FileBytes);
    w.i64(e.isCollection() ? e.TotalBytes : e.DoneBytes);
    w.f64(e.PostDate);
}

void writeFile(AtomicFileWriter& w, const QueueEntry& f) {
    // Nothing is in flight after a restart: downloading and retry-wait files resume queued.
    writeCommon(w, f, f.Status == FilePaused ? FilePaused : FileQueued);
    w.u32(f.Key);
    w.boolean(f.InHistory);
    w.boolean(f.Incomplete);
    w.str(f.PartsText);
    w.str(f.Group);
    w.str(f.Poster);
    w.i32(f.Progress);
    w.str(f.Id);
    w.i32(f.SegmentsPresent);
    const std::uint32_t n = f.segmentCount();
    w.i32(static_cast<std::int32_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) w.str(f.MessageIds[i]);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each state goes out as five bytes, 1,0,0,0 and then the state character. readSegments
        // reads this back with readText as a one-character string.
        const char state[5] = {1, 0, 0, 0, static_cast<char>(f.SegmentStates[i])};
        w.write(state, sizeof state);
    }
    char digits[16];
    for (std::uint32_t i = 0; i < n; ++i) {
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, f.SegmentSizes[i]);
        w.str(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // Retries and failure times are sparse: walk both lists alongside the segments.
    const auto& retries = f.SegmentRetries.items();
    const auto& failTimes = f.SegmentFailTimes.items();
    std::size_t ri = 0, fi = 0;
    // Writes a retry/failure pair of 12 bytes for every segment, with 0 and 0 where a list has no
    // item. Each cursor advances only on a match, so the walk relies on items() being in ascending
    // index order.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::int32_t retry = 0;
        TDateTime failed = 0;
        if (ri < retries.size() && retries[ri].first == i) retry = retries[ri++].second;
        if (fi < failTimes.size() && failTimes[fi].first == i) failed = failTimes[fi++].second;
        w.i32(retry);
        w.f64(failed);
    }
    w.boolean(f.Decoding);
}

void writeCollection(AtomicFileWriter& w, const QueueEntry& c) {
    writeCommon(w, c, c.Status);
    w.str(c.PartsText);
    w.boolean(c.Unrar);
    w.str(c.Id);
    w.str(c.DownloadFolder);
    w.str(c.UnrarPassword);
    w.str(c.UnrarFolder);
    w.i32(c.Progress);
    w.u8(c.DeleteArchives);
}

// Freezes the view for the lifetime of the object.
struct UpdateBracket {
    explicit UpdateBracket(Queue& q) : q_(q) { q_.beginUpdate(); }
    ~UpdateBracket() { q_.endUpdate(); }
    Queue& q_;
};

// ---- Reading ----

class QueueFileReader {
public:
    QueueFileReader(BinaryReader& r, Queue& q, int version) : r_(r), q_(q), v_(version), now_(nowLocal()) {}

    // A status byte of 0 or 99 starts a collection, and 1 to 3 starts a file of the collection
    // before it. A file before any collection, or any other byte, ends the load with an error.
    void readRecords(std::vector<QueueEntry*>& decoding) {
        QueueEntry* collection = nullptr;
        while (!r_.atEnd()) {
            const std::uint8_t s = r_.u8();
            if (isFileStatus(s)) {
                if (!collection) throw BinaryFormatError("file entry before the first collection");
                readFile(s, collection, decoding);
            } else if (s == CollectionActive || s == CollectionPaused) {
                collection = readCollection(s);
            } else {
                throw BinaryFormatError("unknown record status " + std::to_string(s));
            }
        }
    }

private:
    void readCommon(QueueEntry& e) {
        e.Name = r_.str();
        e.SizeText = r_.str();
        const std::int64_t a = r_.i64();
        const std::int64_t b = r_.i64();
        if (e.isCollection()) {
            e.RemainingBytes = a;
            e.TotalBytes = b;
        } else {
            e.FileBytes = a;
            e.DoneBytes = b;
        }
        // Files before version 2 keep PostDate, and a file's AgeText, in the file record instead;
        // readFile reads them there.
        if (v_ >= 2) {
            e.PostDate = r_.f64();
            e.AgeText = FormatAge(e.PostDate, now_);
        }
    }

    void readFile(std::uint8_t status, QueueEntry* collection, std::vector<QueueEntry*>& decoding) {
        auto owned = std::make_unique<QueueEntry>();
        QueueEntry& f = *owned;
        f.Level = 1;
        // A file never resumes "downloading": no segment is in flight after a load.
        f.Status = status == FileDownloading ? std::uint8_t{FileQueued} : status;
        readCommon(f);
        // Key exists from version 7 and InHistory from version 6. Without a stored key, one is
        // computed from Name and the segment count once that count is known.
        const bool haveKey = v_ >= 7;
        if (haveKey) f.Key = r_.u32();
        if (v_ >= 6) f.InHistory = r_.boolean();
        f.Incomplete = r_.boolean();
        f.PartsText = r_.str();
        if (v_ <= 1) f.AgeText = r_.str();
        f.Group = r_.str();
        f.Poster = r_.str();
        f.Progress = r_.i32();
        f.Id = r_.str();
        if (v_ <= 1) f.PostDate = r_.f64();
        // Read here but assigned after readSegments, because initSegments there resets
        // SegmentsPresent to 0.
        const std::int32_t present = r_.i32();
        readSegments(f);
        f.SegmentsPresent = present;
        if (v_ >= 8) f.Decoding = r_.boolean();
        if (!haveKey) f.Key = MakeKey(f.Name + std::to_string(f.segmentCount()));

        // Sizes are never negative; a damaged file must not overflow the queue total either.
        if (f.FileBytes < 0 || f.DoneBytes < 0) throw BinaryFormatError("negative file size");
        // Only a queued file in an unpaused collection counts toward QueueRemainingBytes, and only
        // by its undone part: FileBytes 1000 with DoneBytes 400 adds 600. The builtin stores the
        // sum and returns true when it wraps around.
        if (f.Status == FileQueued && !collection->isPaused() &&
            __builtin_add_overflow(q_.QueueRemainingBytes, f.FileBytes - f.DoneBytes, &q_.QueueRemainingBytes))
            throw BinaryFormatError("file sizes beyond range");
        // insertFile takes ownership, and the returned pointer is the one registered in Queuelist
        // under its key.
        QueueEntry* node = q_.insertFile(collection, std::move(owned));
        q_.Queuelist.addEntry(node->Key, node);
        // Files saved while decoding are marked again and returned to the caller, who hands them
        // to the decoder once more.
        if (node->Decoding) {
            q_.markDecoding(node);
            decoding.push_back(node);
        }
    }

    void readSegments(QueueEntry& f) {
        const std::int32_t count = r_.i32();
        // Each segment takes at least an id length, a state, a size length (and a retry pair).
        const std::uint64_t minPerSegment = 4 + 5 + 4 + (v_ >= 3 ? 12 : 0);
        if (count < 0 || static_cast<std::uint64_t>(count) * minPerSegment > r_.remaining())
            throw BinaryFormatError("segment count " + std::to_string(count) + " beyond the end of the file");
        const auto n = static_cast<std::uint32_t>(count);
        f.initSegments(n);
        f.MessageIds.reserveBytes(std::min<std::uint64_t>(r_.remaining(), std::uint64_t{n} * 48));

        for (std::uint32_t i = 0; i < n; ++i) {
            readText(scratch_);
            if (!scratch_.empty()) f.MessageIds.set(i, scratch_);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            readText(scratch_);
            if (scratch_.size() != 1 || scratch_[0] < SegMissing || scratch_[0] > SegFetched)
                throw BinaryFormatError("bad segment state");
            // A segment that was being fetched is fetched again.
            f.SegmentStates[i] = scratch_[0] == SegFetching ? std::uint8_t{SegWaiting} : static_cast<std::uint8_t>(scratch_[0]);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            readText(scratch_);
            std::uint32_t size = 0;
            auto [end, ec] = std::from_chars(scratch_.data(), scratch_.data() + scratch_.size(), size);
            // Rejects an empty size, trailing characters, a sign and any value beyond 32 bits.
            if (ec != std::errc() || end != scratch_.data() + scratch_.size() || scratch_.empty())
                throw BinaryFormatError("bad segment size");
            f.SegmentSizes[i] = size;
        }
        // Retry counters and failure times start over after a load.
        if (v_ >= 3) r_.skip(std::uint64_t{n} * 12);
        f.recountSegments();
    }

    void readText(std::string& out) {
        const std::uint32_t len = r_.u32();
        // The length is checked before resize, so a damaged length cannot ask for a buffer larger
        // than the rest of the file.
        if (len > r_.remaining()) throw BinaryFormatError("string length beyond the end of the file");
        out.resize(len);
        r_.read(out.data(), len);
    }

    QueueEntry* readCollection(std::uint8_t status) {
        auto owned = std::make_unique<QueueEntry>();
        QueueEntry& c = *owned;
        c.Level = 0;
        c.Status = status;
        readCommon(c);
        // Collection fields appear by version: Unrar from 1, PartsText from 3, the password from
        // 4, the extraction folder from 5, Progress from 9 and DeleteArchives from 10.
        if (v_ >= 3) c.PartsText = r_.str();
        if (v_ >= 1) c.Unrar = r_.boolean();
        c.Id = r_.str();
        c.DownloadFolder = r_.str();
        if (v_ >= 4) c.UnrarPassword = r_.str();
        if (v_ >= 5) c.UnrarFolder = r_.str();
        if (v_ >= 9) c.Progress = r_.i32();
        if (v_ >= 10) c.DeleteArchives = r_.u8();
        return q_.insertCollection(std::move(owned));
    }

    BinaryReader& r_;
    Queue& q_;
    const int v_;
    const TDateTime now_;
    std::string scratch_;
};

}  // namespace

bool downloadtreeSave(Queue& queue, const std::filesystem::path& folder, std::string_view name) {
    // The view stays frozen for the whole write and unfreezes when the function returns.
    UpdateBracket frozen(queue);
    AtomicFileWriter w;
    // Archive passwords are stored in the file: only the user may read it.
    if (!w.open(folder / name, 0600)) return false;
    w.versionHeader(kQueueFileVersion);
    w.i64(queue.TransferredBytes);
    for (const auto& c : queue.collections()) {
        writeCollection(w, *c);
        for (const auto& f : c->Children)
            if (!f->OpenWhenDone) writeFile(w, *f);
    }
    return w.commit();
}

QueueFileLoad downloadtreeLoad(Queue& queue, const std::filesystem::path& path) {
    QueueFileLoad result;
    // Keeps an unreadable file aside, so the next save cannot overwrite it.
    auto fail = [&](const std::string& why) {
        queue.clear();
        result.ok = false;
        result.decoding.clear();
        result.keptAs = keepAside(path);
        logMsg(LogTag::Main,
               "Queue file " + path.string() + " is damaged (" + why + ")" +
                   (result.keptAs.empty() ? std::string() : "; kept as " + result.keptAs.string()) + "; starting with an empty queue.",
               LogError);
    };
    BinaryReader r;
    // A missing file is not an error: the result stays ok and the queue stays empty. Only a file
    // that exists but cannot be opened is treated as damaged.
    if (!r.open(path)) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) fail("cannot be opened");
        return result;
    }
    UpdateBracket frozen(queue);
    try {
        // A file of three bytes or fewer, or a header read as negative, is taken as version 0.
        int version = r.size() > 3 ? r.readVersionHeader() : -1;
        if (version < 0) version = 0;
        if (version > kQueueFileVersion) throw BinaryFormatError("unknown version " + std::to_string(version));
        result.version = version;
        // The counter is read only when bytes remain, so a file that ends right after the header
        // still loads.
        if (!r.atEnd()) queue.TransferredBytes = r.i64();
        QueueFileReader(r, queue, version).readRecords(result.decoding);
    } catch (const std::exception& e) {
        // bad_alloc from a hostile size lands here too.
        fail(e.what());
    }
    // Reported after success and after failure alike, since fail empties the queue.
    queue.queueSizeChanged();
    return result;
}

}  // namespace vexlo
