/*
 * Runs decode jobs on a thread of its own. AddtoDecoderthread queues jobs, and Execute takes the
 * first one not waiting after a failure. runJob detects the encoding from the first part or the
 * arrival journal, works out the size, and dispatches to the yEnc, line or unknown decoder. Those
 * decoders wait for disk space, build "vexlo.temp" or finish the file's arrival working file, and
 * rename the result without replacing anything. The job queue, terminated_ and the disk-wait
 * fields are shared under mutex_ with the main thread. A job that throws has its created output
 * removed and is put back with a growing delay.
 */
#include "postproc/DecoderThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>
#include <utility>

#include "base/FreeSpace.h"
#include "base/Log.h"
#include "base/MoveFile.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "base/TempFolder.h"
#include "codec/EncodingDetector.h"
#include "codec/LineDecoders.h"
#include "codec/YencDecoder.h"
#include "codec/par2/Par2BlockSize.h"
#include "postproc/DecoderNaming.h"
#include "postproc/ArrivalAssembly.h"

namespace vexlo {

namespace {

// A part that cannot be opened or sized is tried this many times, retryDelay_ apart, before the
// job is put back as locked.
constexpr int kOpenAttempts = 50;
constexpr auto kProgressEvery = std::chrono::milliseconds(301);

// Takes the current errno. Where a stored error code is reported instead, the caller sets errno
// first. Execute catches the exception and retries the job later.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p) {
    throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

void logDec(const std::string& text, std::uint8_t level = LogNormal, bool detail = false) {
    logMsg(LogTag::Dec, text, level, detail);
}

bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// Loads a whole file into the front of buf, which only ever grows (so it is not cleared
// again for every part); len is the file's length. False when it cannot be opened or read.
bool loadWhole(const std::filesystem::path& p, std::string& buf, std::size_t& len) {
    len = 0;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // One byte more than the stat size, so that a file of unchanged size ends in a read of 0
    // without a resize. For example, a 1000-byte part fills 1000 of 1001 bytes, and the next read
    // returns 0.
    const std::size_t want = ok ? static_cast<std::size_t>(st.st_size) + 1 : 0;
    if (buf.size() < want) buf.resize(want);
    while (ok) {
        // Reached only when the file grew after fstat: the buffer doubles plus 64 KiB and reading
        // goes on.
        if (len == buf.size()) buf.resize(buf.size() * 2 + 65536);
        const ssize_t n = ::read(fd, buf.data() + len, buf.size() - len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        len += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Size of a part file, or -1 when it cannot be opened for reading.
std::int64_t partSize(const std::filesystem::path& p) {
    // A directory is reported as unreadable, just like a file that cannot be opened.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok ? st.st_size : -1;
}

void writeAt(int fd, std::string_view data, std::int64_t offset, const std::filesystem::path& p) {
    if (!ArrivalFiles::writeDecoded(fd, data, offset)) fail("cannot write", p);
}

// Renames within the output folder; never replaces another file. 0, or why not
// (EEXIST: the name is taken).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting. EINVAL or ENOSYS mean the flag is
    // not available, so the code falls back to a check followed by a plain rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag.
    if (fileExists(to)) return EEXIST;
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec.value();
}

// The same from the temp folder, which may lie on another file system: then a copy.
int moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int err = renameNoReplace(from, to);
    // Only EXDEV, a move across file systems, leads to copying through moveFile. Every other
    // result is returned as it is.
    if (err != EXDEV) return err;
    if (fileExists(to)) return EEXIST;
    std::error_code why;
    return moveFile(from, to, why) ? 0 : why.value() ? why.value() : EIO;
}

bool sameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    // A failed stat on either path counts as different file systems, so callers plan for a whole
    // copy.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// MD5 of the first `size` bytes of a file, read back (the parts of a file decoded on
// arrival came in any order).
Md5::Digest md5OfFile(int fd, std::int64_t size, const std::filesystem::path& p) {
    Md5 md5;
    std::string buf(1 << 20, '\0');
    for (std::int64_t at = 0; at < size;) {
        // pread with an explicit offset leaves the descriptor's position alone. A read of 0 bytes
        // before size is reached throws.
        const ssize_t n = ::pread(fd, buf.data(), static_cast<std::size_t>(std::min<std::int64_t>(size - at, buf.size())), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot read", p);
        md5.update(buf.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return md5.final();
}


// Below this size a decoded file carries its MD5 for the PAR2 stage's whole-file match;
// larger ones carry their block CRCs, which cost far less.
constexpr std::int64_t kMd5AlwaysBelow = 1 << 20;

// The CRCs of a file about to be written. One that a set already in the folder may
// protect keeps that set's block edges; small files carry their MD5 instead.
std::shared_ptr<ChunkCrcs> newCrcs(const std::filesystem::path& folder, std::int64_t expectedSize) {
    // Files under 1 MiB get block size 0 and rely on their MD5 instead.
    const std::int64_t blockSize = expectedSize >= kMd5AlwaysBelow ? Par2BlockSizeInFolder(folder) : 0;
    return std::make_shared<ChunkCrcs>(expectedSize, blockSize);
}

}  // namespace

TDecoderThread::TDecoderThread(DecoderHost& host) : host_(host), probe_(statvfsFreeBytes) {}

// The thread is stopped and joined before the descriptors are closed, so no job is still using
// them.
TDecoderThread::~TDecoderThread() {
    terminate();
    join();
    closeOutput();
}

void TDecoderThread::start() { thread_ = std::thread([this] { Execute(); }); }

void TDecoderThread::AddtoDecoderthread(const std::string& inputFolder, const std::string& outputFolder,
                                        const std::string& id, const std::string& subject,
                                        int partCount) {
    idle_ = false;
    std::lock_guard lock(mutex_);
    // A new job has failures 0 and a notBefore at the clock's epoch, so it is ready at once.
    jobs_.push_back(DecodeJob{inputFolder, outputFolder, partCount, subject, id});
    cv_.notify_all();  // the disk-space wait ignores this wake
}

void TDecoderThread::terminate() {
    std::lock_guard lock(mutex_);
    terminated_ = true;
    cv_.notify_all();
}

void TDecoderThread::join() {
    if (thread_.joinable()) thread_.join();
}

TDecoderThread::DiskSpaceWait TDecoderThread::diskSpaceWait() const {
    std::lock_guard lock(mutex_);
    return diskWait_;
}

std::size_t TDecoderThread::jobCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void TDecoderThread::checkDiskSpace() {
    DiskSpaceWait w = diskSpaceWait();
    // Resumes only when free space is strictly greater than the need: needing 5000 bytes with
    // exactly 5000 free keeps the thread waiting.
    if (!w.suspended || probe_(w.drive) <= w.bytesNeeded) return;
    {
        std::lock_guard lock(mutex_);
        diskWait_ = DiskSpaceWait{};
        diskResume_ = true;
        cv_.notify_all();
    }
    logDec("Resuming thread.", LogHighlight);
}

std::int64_t TDecoderThread::statvfsFreeBytes(const std::filesystem::path& folder) {
    // A negative result from freeBytes reads as no free space.
    return std::max<std::int64_t>(freeBytes(folder), 0);
}

bool TDecoderThread::terminated() const {
    std::lock_guard lock(mutex_);
    return terminated_;
}

bool TDecoderThread::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    // True after the full delay, false as soon as terminate is called.
    return !cv_.wait_for(lock, d, [this] { return terminated_; });
}

void TDecoderThread::putBack(const DecodeJob& job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
}

void TDecoderThread::lockedPart(const DecodeJob& job, int part) {
    // The job goes to the back unchanged: its failure count and notBefore are not raised, so a
    // locked part delays only by this pause.
    putBack(job);
    logDec("File " + job.inputFolder + "/part." + std::to_string(part) + " is locked by another program!", LogError,
           true);
    logDec("Retrying in 5 seconds", LogError, true);
    pause(retryDelay_);
}

std::filesystem::path TDecoderThread::partPath(int i) const { return input_ / ("part." + std::to_string(i)); }

void TDecoderThread::closeOutput() {
    // Each descriptor is set back to -1 after closing, so repeated calls close nothing twice.
    // Resetting arrival_ also drops the arrival state of the job.
    if (outFd_ >= 0) ::close(outFd_);
    outFd_ = -1;
    if (packFd_ >= 0) ::close(packFd_);
    packFd_ = -1;
    if (arrival_ && arrival_->fd >= 0) ::close(arrival_->fd);
    arrival_.reset();
}

void TDecoderThread::progress(const std::string& id, int done, int n) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    // For example, part 3 of 7 gives 300 / 7 = 42 percent. The 64-bit product keeps large part
    // counts from overflowing.
    const int percent = n > 0 ? static_cast<int>(static_cast<std::int64_t>(done) * 100 / n) : 0;
    MainThread::get().runSync([&] { host_.decoderProgress(id, percent); });
}

void TDecoderThread::finish(DecodeReport report) {
    MainThread::get().runSync([&] { host_.decoderFinished(report); });
}

void TDecoderThread::Execute() {
    finished_ = false;
    // The first job not waiting after a failure.
    auto ready = [this](std::chrono::steady_clock::time_point now) {
        return std::find_if(jobs_.begin(), jobs_.end(), [&](const DecodeJob& j) { return j.notBefore <= now; });
    };
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (terminated_) break;
            if (jobs_.empty()) {
                // The lock is released around runSync because the main-thread lambda takes mutex_
                // itself. It sets idle_ only if jobs_ is still empty at that moment, so a job
                // added meanwhile keeps the thread busy.
                lock.unlock();
                MainThread::get().runSync([this] {
                    std::lock_guard g(mutex_);
                    if (jobs_.empty()) idle_ = true;
                });
                lock.lock();
                cv_.wait(lock, [this] { return terminated_ || !jobs_.empty(); });
                continue;
            }
            if (ready(std::chrono::steady_clock::now()) == jobs_.end()) {
                // Every job is waiting after a failure, so the thread sleeps until the earliest
                // notBefore among them.
                auto next = jobs_.front().notBefore;
                for (const auto& j : jobs_) next = std::min(next, j.notBefore);
                cv_.wait_until(lock, next);  // or a new job, or terminate
                continue;
            }
        }
        // Takes a fresh snapshot of the options for each job on the main thread.
        MainThread::get().runSync([this] { options_ = host_.decoderOptions(); });
        DecodeJob job;
        {
            std::lock_guard lock(mutex_);
            // The choice is made again under the lock because the options call released it. If no
            // job is ready any more, the loop starts over.
            const auto it = ready(std::chrono::steady_clock::now());
            if (it == jobs_.end()) continue;
            job = std::move(*it);
            jobs_.erase(it);
        }
        // Becomes true only once this job creates "vexlo.temp" or a packed file. It tells the
        // cleanup below which path it may remove.
        created_ = false;
        try {
            runJob(job);
            closeOutput();
            // Stopped half way: the output under its working name goes.
            if (created_) {
                std::error_code ec;
                std::filesystem::remove(createdPath_, ec);
            }
        } catch (const std::exception& e) {
            closeOutput();
            if (created_) {
                std::error_code ec;
                std::filesystem::remove(createdPath_, ec);
            }
            // A job that fails again waits longer each time (up to 64 retry delays), the
            // other jobs going on meanwhile.
            ++job.failures;
            // With failures 1, 2, 3 the wait is 1, 2, 4 retry delays. From the seventh failure
            // onward it stays at 64.
            const auto wait = retryDelay_ * (1 << std::min(job.failures - 1, 6));
            job.notBefore = std::chrono::steady_clock::now() + wait;
            logDec(std::string("Exception ") + e.what(), LogError);
            // trace_ holds the steps the failed job had reached, for the error log.
            logDec(trace_, LogError);
            logDec("Trying again in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                       " seconds",
                   LogError, true);
            putBack(job);
        }
    }
    finished_ = true;
}

void TDecoderThread::runJob(const DecodeJob& job) {
    trace_.clear();
    started_ = lastProgress_ = std::chrono::steady_clock::now();
    input_ = job.inputFolder;
    output_ = job.outputFolder;
    encoding_.clear();
    fileName_.clear();
    expectedSize_ = 0;
    broken_ = false;
    // A negative part count is treated as zero parts.
    const int n = std::max(0, job.partCount);
    closeOutput();
    // Taking the arrival file first stops any further articles from being placed into it during
    // this job. With arrivals_ null, every part comes from its part file.
    if (arrivals_) arrival_ = arrivals_->take(job.id, input_);

    int first = 0;
    // The first part is the lowest number that exists as a part file or is reported by placed().
    for (int i = 1; i <= n && !first; ++i)
        if (fileExists(partPath(i)) || placed(i)) first = i;
    trace("Firstpart=" + std::to_string(first));
    trace("NumOfParts=" + std::to_string(n));
    if (first && detect(job, first) == Step::Stop) return;
    // Runs even when no part was found: with no part files the size stays 0 and nothingFound
    // follows.
    if (expectedSize(job, n) == Step::Stop) return;

    if (!first) nothingFound(job);
    else if (encoding_ == Encoding::Unknown) decodeUnknown(job, n);
    else if (encoding_ == Encoding::Yenc) decodeYenc(job, n);
    else decodeLines(job, n);
}

TDecoderThread::Step TDecoderThread::detect(const DecodeJob& job, int firstPart) {
    bool ok = true;
    // A part file on disk takes precedence over a placed segment of the same number.
    if (!fileExists(partPath(firstPart)) && placed(firstPart)) {
        // Decoded on arrival: its header said what the part file would have.
        encoding_ = Encoding::Yenc;
        fileName_ = arrival_->journal.detectedName;
        expectedSize_ = arrival_->journal.size;
    } else {
        ok = DetectEncoding(partPath(firstPart), encoding_, fileName_, expectedSize_);
    }
    trace("Encoding=" + encoding_);
    trace("fsize=" + std::to_string(expectedSize_));
    trace("fname=" + fileName_);
    // A first part whose encoding cannot be detected is handled like a locked part: the job is put
    // back and retried.
    if (!ok) {
        lockedPart(job, firstPart);
        return Step::Stop;
    }
    // The cleaned name may be empty. Each decoder then falls back to a "noname" name.
    fileName_ = outputFileName(fileName_);
    chooseOutputFolder();
    return Step::Go;
}

void TDecoderThread::chooseOutputFolder() {
    trace("Outputdir=" + output_.string());
    std::error_code ec;
    if (!std::filesystem::is_directory(output_, ec)) {
        std::filesystem::create_directories(output_, ec);
        if (ec) logDec("Failed creating dir [" + output_.string() + "]", LogError);
    }
    // Checked again after the creation attempt. When the folder is still missing, the host's
    // secondary folder is used for the rest of the job.
    if (std::filesystem::is_directory(output_, ec)) {
        trace("OutputdirExists");
    } else {
        trace("OutputdirDoesntexist");
        trace("SwitchingtoSecondaryLocations");
        logDec("Primary dir could not be created [" + output_.string() + "]", LogError);
        MainThread::get().runSync([this] { output_ = host_.secondaryOutputFolder(); });
        logDec("Using secondary dir [" + output_.string() + "]", LogError);
        trace("Outputdir=" + output_.string());
    }
}

TDecoderThread::Step TDecoderThread::expectedSize(const DecodeJob& job, int n) {
    // When no header gave a size, the room needed is the sum of the part files' sizes: parts of
    // 400 and 350 bytes give 750.
    if (expectedSize_ == 0) {
        for (int i = 1; i <= n; ++i) {
            const auto p = partPath(i);
            if (!fileExists(p)) continue;
            std::int64_t size = -1;
            for (int failures = 0; (size = partSize(p)) < 0;) {
                if (++failures >= kOpenAttempts) {
                    lockedPart(job, i);
                    return Step::Stop;
                }
                // A terminate during the pause ends the job quietly, without putting it back.
                if (!pause(retryDelay_)) return Step::Stop;
            }
            expectedSize_ += size;
        }
    }
    trace("Size=" + std::to_string(expectedSize_));
    return Step::Go;
}

TDecoderThread::Step TDecoderThread::waitForSpace(std::int64_t need, bool* waited) {
    std::int64_t free = probe_(output_);
    trace("FreeSpace=" + std::to_string(free));
    // Goes on only when the need is strictly below the free space: 100 needed with exactly 100
    // free makes the thread wait.
    if (need < free) return Step::Go;
    if (waited) *waited = true;
    logDec("Suspending decoder thread! No free space on destination drive " + output_.string(), LogError);
    logDec("Available " + std::to_string(free) + " bytes, need " + std::to_string(need) + " bytes.", LogError);
    while (need >= free) {
        MainThread::get().runSync([this, need] {
            std::lock_guard lock(mutex_);
            // Publishes what it waits for, so that checkDiskSpace can tell when enough has been
            // freed.
            diskWait_ = DiskSpaceWait{true, need, output_};
            diskResume_ = false;
        });
        {
            std::unique_lock lock(mutex_);
            // Only checkDiskSpace or terminate ends this wait. After each wake the free space is
            // probed again, and waiting resumes while it is still short.
            cv_.wait(lock, [this] { return terminated_ || diskResume_; });
            diskResume_ = false;
            if (terminated_) {
                diskWait_ = DiskSpaceWait{};
                return Step::Stop;
            }
        }
        free = probe_(output_);
    }
    return Step::Go;
}

void TDecoderThread::nothingFound(const DecodeJob& job) {
    logDec("No files found", LogError);
    logDec("Subject: " + job.subject, LogError);
    DeleteTempFolder(input_);
    // The report carries notDecoded and no output path, so nothing is handed to the PAR2 stage.
    finish(DecodeReport{job.id, true, {}, {}, {}});
}

void TDecoderThread::decodeUnknown(const DecodeJob& job, int n) {
    // Moved across file systems, the parts are copied whole.
    if (!sameFileSystem(input_, output_) && waitForSpace(expectedSize_) == Step::Stop) return;
    std::string base = outputFileName(job.subject);
    const bool noname = base.empty();
    if (noname) base = "noname";
    std::string last;
    for (int i = 1; i <= n; ++i) {
        const auto part = partPath(i);
        if (!fileExists(part)) continue;
        // Each part gets its own free name: the subject "movie" gives "movie.txt", then
        // "moviex.txt", then "moviexx.txt".
        std::string name = unusedName(output_, base, ".txt");
        auto target = output_ / (name + ".txt");
        // If the move under the subject's name fails, "body.txt" is tried. If that also fails, the
        // part is only renamed inside the temp folder.
        if (!moveFile(part, target)) {
            name = unusedName(output_, "body", ".txt");
            target = output_ / (name + ".txt");
            if (!moveFile(part, target)) {
                target = input_ / (name + ".txt");
                std::error_code ec;
                std::filesystem::rename(part, target, ec);
            }
        }
        last = target.string();
    }
    DeleteTempFolder(input_);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    if (noname) logDec("Subject: " + job.subject);
    logDec(encoding_ + " encoder, file parts moved to " + output_.string() + " in " + std::to_string(ms.count()) + "ms");
    // The path reported is the last part moved, and the job counts as not decoded.
    finish(DecodeReport{job.id, true, {}, last, {}});
}

void TDecoderThread::decodeLines(const DecodeJob& job, int n) {
    if (expectedSize_ > 0 && waitForSpace(expectedSize_) == Step::Stop) return;
    md5_.reset();
    // Only files under 1 MiB have their decoded bytes fed into the MD5.
    wantMd5_ = expectedSize_ < kMd5AlwaysBelow;
    std::int64_t pos = 0;
    std::string name;
    const auto temp = output_ / "vexlo.temp";
    crcs_ = newCrcs(output_, expectedSize_);
    created_ = true;
    createdPath_ = temp;
    for (int i = 1; i <= n; ++i) {
        const auto part = partPath(i);
        if (fileExists(part)) {
            std::string announced;
            // Each part decoder appends to temp at pos and advances pos by the bytes it wrote.
            if (encoding_ == Encoding::Uuencode) DecodeUUPart(part, temp, wantMd5_, announced, pos, md5_, crcs_.get());
            else if (encoding_ == Encoding::Xxencode) DecodeXXPart(part, temp, wantMd5_, announced, pos, md5_, crcs_.get());
            else DecodeBase64Part(part, temp, wantMd5_, announced, pos, md5_, crcs_.get());
            // The first name announced by any part becomes the file's name.
            if (name.empty() && !announced.empty()) name = announced;
        } else {
            broken_ = true;
            logDec("File " + name + " is missing part " + std::to_string(i), LogError);
        }
        progress(job.id, i, n);
        // Returning with created_ still true makes Execute remove the temp file.
        if (terminated()) return;
    }
    // Opening creates the file even when no part wrote anything. Its length is then set to the pos
    // bytes decoded.
    outFd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (outFd_ < 0) fail("cannot open", temp);
    if (::ftruncate(outFd_, pos) != 0) fail("cannot set the size of", temp);
    closeOutput();
    const std::optional<Md5::Digest> md5 = wantMd5_ ? std::optional(md5_.final()) : std::nullopt;

    name = outputFileName(name);
    const bool fallback = name.empty();
    // The fallback name follows the encoding, so that the raw data can still be recognised.
    if (fallback)
        name = encoding_ == Encoding::Uuencode ? "noname.uue" : encoding_ == Encoding::Xxencode ? "noname.xxe" : "noname.b64";
    name = unusedName(output_, name);
    bool applied = false;
    // The case options can turn a free name into a taken one, so the name is checked for a free
    // variant again. An unchanged name comes back as it is.
    name = unusedName(output_, applyCaseOptions(name, broken_, options_, applied));
    const auto target = output_ / name;
    // The temp file already lies in the output folder, so a no-replace rename is enough.
    if (const int err = renameNoReplace(temp, target)) {
        errno = err;
        fail("cannot rename to", target);
    }
    // Cleared right after the rename, so a later failure cannot remove the finished file.
    created_ = false;
    // The parts go only now: a crash before the rename decodes them again.
    DeleteTempFolder(input_);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    logDec(encoding_ + " file " + name + " decoded in " + std::to_string(ms.count()) + "ms");
    if (fallback) logDec("Subject: " + job.subject);
    finish(DecodeReport{job.id, false, md5, target.string(), std::move(crcs_)});
}

std::int64_t TDecoderThread::yencSpaceNeeded(int n, bool& whole) const {
    whole = true;
    // A file with no arrival state, on a different file system, or with a missing part when
    // offsets are not kept needs room for the whole file, and whole stays true.
    if (!arrival_) return expectedSize_;
    // Moved across file systems at the end (or packed over there): a whole copy.
    if (!sameFileSystem(input_, output_)) return expectedSize_;
    // Packed into a new file beside the working file once a part is missing.
    if (!options_.CorrectPartOffset)
        for (int i = 1; i <= n; ++i)
            if (!placed(i) && !fileExists(partPath(i))) return expectedSize_;
    // Finished in place: the working file takes its room already, only its part files need more.
    whole = false;
    std::int64_t need = expectedSize_;
    // For example, a 1000-byte file with 300 + 200 bytes journalled needs 500 more bytes, and
    // whole becomes false.
    for (const auto& [i, seg] : arrival_->journal.segments) need -= seg.length;
    return std::max<std::int64_t>(need, 0);
}

void TDecoderThread::decodeYenc(const DecodeJob& job, int n) {
    md5_.reset();
    trace("Expandingfile");
    bool roomForWhole = true;
    if (waitForSpace(yencSpaceNeeded(n, roomForWhole)) == Step::Stop) return;
    trace("AfterExpandingfile");
    wantMd5_ = expectedSize_ < kMd5AlwaysBelow;
    // The parts are assembled under a working name and renamed once complete, so a crash never
    // leaves a half-written file under the real name. Articles decoded on arrival are in the
    // file's own working file already.
    const bool onArrival = arrival_.has_value();
    std::filesystem::path path = onArrival ? arrival_->path : output_ / "vexlo.temp";
    if (!fileName_.empty()) {
        trace("fname=" + fileName_);
        // The name is made free now and checked again at the rename, since another program may
        // take it in between.
        fileName_ = unusedName(output_, fileName_);
        trace("fnameafter=" + fileName_);
    }
    if (onArrival) {
        // The descriptor passes from arrival_ to outFd_, so closeOutput closes it only once.
        // created_ stays false because the working file and its journal must survive a failure.
        outFd_ = std::exchange(arrival_->fd, -1);
        trace(fileName_.empty() ? "TempFileCreated" : "f created");
    } else {
        outFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd_ < 0) fail("cannot create", path);
        trace(fileName_.empty() ? "TempFileCreated" : "f created");
        created_ = true;
        createdPath_ = path;
        // The output is sized to the expected length up front, so every part can be written at its
        // offset.
        if (::ftruncate(outFd_, expectedSize_) != 0) fail("cannot set the size of", path);
    }
    trace("f size set");
    // A file decoded on arrival keeps the CRCs its workers gathered.
    crcs_ = onArrival && arrival_->crcs ? arrival_->crcs : newCrcs(output_, expectedSize_);
    static const ArrivalJournal kNone;
    // A file not decoded on arrival has an empty journal, so ArrivalAssembly has no placed
    // segments to respect.
    ArrivalAssembly assembly(outFd_, onArrival ? arrival_->journal : kNone, crcs_.get());
    // The MD5 of a file decoded on arrival is read back once it is whole.
    const bool feedMd5 = wantMd5_ && !onArrival;

