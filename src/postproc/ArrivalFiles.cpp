/*
 * Keeps one working file per article id, into which decoded segments are written at their final
 * offsets as they arrive, alongside a journal of what was written. place checks a segment against
 * the journalled and in-flight ones under the file's mutex, writes it without the lock, then
 * journals it and marks the file dirty. saveJournals syncs the data and stores each dirty journal.
 * take gives the decoder a duplicate descriptor and a journal copy and stops further placement;
 * forget and forgetUnless drop entries.
 */
#include "postproc/ArrivalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vexlo {

struct ArrivalFiles::OpenFile {
    std::mutex mutex;
    std::filesystem::path folder;
    int fd = -1;
    ArrivalJournal journal;                   // segments written
    std::shared_ptr<ChunkCrcs> crcs;          // of the bytes placed in this run
    std::map<int, PlacedSegment> inFlight;    // segments being written
    bool dirty = false;                       // segments not journalled yet
    bool taken = false;                       // by the decoder thread: no more articles

    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// A working file is reused only when its size equals the journal's; otherwise -1 makes the caller
// start afresh.
int openExisting(const std::filesystem::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != size) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The neighbours of segment s in m must lie before (lower numbers) or after (higher) [offset, end).
bool fitsBetween(const std::map<int, PlacedSegment>& m, int s, std::int64_t offset, std::int64_t end) {
    // m is keyed by segment number, so the neighbours are the next higher and next lower numbers
    // other than s itself. Example: with 1 at [0,100) and 3 at [200,300), segment 2 fits at
    // [100,200) but not at [150,250), as 250 passes 200.
    auto it = m.lower_bound(s);
    if (it != m.end() && it->first == s) ++it;
    if (it != m.end() && end > it->second.offset) return false;
    auto before = m.lower_bound(s);
    if (before != m.begin()) {
        --before;
        if (before->second.offset + before->second.length > offset) return false;
    }
    return true;
}

}  // namespace

ArrivalFiles::~ArrivalFiles() = default;

// Loops over partial writes and retries on EINTR; a zero-byte write counts as failure.
bool ArrivalFiles::writeDecoded(int fd, std::string_view bytes, std::int64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::shared_ptr<ArrivalFiles::OpenFile> ArrivalFiles::open(const Article& a) {
    std::lock_guard lock(mutex_);
    // operator[] creates an empty slot, which is erased again below when no file can be opened, so
    // a later call tries anew.
    auto& slot = files_[a.id];
    if (slot) return slot;
    auto f = std::make_shared<OpenFile>();
    f->folder = a.folder;
    std::error_code ec;
    std::filesystem::create_directories(a.folder, ec);
    const auto path = a.folder / kWorkingFileName;
    // After a restart the journalled segments are kept; anything else starts afresh.
    if (loadWorkingJournal(a.folder, f->journal)) f->fd = openExisting(path, f->journal.size);
    if (f->fd < 0) {
        std::filesystem::remove(a.folder / kJournalFileName, ec);
        f->journal = ArrivalJournal{a.fileSize, a.detectedName, a.headerName, {}};
        // A fresh file is sized to fileSize at once, so segments can be written at any offset in
        // any order.
        f->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f->fd >= 0 && ::ftruncate(f->fd, a.fileSize) != 0) {
            ::close(f->fd);
            f->fd = -1;
        }
    }
    if (f->fd < 0) {
        files_.erase(a.id);
        return nullptr;
    }
    // Bytes journalled before a restart stay unknown to it.
    f->crcs = std::make_shared<ChunkCrcs>(f->journal.size);
    slot = f;
    return f;
}

