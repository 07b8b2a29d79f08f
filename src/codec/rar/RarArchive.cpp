/*
 * Extracts or lists a RAR archive through libarchive. A RarPlainStream serves the volume bytes
 * through readCallback, libarchive parses them, and Run turns each entry into a RarHeaderData for
 * the caller's callbacks. After each header, popEntry takes that entry's side information from the
 * stream. In extract mode each chosen entry is written under Directory after SafeEntryPath checks,
 * either from libarchive's data blocks or from a Rar4UnpackFeed when the stream marks the entry
 * for it. fail keeps only the first error.
 */
#include "codec/rar/RarArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/BinaryFile.h"
#include "codec/Crc32.h"
#include "codec/rar/Rar4UnpackFeed.h"
#include "codec/rar/Rar5Decryptor.h"
#include "codec/rar/RarPlainStream.h"
#include "codec/rar/SafeEntryPath.h"
#include "codec/rar/ThreadUtf8Locale.h"

namespace vexlo {

namespace fs = std::filesystem;

namespace {

// Where an extracted file's bytes go: a temp file renamed at the end, or the final name.
class EntryWriter {
public:
    // In place, O_EXCL and O_NOFOLLOW make the open fail on any existing name or link, so
    // extractEntry removes an existing file first when WriteInPlace is set.
    bool open(const fs::path& path, unsigned mode, bool inPlace) {
        inPlace_ = inPlace;
        if (!inPlace) return atomic_.open(path, mode);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return fd_ >= 0;
    }
    // Loops on short writes and retries on EINTR; a write that returns zero counts as a failure.
    bool write(const void* data, std::size_t n) {
        if (!inPlace_) {
            atomic_.write(data, n);
            return atomic_.ok();
        }
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool finish() {
        if (!inPlace_) return atomic_.commit();
        // The data is synced before the close, and both must succeed for finish to report success.
        bool ok = ::fsync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        return ok;
    }
    ~EntryWriter() {
        // An in-place file that was never finished is closed but left on disk.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    bool inPlace_ = false;
    AtomicFileWriter atomic_;
    int fd_ = -1;
};

// Largest amount unpacked from a feed in one call, 1 MiB, which is also the size of buffer_.
constexpr std::int64_t UnpackChunk = 1 << 20;

struct ArchiveFree {
    // Lets unique_ptr free the libarchive reader.
    void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

class RarArchive::Run {
public:
    explicit Run(RarArchive& owner) : o_(owner) {}
    bool go();

private:
    static la_ssize_t readCallback(archive*, void* self, const void** buffer);
    bool volumeRequest(const fs::path& next);
    bool fail(int code, const std::string& message, bool event);
    bool streamOrArchiveFailure(int fallbackCode, const std::string& name);
    bool extractEntry(const RarHeaderData& h, const RarEntryInfo& info, SafeEntryPath& guard);
    bool writeFile(const fs::path& path, const RarHeaderData& h, const RarEntryInfo& info);
    bool writeFromFeed(const fs::path& path, const RarHeaderData& h, const RarEntryInfo& info);
    bool startFeedEntry(const RarHeaderData& h, const RarEntryInfo& info);
    bool passFeedEntry(const RarHeaderData& h, const RarEntryInfo& info);
    bool unpackFeedEntry(const RarHeaderData& h, const RarEntryInfo& info, const fs::path* path);
    bool feedFailure(const RarHeaderData& h, const RarEntryInfo& info);
    bool stopped() { return o_.StopProcessing.load(); }

    RarArchive& o_;
    std::unique_ptr<RarPlainStream> stream_;
    std::unique_ptr<archive, ArchiveFree> a_;
    // Set when a volume request sees the stop flag, so the failure that follows is reported as a
    // stop.
    bool stopRequested_ = false;
    bool feedPending_ = false;  // the current entry's feed entry was not read yet
    std::unique_ptr<char[]> buffer_;  // unpacked data on its way to the output file
    // Bytes written over all entries so far, passed to OnProgress.
    std::int64_t done_ = 0;
};

RarArchive::RarArchive() = default;
RarArchive::~RarArchive() = default;

bool RarArchive::Process() {
    // Entry names come from libarchive in the thread's character set: make it UTF-8.
    ThreadUtf8Locale utf8;
    // Clears the results of any earlier run before starting a new one.
    errorCode_ = ERAR_SUCCESS;
    errorMessage_.clear();
    missingVolume_.clear();
    usedVolumes_.clear();
    extractedFiles_.clear();
    Run run(*this);
    return run.go();
}

la_ssize_t RarArchive::Run::readCallback(archive*, void* self, const void** buffer) {
    auto* run = static_cast<Run*>(self);
    // An empty piece means end of data unless the stream holds an error, in which case it becomes
    // ARCHIVE_FATAL.
    std::string_view piece = run->stream_->next();
    *buffer = piece.data();
    if (piece.empty() && run->stream_->error() != 0) return ARCHIVE_FATAL;
    return static_cast<la_ssize_t>(piece.size());
}

bool RarArchive::Run::volumeRequest(const fs::path& next) {
    // Asks OnVolChange for the next volume until that file exists; without a callback the file is
    // checked only once. The stop flag is read both before and after the callback.
    for (;;) {
        if (stopped()) {
            stopRequested_ = true;
            return false;
        }
        if (o_.OnVolChange && !o_.OnVolChange(next)) return false;
        if (stopped()) {
            stopRequested_ = true;
            return false;
        }
        std::error_code ec;
        if (fs::is_regular_file(next, ec)) return true;
        if (!o_.OnVolChange) return false;
    }
}

bool RarArchive::Run::fail(int code, const std::string& message, bool event) {
    // Only the first error is stored; later calls change nothing. OnError fires only when event is
    // set, which stops and missing volumes leave off.
    if (o_.errorCode_ != ERAR_SUCCESS) return false;
    o_.errorCode_ = code;
    o_.errorMessage_ = message;
    if (event && o_.OnError) o_.OnError(code, message);
    return false;
}

// The stream's own error explains a libarchive failure better than libarchive can.
bool RarArchive::Run::streamOrArchiveFailure(int fallbackCode, const std::string& name) {
    // A stop takes precedence over any error that it caused.
    if (stopRequested_ || stopped()) return fail(ERAR_STOPPED, "Stopped", false);
    if (stream_->error() != 0) {
        // A missing volume is recorded for the caller and reported without OnError.
        if (stream_->error() == ERAR_EOPEN && !stream_->missingVolume().empty()) {
            o_.missingVolume_ = stream_->missingVolume();
            return fail(ERAR_EOPEN, stream_->errorMessage(), false);
        }
        return fail(stream_->error(), stream_->errorMessage(), true);
    }
    const char* text = archive_error_string(a_.get());
    std::string message = text ? text : "Archive error";
    if (!name.empty()) message += ": " + name;
    return fail(fallbackCode, message, true);
}

bool RarArchive::Run::go() {
    const bool extract = o_.Mode == DFRAR_EXTRACT;
    int code = 0;
    std::string message;
    // Data decryption is requested when extracting, or when only listing with a password.
    stream_ = RarPlainStream::open(
        o_.FileName, o_.Password, extract || !o_.Password.empty(),
        [this](const fs::path& next) { return volumeRequest(next); }, code, message);
    if (!stream_) return fail(code, message, true);

    std::error_code ec;
    if (extract) {
        fs::create_directories(o_.Directory, ec);
        if (!fs::is_directory(o_.Directory, ec))
            return fail(ERAR_ECREATE, "Cannot create folder " + o_.Directory.string(), true);
        stream_->setWorkFolder(o_.Directory);
    }
    // Names are resolved against the target folder, or against the current folder when only
    // listing.
    SafeEntryPath guard(extract ? o_.Directory : fs::current_path(ec));

    a_.reset(archive_read_new());
    archive_read_support_format_rar(a_.get());
    archive_read_support_format_rar5(a_.get());
    // libarchive pulls every byte through readCallback, with this Run as its client data.
    bool ok = archive_read_open(a_.get(), this, nullptr, &Run::readCallback, nullptr) == ARCHIVE_OK;
    if (!ok) ok = streamOrArchiveFailure(ERAR_BAD_ARCHIVE, {});

    archive_entry* entry = nullptr;
    while (ok) {
        int r = archive_read_next_header(a_.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Warnings are let through; anything worse ends the run.
        if (r < ARCHIVE_WARN) {
            ok = streamOrArchiveFailure(ERAR_BAD_ARCHIVE, {});
            break;
        }
        RarEntryInfo info;
        // Calling popEntry once per header keeps the stream's entry info in step with libarchive.
        stream_->popEntry(info);
        RarHeaderData h;
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        h.FileName = name ? name : "";
        h.UnpSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        h.PackSize = static_cast<std::int64_t>(info.packSize);
        h.FileAttr = archive_entry_perm(entry);
        auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) h.Flags |= RHDF_DIRECTORY;
        if (info.encrypted) h.Flags |= RHDF_ENCRYPTED;
        h.IsSymlink = type == AE_IFLNK;
        const char* link = h.IsSymlink ? archive_entry_symlink_utf8(entry) : archive_entry_hardlink_utf8(entry);
        if (!link) link = h.IsSymlink ? archive_entry_symlink(entry) : archive_entry_hardlink(entry);
        if (link) h.LinkTarget = link;
        if (o_.OnFileProcessing) o_.OnFileProcessing(h);
        if (stopped()) {
            ok = fail(ERAR_STOPPED, "Stopped", false);
            break;
        }
        // Listing only visits the headers; the data is skipped on the next header read.
        if (!extract) continue;
        // Set before the filter runs, so a feed entry that is filtered out or skipped is still
        // read through the feed afterwards.
        feedPending_ = info.unpackFeed;
        if (!o_.FileFilter || o_.FileFilter(h)) ok = extractEntry(h, info, guard);
        if (ok && feedPending_) ok = passFeedEntry(h, info);
    }
    // libarchive may take a failed read for the end of the data.
    if (ok && stream_->error() != 0) ok = streamOrArchiveFailure(ERAR_BAD_ARCHIVE, {});
    o_.usedVolumes_ = stream_->usedVolumes();
    return ok;
}

bool RarArchive::Run::extractEntry(const RarHeaderData& h, const RarEntryInfo& info, SafeEntryPath& guard) {
    // An error the stream recorded for this entry, such as a missing password, stops the run.
    if (info.error != 0) return fail(info.error, info.errorText + ": " + h.FileName, true);
    fs::path path = guard.resolve(h.FileName);
    if (path.empty() || !guard.parentInside(path))
        return fail(ERAR_ECREATE, "Refused unsafe path " + h.FileName, true);
    std::error_code ec;
    if (h.isDirectory()) {
        fs::create_directories(path, ec);
        if (!fs::is_directory(path, ec)) return fail(ERAR_ECREATE, "Cannot create folder " + h.FileName, true);
        return true;
    }
    // symlink_status sees an existing link as itself rather than as its target.
    auto existing = fs::symlink_status(path, ec);
    if (fs::exists(existing)) {
        if (fs::is_directory(existing)) return fail(ERAR_ECREATE, "A folder is in the way of " + h.FileName, true);
        RarOverrideAnswer answer = RarOverrideAnswer::Skip;
        if (o_.OverrideEvent == OR_ALWAYS)
            answer = RarOverrideAnswer::Overwrite;
        else if (o_.OverrideEvent == OR_EVENT && o_.OnOverride)
            answer = o_.OnOverride(h.FileName);
        if (answer == RarOverrideAnswer::Skip) return true;
        if (answer == RarOverrideAnswer::Abort) return fail(ERAR_STOPPED, h.FileName + " already exists", false);
        // Symlinks, hard links and in-place writes create the name anew, so the old file is
        // removed first.
        if (h.IsSymlink || o_.WriteInPlace || !h.LinkTarget.empty()) fs::remove(path, ec);
    }
    fs::create_directories(path.parent_path(), ec);
    // Checked again now that the parent folders exist.
    if (!guard.parentInside(path)) return fail(ERAR_ECREATE, "Refused unsafe path " + h.FileName, true);

    if (h.IsSymlink) {
        if (!guard.linkTargetInside(path, h.LinkTarget))
            return fail(ERAR_ECREATE, "Refused link pointing outside the target folder: " + h.FileName + " -> " +
                                          h.LinkTarget, true);
        fs::create_symlink(h.LinkTarget, path, ec);
        if (ec) return fail(ERAR_ECREATE, "Cannot create link " + h.FileName, true);
        return true;
    }
    if (!h.LinkTarget.empty()) {  // hard link to an entry extracted before
        fs::path target = guard.resolve(h.LinkTarget);
        if (target.empty() || !guard.parentInside(target) || !fs::is_regular_file(fs::symlink_status(target, ec)))
            return fail(ERAR_ECREATE, "Refused link to " + h.LinkTarget + ": " + h.FileName, true);
        fs::create_hard_link(target, path, ec);
        // A copy is made when a hard link cannot be created.
        if (ec) fs::copy_file(target, path, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(ERAR_ECREATE, "Cannot create link " + h.FileName, true);
        o_.extractedFiles_.push_back(path);
        return true;
    }
    return info.unpackFeed ? writeFromFeed(path, h, info) : writeFile(path, h, info);
}

bool RarArchive::Run::writeFile(const fs::path& path, const RarHeaderData& h, const RarEntryInfo& info) {
    // Takes the entry's permission bits, or 0644 when none are set; 0600 is always added so the
    // owner can write.
    unsigned mode = (h.FileAttr & 0777) ? (h.FileAttr & 0777) : 0644;
    EntryWriter out;
    if (!out.open(path, mode | 0600, o_.WriteInPlace)) return fail(ERAR_ECREATE, "Cannot create " + h.FileName, true);
    std::uint32_t crc = 0;
    std::int64_t written = 0;
    for (;;) {
        // Block by block, so a waiting volume change finds every byte before it on disk.
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(a_.get(), &block, &size, &offset);
        // A clean end counts only when the stream has no error.
        if (r == ARCHIVE_EOF && stream_->error() == 0) break;
        if (r < ARCHIVE_WARN || r == ARCHIVE_EOF) {
            // An encrypted entry whose password was never checked can fail only here, so the
            // failure is blamed on the password when the stream has no error of its own.
            if (info.encrypted && !info.passwordChecked && stream_->error() == 0 && !stopped())
                return fail(ERAR_BAD_PASSWORD, "Wrong password or corrupt data: " + h.FileName, true);
            return streamOrArchiveFailure(ERAR_BAD_DATA, h.FileName);
        }
        // Blocks must come in order. A gap is filled with zeros, which the size and CRC then
        // count. Example: written 100 and offset 4196 write 4096 zero bytes first.
        if (offset < written) return fail(ERAR_BAD_DATA, "Corrupt data: " + h.FileName, true);
        if (offset > written) {  // a hole
            std::string zeros(static_cast<std::size_t>(offset - written), '\0');
            if (!out.write(zeros.data(), zeros.size())) return fail(ERAR_EWRITE, "Write error: " + h.FileName, true);
            if (info.macCheck) crc = Crc32Update(crc, zeros.data(), zeros.size());
            written = offset;
        }
        if (size == 0) continue;
        if (!out.write(block, size)) return fail(ERAR_EWRITE, "Write error: " + h.FileName, true);
        if (info.macCheck) crc = Crc32Update(crc, block, size);
        done_ += static_cast<std::int64_t>(size);
        written += static_cast<std::int64_t>(size);
        if (o_.OnProgress) o_.OnProgress(done_);
        if (stopped()) return fail(ERAR_STOPPED, "Stopped", false);
    }
    // libarchive ends some broken volume sets early without an error.
    if (h.UnpSize > 0 && written != h.UnpSize)
        return fail(ERAR_BAD_DATA, "Unexpected end of data: " + h.FileName, true);
    if (info.macCheck) {
        // The stored CRC is keyed, so the plain CRC is converted with the hash key before the two
        // are compared.
        std::array<unsigned char, 32> key;
        std::copy(std::begin(info.hashKey), std::end(info.hashKey), key.begin());
        if (Rar5Decryptor::macCrc(key, crc) != info.storedCrc)
            return fail(ERAR_BAD_DATA, "CRC error: " + h.FileName, true);
    }
    if (!out.finish()) return fail(ERAR_EWRITE, "Write error: " + h.FileName, true);
    o_.extractedFiles_.push_back(path);
    return true;
}

// libarchive passes the packed data by; the stream has then written all of it to the feed.
bool RarArchive::Run::startFeedEntry(const RarHeaderData& h, const RarEntryInfo& info) {
    feedPending_ = false;
    // The stream's error is checked as well, because a failed read may still let the skip report
    // success.
    if (archive_read_data_skip(a_.get()) != ARCHIVE_OK || stream_->error() != 0)
        return streamOrArchiveFailure(ERAR_BAD_DATA, h.FileName);
    Rar4UnpackFeed* feed = stream_->unpackFeed();
    // The sizes must agree: unarr checks the CRC only once the whole entry is unpacked.
    if (!feed || !feed->nextEntry() || feed->entrySize() != static_cast<std::uint64_t>(h.UnpSize))
        return feedFailure(h, info);
    // The buffer is allocated once and reused by every feed entry.
    if (!buffer_) buffer_.reset(new char[UnpackChunk]);
    return true;
}

// RAR4 has no password check value: a wrong password shows only as data that does not unpack.
bool RarArchive::Run::feedFailure(const RarHeaderData& h, const RarEntryInfo& info) {
    if (info.encrypted && !info.passwordChecked)
        return fail(ERAR_BAD_PASSWORD, "Wrong password or corrupt data: " + h.FileName, true);
    return fail(ERAR_BAD_DATA, "CRC error or corrupt data: " + h.FileName, true);
}

// Unpacks the current feed entry into out (or nowhere), starting it again while the feed can retry it.
bool RarArchive::Run::unpackFeedEntry(const RarHeaderData& h, const RarEntryInfo& info, const fs::path* path) {
    Rar4UnpackFeed* feed = stream_->unpackFeed();
    unsigned mode = (h.FileAttr & 0777) ? (h.FileAttr & 0777) : 0644;
    for (;;) {
        std::optional<EntryWriter> out;
        if (path) {
            out.emplace();
            if (!out->open(*path, mode | 0600, o_.WriteInPlace))
                return fail(ERAR_ECREATE, "Cannot create " + h.FileName, true);
        }
        std::int64_t written = 0;
        bool unpacked = true;
        // unarr checks the CRC with the last piece: nothing is renamed before.
        while (written < h.UnpSize) {
            // Pieces are at most UnpackChunk long. Example: a 2.5 MiB entry unpacks as 1, 1 and
            // 0.5 MiB.
            std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(h.UnpSize - written, UnpackChunk));
            // Without a path the data is unpacked and thrown away, which keeps the feed's state in
            // step.
            if (!feed->unpack(buffer_.get(), n)) {
                unpacked = false;
                break;
            }
            if (out && !out->write(buffer_.get(), n)) return fail(ERAR_EWRITE, "Write error: " + h.FileName, true);
            written += static_cast<std::int64_t>(n);
            if (out) {
                done_ += static_cast<std::int64_t>(n);
                if (o_.OnProgress) o_.OnProgress(done_);
            }
            if (stopped()) return fail(ERAR_STOPPED, "Stopped", false);
        }
        if (unpacked) {
            // release is called only after the whole entry has unpacked.
            feed->release();
            if (!out) return true;
            if (!out->finish()) return fail(ERAR_EWRITE, "Write error: " + h.FileName, true);
            o_.extractedFiles_.push_back(*path);
            return true;
        }
        // A failed attempt takes its bytes back off the progress count and drops its writer; an
        // in-place file is also removed.
        if (out) done_ -= written;
        out.reset();
        std::error_code ec;
        if (path && o_.WriteInPlace) fs::remove(*path, ec);
        // The entry starts over only while the feed allows a retry.
        if (!feed->retry()) return feedFailure(h, info);
    }
}

bool RarArchive::Run::passFeedEntry(const RarHeaderData& h, const RarEntryInfo& info) {
    if (!startFeedEntry(h, info)) return false;
    // A solid entry holds the dictionary of the next one: unpacked all the same.
    if (stream_->unpackFeed()->solid()) return unpackFeedEntry(h, info, nullptr);
    // A non-solid entry that is not being written needs no unpacking.
    stream_->unpackFeed()->release();
    return true;
}

bool RarArchive::Run::writeFromFeed(const fs::path& path, const RarHeaderData& h, const RarEntryInfo& info) {
    // Starting the entry drains its packed data into the feed before any unpacking.
    return startFeedEntry(h, info) && unpackFeedEntry(h, info, &path);
}

}  // namespace vexlo