    std::int64_t pos = 0;
    // The working file is left as its journal describes it: the output goes on in a new
    // file in the output folder. False when terminated while waiting for its room.
    auto pack = [&] {
        trace("Packing=" + std::to_string(pos));
        // yencSpaceNeeded counted only the working file's missing bytes. A packed copy needs the
        // whole size, so that room is waited for first.
        if (!roomForWhole && waitForSpace(expectedSize_) == Step::Stop) return false;
        roomForWhole = true;
        const std::filesystem::path packed = output_ / "vexlo.temp";
        packFd_ = ::open(packed.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (packFd_ < 0) fail("cannot create", packed);
        created_ = true;
        // From here on, writes, truncation, error messages and the final rename all use the packed
        // file, and a failure removes it. The working file stays as its journal describes it.
        createdPath_ = path = packed;
        // Unless parts keep their offsets, all before pos is assembled and the rest is still to come.
        if (!assembly.pack(packFd_, options_.CorrectPartOffset ? arrival_->journal.size : pos))
            fail("cannot write", packed);
        return true;
    };

    // Both buffers keep their size from part to part; only their fronts are used.
    std::string article, decoded;
    std::size_t articleLen = 0;
    trace("inf created");
    std::int64_t yencSize = -1;
    std::string headerName;
    Yencres res;
    for (int i = 1; i <= n; ++i) {
        trace(std::to_string(i));
        const auto part = partPath(i);
        if (fileExists(part)) {
            // A part that cannot be read is retried. After kOpenAttempts the created output is
            // removed and the job is put back as locked.
            for (int failures = 0; !loadWhole(part, article, articleLen);) {
                if (++failures >= kOpenAttempts) {
                    closeOutput();
                    std::error_code ec;
                    if (created_) std::filesystem::remove(createdPath_, ec);
                    created_ = false;
                    lockedPart(job, i);
                    return;
                }
                if (!pause(retryDelay_)) return;
            }
            if (decoded.size() < yencOutputRoom(articleLen)) decoded.resize(yencOutputRoom(articleLen));
            const std::size_t count =
                DecodeYencPart(std::string_view(article.data(), articleLen), decoded.data(), feedMd5, res, md5_);
            std::int64_t offset = pos, begin = 0;
            // The yEnc begin value is 1-based, so begin=384001 places the part at offset 384000.
            // Without the option, each part follows the bytes before it at pos.
            if (options_.CorrectPartOffset && parseInt64(res.begin, begin) && begin >= 1) offset = begin - 1;
            // When ArrivalAssembly reports that this write needs a packed file, the output
            // switches first. If pack returns false, the thread was terminated.
            if (assembly.mustPackFor(offset, static_cast<std::int64_t>(count)) && !pack()) return;
            writeAt(assembly.fd(), std::string_view(decoded.data(), count), offset, path);
            crcs_->add(offset, decoded.data(), count);
            pos += static_cast<std::int64_t>(count);
            std::int64_t size = 0;
            // The first part with a valid size= sets the file's yEnc size.
            if (yencSize < 0 && parseInt64(res.size, size) && size >= 0) yencSize = size;
            // The part CRC is preferred. The whole-file crc32 is used only when a part carries no
            // pcrc32.
            const std::string& expected = res.pcrc32.empty() ? res.crc32 : res.pcrc32;
            if (expected != res.calccrc) {
                broken_ = true;
                logDec("File " + res.name + " part " + res.part + " failed crc check [Expected " + expected +
                           " / Calculated " + res.calccrc + "]",
                       LogError);
                trace("BrokenPart=" + std::to_string(i));
            }
            headerName = res.name;
        } else if (placed(i)) {
            // Decoded on arrival with a good CRC; it moves only where the parts before it differ.
            const PlacedSegment& seg = arrival_->journal.segments.at(i);
            // With offsets kept, the segment goes to its journalled offset. Otherwise it goes
            // right after the bytes already assembled.
            const std::int64_t target = options_.CorrectPartOffset ? seg.offset : pos;
            if (assembly.mustPackFor(i, target) && !pack()) return;
            if (!assembly.put(i, target)) fail("cannot move a part in", path);
            pos += seg.length;
            if (yencSize < 0) yencSize = arrival_->journal.size;
            headerName = arrival_->journal.headerName;
        } else {
            // A missing part leaves pos unchanged. Without CorrectPartOffset, the later parts
            // close up the gap.
            broken_ = true;
            logDec("File " + headerName + " is missing part " + std::to_string(i), LogError);
        }
        progress(job.id, i, n);
        if (terminated()) return;
    }
    // For example, ten 100-byte parts with part 4 missing give pos = 900. With offsets kept, the
    // header's size is used instead, leaving a 100-byte hole.
    const std::int64_t finalSize = options_.CorrectPartOffset ? (yencSize >= 0 ? yencSize : expectedSize_) : pos;
    // The working file keeps its size: its journal holds it to that.
    if (onArrival && assembly.mustPackAt(finalSize) && !pack()) return;
    // Only "vexlo.temp" or a packed file is resized. The working file keeps the length its journal
    // records.
    if ((!onArrival || assembly.packed()) && ::ftruncate(assembly.fd(), finalSize) != 0)
        fail("cannot set the size of", path);
    trace("FileTruncated=" + std::to_string(pos));
    std::optional<Md5::Digest> md5;
    // Parts decoded on arrival were written in any order, so their MD5 is computed by reading the
    // finished file back.
    if (wantMd5_) md5 = onArrival ? md5OfFile(assembly.fd(), finalSize, path) : md5_.final();
    closeOutput();

    const bool fallback = fileName_.empty();
    std::string name = fallback ? unusedName(output_, "noname.ync") : fileName_;
    bool applied = false;
    const std::string cased = applyCaseOptions(name, broken_, options_, applied);
    // The name is checked for a free variant again only when the case option changed it.
    if (cased != name) name = unusedName(output_, cased);
    trace("FileName=" + name);
    std::filesystem::path target = output_ / name;
    // Another program may take the name meanwhile: then the next free one. Any other
    // failure leaves the file where it is, its parts and journal with it, for the next try.
    for (int attempt = 0;; ++attempt) {
        const int err = moveNoReplace(path, target);
        if (err == 0) break;
        // A taken name moves on to the next free one, up to 100 times. ENOSPC waits until there is
        // room for finalSize and then retries the same target. Any other error throws.
        if (err == EEXIST && attempt < 100) {
            name = unusedName(output_, name);
            target = output_ / name;
            continue;
        }
        bool waited = false;
        if (err == ENOSPC && waitForSpace(finalSize, &waited) == Step::Stop) return;
        // waited is set only when waitForSpace actually had to wait. If space was there already,
        // the error is reported instead of retried.
        if (waited) continue;
        errno = err;
        fail("cannot rename to", target);
    }
    trace("FileRenamedTo=" + target.string());
    created_ = false;
    // Forgotten only after the rename, once the working file has left the temp folder.
    if (onArrival) arrivals_->forget(job.id);
    // The parts go only now: a crash before the rename decodes them again.
    if (DeleteTempFolder(input_)) trace("InputDirRemoved");
    else trace("UnabletoRemoveInputDir=" + input_.string());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    logDec(encoding_ + " file " + (fallback ? name : headerName) + " decoded in " + std::to_string(ms.count()) + "ms");
    if (fallback) logDec("Subject: " + job.subject);
    trace("Done");
    // The CRCs move into the report together with the MD5 and the final path.
    finish(DecodeReport{job.id, false, md5, target.string(), std::move(crcs_)});
}

}  // namespace vexlo
