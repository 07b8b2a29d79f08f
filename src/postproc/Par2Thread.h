#pragma once
// The PAR2 and unrar thread: turns decoded files into PAR2 sets, counts their
// blocks, unpauses just enough recovery volumes, has the par2 tool repair a set,
// extracts its RAR archives and cleans up. Polls its job and command lists every
// 300 ms. Rows of the view and the queue change only on the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/par2/Par2.h"
#include "postproc/DecodedFileReceiver.h"
#include "postproc/Par2CollectionEvent.h"
#include "postproc/Par2Job.h"
#include "postproc/Par2View.h"
#include "postproc/ToolRunner.h"

namespace vexlo {

class Queue;
struct QueueEntry;
class RarArchive;
struct TOptions;

class TPar2thread : public DecodedFileReceiver {
public:
    enum Command { CmdDelete = 1, CmdRepair = 2, CmdUnrar = 3 };
    static constexpr int kPeriodMs = 300;

    // The options are read on the main thread at the start of every job and command, so
    // changes reach the thread; they must outlive it. queue may be nullptr (no volume unpausing).
    TPar2thread(const TOptions& options, Par2View& view, Queue* queue, std::filesystem::path cacheFile);
    ~TPar2thread() override;
    TPar2thread(const TPar2thread&) = delete;
    TPar2thread& operator=(const TPar2thread&) = delete;

    void Start();
    // Asks the thread to end: a running repair (the par2 child) or extraction is stopped.
    // The thread may be waiting in MainThread::runSync: keep serving the main thread until
    // Finished(), then Join().
    void Terminate();
    bool Finished() const { return finished_.load(); }
    void Join();
    // Terminate and Join, for callers whose main thread serves hand-overs inline.
    void Stop();

    // Any thread: queue a job or a command.
    void AddJob(Par2Job job);
    // The decoder's hand-over.
    void decodedFile(Par2Job job) override;
    void AddCommand(Command command, TPar2* set);
    // Main thread: marks a set row busy and queues its delete (once).
    void RequestDelete(Par2ViewRow* setRow);
    // Main thread, the Cleanup button: deletes complete sets whose unrar is none or done.
    void CleanupSets();
    // "Stop PAR2 repairing process": ends the running par2 tool.
    bool StopRepair() { return tool_.stop(); }

    // Main thread (the PAR2 thread waits): a collection's repair or extraction began, or its
    // post-processing ended. Set before Start().
    std::function<void(const Par2CollectionEvent&)> onCollectionEvent;

    // True while the thread has no job or command at hand.
    bool Idle() const { return idle_.load(); }
    // Waits until the lists are empty and a pass has ended (tests, shutdown).
    bool WaitIdle(int timeoutMs);

    // Main thread, after Join: writes the cache from the view's set rows (or deletes it
    // with no rows or with SavePAR2info off).
    void SaveCache();
    // Any thread: the thread writes the cache at the end of its current pass (between
    // jobs, so every set is whole), atomically, unless SavePAR2info is off.
    void RequestCacheSave();

    // The archive name when the file is the first volume of a RAR archive, else empty:
    // x.001 starting with "Rar!", x.partN.rar with N = 1 in any number of digits, or
    // x.rar that is no x.partN.rar.
    static std::string FirstVolumeArchive(const std::string& name, const std::string& path);
    // The volume block count of a queue file name for the set's base name, 0 when none.
    static int QueueVolumeBlocks(const std::string& lowerName, const std::string& lowerBase);

private:
    struct Settings {
        std::string PAR2cmdpath;
        bool PAR2Repairing = true;
        bool CleanupAfterPAR2Repairing = true;
        bool DeleteSmallPAR2file = false;
        bool SavePAR2info = true;
        bool RecheckPAR2AfterStart = false;
        bool DeleteUnraredFiles = false;
        bool CreateDirArchiveName = false;
        bool DeleteSFVFiles = false;
        bool DeleteMD5Files = false;
        bool OverwriteExistingFiles = false;
        bool DeleteEmptyFolder = false;
        std::vector<std::string> moveMasks;  // enabled masks of MoveFilesToUnrarDir

        static Settings from(const TOptions& o);
    };
    // A decoded file that matched no set yet, matched by its MD5 or its block CRCs when a set comes.
    struct Unmatched {
        std::string path;
        std::optional<Md5Digest> md5;
        std::shared_ptr<const ChunkCrcs> crcs;
        std::string key;
    };
    static constexpr std::size_t kMaxUnmatched = 1000;
    // The CRCs kept for unmatched files, about 1.25 bytes per KiB of their data.
    static constexpr std::size_t kMaxUnmatchedCrcBytes = std::size_t{64} << 20;
    struct CommandEntry {
        Command command;
        TPar2* set;
    };

