#pragma once
// TDecoderThread: the background thread that turns a queue file's part files
// into the decoded file, one job at a time, in the order the jobs came. A file
// whose articles were decoded on arrival is finished: its remaining part files
// go into the same working file, which is then checked, named and handed on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "codec/ChunkCrcs.h"
#include "codec/Md5.h"
#include "postproc/ArrivalFiles.h"
#include "postproc/DecodeJob.h"
#include "postproc/DecoderHost.h"

namespace vexlo {

class TDecoderThread {
public:
    // Free bytes on the file system of a folder.
    using FreeSpaceProbe = std::function<std::int64_t(const std::filesystem::path&)>;

    // Published while the thread waits for disk space.
    struct DiskSpaceWait {
        bool suspended = false;
        std::int64_t bytesNeeded = 0;
        std::filesystem::path drive;  // the output folder whose file system is short
    };

    explicit TDecoderThread(DecoderHost& host);
    // Terminates and joins; the main thread must have let the thread finish first
    // (see finished()), since the thread may be waiting in MainThread::runSync.
    ~TDecoderThread();
    TDecoderThread(const TDecoderThread&) = delete;
    TDecoderThread& operator=(const TDecoderThread&) = delete;

    // Before start(): the free-space source (statvfs by default) and the wait
    // before a locked part file is tried again (5 s).
    void setFreeSpaceProbe(FreeSpaceProbe probe) { probe_ = std::move(probe); }
    void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }
    // Before start(): the files the workers decode on arrival (none: part files only).
    void setArrivalFiles(ArrivalFiles* files) { arrivals_ = files; }

    void start();

    // Main thread: appends a job and wakes the thread unless it waits for disk space.
    void AddtoDecoderthread(const std::string& inputFolder, const std::string& outputFolder, const std::string& id,
                            const std::string& subject, int partCount);

    // Asks the thread to stop after its current part and wakes it.
    void terminate();
    // Set when the thread has ended (after terminate()).
    bool finished() const { return finished_.load(); }
    void join();

    // Main thread: the decoder-idle flag, the disk-space wait record and the work-list size.
    bool idle() const { return idle_.load(); }
    DiskSpaceWait diskSpaceWait() const;
    std::size_t jobCount() const;

    // Main thread's free-space check: resumes a thread waiting for disk space once
    // its drive has more free bytes than it needs.
    void checkDiskSpace();

    static std::int64_t statvfsFreeBytes(const std::filesystem::path& folder);

private:
    enum class Step { Go, Stop };

    void Execute();
    void runJob(const DecodeJob& job);
    Step detect(const DecodeJob& job, int firstPart);
    Step expectedSize(const DecodeJob& job, int n);
    // Waits until the output folder's drive has more than need bytes free; waited
    // tells whether it had to.
    Step waitForSpace(std::int64_t need, bool* waited = nullptr);
    // What a yEnc file will write on the output folder's drive; whole when that is the whole file.
    std::int64_t yencSpaceNeeded(int n, bool& whole) const;
    void chooseOutputFolder();
    void decodeUnknown(const DecodeJob& job, int n);
    void decodeLines(const DecodeJob& job, int n);
    void decodeYenc(const DecodeJob& job, int n);
    void nothingFound(const DecodeJob& job);

    void putBack(const DecodeJob& job);
    void lockedPart(const DecodeJob& job, int part);
    // Sleeps for the retry delay; false when terminated meanwhile.
    bool pause(std::chrono::milliseconds d);
    bool terminated() const;
    void progress(const std::string& id, int done, int n);
    void finish(DecodeReport report);
    void trace(const std::string& entry) { trace_ += entry + ";"; }
    void closeOutput();
    std::filesystem::path partPath(int i) const;
    bool placed(int i) const { return arrival_ && arrival_->journal.segments.count(i) != 0; }

    DecoderHost& host_;
    FreeSpaceProbe probe_;
    std::chrono::milliseconds retryDelay_{5000};
    ArrivalFiles* arrivals_ = nullptr;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<DecodeJob> jobs_;
    bool terminated_ = false;
    bool diskResume_ = false;
    DiskSpaceWait diskWait_;
    std::atomic<bool> idle_{false};
    std::atomic<bool> finished_{false};

    // The job under way.
    std::filesystem::path input_, output_;
    std::string encoding_, fileName_;
    std::int64_t expectedSize_ = 0;
    DecoderOptions options_;
    bool broken_ = false;
    std::string trace_;
    Md5 md5_;
    bool wantMd5_ = true;  // the PAR2 stage can use the file's MD5
    std::shared_ptr<ChunkCrcs> crcs_;  // the CRCs of the bytes written, for the PAR2 stage
    int outFd_ = -1;
    int packFd_ = -1;  // the new file a file decoded on arrival is packed into
    std::optional<ArrivalFiles::Taken> arrival_;  // the job's file decoded on arrival
    bool created_ = false;
    std::filesystem::path createdPath_;
    std::chrono::steady_clock::time_point started_, lastProgress_;
};

}  // namespace vexlo