bool ArrivalFiles::place(const Article& a) {
    const std::int64_t end = a.offset + static_cast<std::int64_t>(a.bytes.size());
    if (a.segment < 1 || a.fileSize <= 0 || a.offset < 0 || end > a.fileSize) return false;
    const std::shared_ptr<OpenFile> f = open(a);
    if (!f) return false;
    {
        std::lock_guard lock(f->mutex);
        const ArrivalJournal& j = f->journal;
        // An article whose size or names differ from the journal's is refused, and so is every
        // article once take has run.
        if (f->taken || j.size != a.fileSize || j.detectedName != a.detectedName || j.headerName != a.headerName)
            return false;
        // A segment placed again must land where it did before.
        using Segments = const std::map<int, PlacedSegment>*;
        for (Segments m : {Segments{&j.segments}, Segments{&f->inFlight}}) {
            const auto same = m->find(a.segment);
            if (same != m->end() && (same->second.offset != a.offset || same->second.length != end - a.offset))
                return false;
            // Checking both maps keeps two workers writing neighbouring segments at the same time
            // from overlapping.
            if (!fitsBetween(*m, a.segment, a.offset, end)) return false;
        }
        // The in-flight entry holds the range while the write runs outside the lock.
        f->inFlight[a.segment] = PlacedSegment{a.offset, end - a.offset};
    }
    const bool ok = writeDecoded(f->fd, a.bytes, a.offset);
    if (ok && f->crcs) f->crcs->add(a.offset, a.bytes.data(), a.bytes.size());
    std::lock_guard lock(f->mutex);
    f->inFlight.erase(a.segment);
    if (ok) {
        f->journal.segments[a.segment] = PlacedSegment{a.offset, end - a.offset};
        f->dirty = true;
    }
    return ok;
}

std::optional<ArrivalFiles::Taken> ArrivalFiles::take(const std::string& id, const std::filesystem::path& folder) {
    std::shared_ptr<OpenFile> f;
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(id);
        if (it != files_.end()) {
            f = it->second;
        } else {
            // After a restart: the journalled segments, when their working file is still there.
            auto loaded = std::make_shared<OpenFile>();
            loaded->folder = folder;
            if (!loadWorkingJournal(folder, loaded->journal)) return std::nullopt;
            loaded->fd = openExisting(folder / kWorkingFileName, loaded->journal.size);
            if (loaded->fd < 0) return std::nullopt;
            // An entry loaded here has no crcs, so its Taken carries a null pointer.
            f = files_[id] = loaded;
        }
    }
    std::lock_guard lock(f->mutex);
    f->taken = true;
    // The descriptor is duplicated, so the caller closes its own copy apart from OpenFile's.
    Taken t{f->folder / kWorkingFileName, ::dup(f->fd), f->journal, f->crcs};
    if (t.fd < 0) return std::nullopt;
    return t;
}

void ArrivalFiles::forget(const std::string& id) {
    std::lock_guard lock(mutex_);
    files_.erase(id);
}

bool ArrivalFiles::saveJournals(std::filesystem::path* failed) {
    bool ok = true;
    std::vector<std::shared_ptr<OpenFile>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, f] : files_) open.push_back(f);
    }
    for (const auto& f : open) {
        ArrivalJournal copy;
        {
            std::lock_guard lock(f->mutex);
            // dirty is cleared while the copy is taken, so a segment placed during the save sets
            // it again.
            if (!f->dirty) continue;
            copy = f->journal;
            f->dirty = false;
        }
        // The data first: a journalled segment must be on the disk.
        if (::fdatasync(f->fd) != 0 || !saveArrivalJournal(f->folder, copy)) {
            std::lock_guard lock(f->mutex);
            // A failed save marks the file dirty for the next call, and failed receives only the
            // first failing folder.
            f->dirty = true;
            if (ok && failed) *failed = f->folder;
            ok = false;
        }
    }
    return ok;
}

void ArrivalFiles::forgetUnless(const std::function<bool(const std::string& id)>& queued) {
    std::lock_guard lock(mutex_);
    for (auto it = files_.begin(); it != files_.end();) {
        // Entries whose ids are not queued are dropped; a place still running keeps its OpenFile
        // alive until it returns.
        if (queued(it->first)) ++it;
        else it = files_.erase(it);
    }
}

}  // namespace vexlo