    void Execute();
    void loadCache();
    // False when the cache could not be written (saving off counts as written).
    bool saveCacheNow();
    // The collection check has found its sets: they are saved, then the queue may let the
    // check's file go (kept while the cache cannot be written).
    void releaseHeldFile(const Par2Job& job);
    void runCommand(const CommandEntry& c);
    // Reads the options on the main thread.
    void readSettings();
    void processJob(Par2Job job);
    void newSet(std::unique_ptr<TPar2> fresh, const Par2Job& job);
    // Names from the set's packets get the cleaning of article names: one plain name in
    // the set's folder.
    void cleanFileNames(TPar2& set);
    // Obfuscated posts: a file of the set's folder whose size and MD5 of its first 16 KiB
    // match a file description, under another name, takes the description's (cleaned)
    // name, never over an existing file. Returns the file's path afterwards.
    std::string renameToDescription(TPar2& set, const std::string& path);
    void renameFolderToDescriptions(TPar2& set);
    // A file holding PAR2 packets under a name without ".par2" gets that ending (the par2
    // tool reads packets from such files only). Returns the file's path afterwards.
    std::string renamePacketFile(const std::string& path);
    // A file under a name the set does not describe that holds blocks of it (an obfuscated
    // file damaged in its first 16 KiB): handed to the par2 tool as an extra file.
    void noteExtraFile(const TPar2& set, const std::string& path);
    void rememberUnmatched(const Par2Job& job);
    // Blocks newly found in set for a decoded file: by its MD5, else by its block CRCs.
    int matchWhole(TPar2& set, const std::string& path, const std::optional<Md5Digest>& md5,
                   const std::shared_ptr<const ChunkCrcs>& crcs);
    void matchUnmatched(TPar2* set);
    bool rechecksPending(const TPar2& set);
    void collectionCheck(const Par2Job& job);
    // A complete collection marked for unrar without a PAR2 set: RAR files under names
    // that are no volume names are named by the volume numbers in their headers, then
    // the folder's archives are extracted.
    void unrarWithoutSet(const Par2Job& job);
    bool stopping() const { return stop_.load(); }

    // Rows (main thread through runSync).
    void addRows(TPar2* set);
    void addVolumeRow(Par2ViewRow* row, Trecblckinfo& r);
    void updateRows(TPar2* set, Par2UnrarChoice unrarChoice, bool newVolumes);
    void completionRule(TPar2* set, Par2UnrarChoice unrarChoice, Par2ArchiveDeletion archiveDeletion,
                        bool newVolumes = false);
    void setPhase(TPar2* set, int phase, int percent);
    void setStatus(TPar2* set, int status);
    void setUnrarState(TPar2* set, int state);
    void takeJobSettings(TPar2* set, const Par2Job& job);
    void recheckFiles(const TPar2& set, bool onlyMissing);
    std::vector<std::string> volumeFiles(const TPar2& set) const;
    // Every .par2 file of the set's folder holding its packets, whatever its name: the
    // volumes named after it and second copies (a kill before the queue was saved has a
    // file decoded again under a free name, and a set may be named after such a copy).
    std::vector<std::string> packetFiles(const TPar2& set) const;
    // Files of the set's folder named after a file of the set with something appended: a
    // second copy decoded under a free name, or the tool's backup of a file whose repair
    // a kill cut short. They may hold the blocks the file under its own name lacks.
    std::vector<std::string> copiesOfFiles(const TPar2& set) const;

    // Unpauses paused volumes of the set's collection holding `needed` blocks (the fewest
    // over it the volumes can meet): those named after the set, or when there are none (or
    // with anyName) also volumes under other names. Returns the blocks unpaused, 0 when none.
    int unpauseVolumes(TPar2* set, int needed, bool anyName = false);
    // The files the par2 tool is given beside the set's .par2 file: every file holding
    // packets of the set that the tool would not find by the set's name, and the data
    // files of the set under other names.
    std::vector<std::string> repairFiles(const TPar2& set);
    void repair(TPar2* set);
    void unrar(TPar2* set, Par2ArchiveDeletion archiveDeletion);
    bool extractArchive(TPar2* set, const std::string& path, const std::string& archiveName,
                        std::filesystem::path& target, Par2ArchiveDeletion archiveDeletion);
    TPar2* findSet(const Par2Id& id) const;

    // A collection's post-processing, from its collection check to its end (Par2ThreadOutcome.cpp).
    struct CollectionOutcome {
        bool checked = false;  // its collection check has run
        std::string name, folder, extractedTo, failure;
    };
    // The reason a set (or, for a folder without a set, nullptr) of the collection failed.
    void noteFailure(const std::string& key, const TPar2* set, const std::string& why);
    void noteExtracted(const std::string& key, const std::filesystem::path& target);
    void tellStage(const std::string& key, Par2CollectionEvent::Stage stage);
    // Ends the post-processing of every checked collection whose sets are all whole (and
    // extracted) or failed, with no job of it still waiting.
    void settleCollections();

    const TOptions& options_;
    Settings settings_;  // this thread's copy, read per job
    Par2View& view_;
    Queue* queue_;
    std::filesystem::path cacheFile_;
    ToolRunner tool_;

    std::vector<std::unique_ptr<TPar2>> sets_;  // this thread's
    std::deque<Unmatched> unmatched_;           // this thread's
    std::map<const TPar2*, std::vector<std::string>> extraFiles_;  // this thread's
    std::map<std::string, CollectionOutcome> outcomes_;  // this thread's, by collection key
    std::set<const TPar2*> failedSets_;                  // this thread's
    std::string unrarFailure_;                           // why the last extraction failed

    std::mutex jobLock_;
    std::deque<Par2Job> jobs_;
    std::mutex commandLock_;
    std::deque<CommandEntry> commands_;

    std::mutex waitLock_;
    std::condition_variable wake_;
    std::condition_variable passDone_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> idle_{true};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cacheSaveAsked_{false};
    std::uint64_t passes_ = 0;  // under waitLock_
    std::thread thread_;

    std::mutex rarLock_;
    RarArchive* rar_ = nullptr;  // the running extraction, for Stop()
};

}  // namespace vexlo
