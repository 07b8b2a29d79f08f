#pragma once
// Play while downloading: extracts a collection's RAR archive into its download
// folder as its volumes arrive, starts the media player on the video as soon as
// one is known, and waits inside the extraction for each missing volume until
// it is woken by the next decoded file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexlo {

struct RarHeaderData;
class RarArchive;
struct TOptions;

class TNZBPlaythread {
public:
    // Starts the player: (player program or empty for the system's choice, media file).
    using PlayerLauncher = std::function<void(const std::string& player, const std::string& media)>;

    // Reads DeleteRarsAfterExtract and PathToPlayerExe (call on the main thread).
    explicit TNZBPlaythread(const TOptions& options, PlayerLauncher launcher = {});
    ~TNZBPlaythread();
    TNZBPlaythread(const TNZBPlaythread&) = delete;
    TNZBPlaythread& operator=(const TNZBPlaythread&) = delete;

    void Start();
    // Terminates and wakes the thread, then waits for it.
    void Stop();
    // A first volume to extract (main thread).
    void AddPlayFile(const std::string& path);
    // Another volume arrived: resume a waiting extraction.
    void Wake();

    bool PlayerStarted() const { return playerStarted_.load(); }
    bool Error() const { return error_.load(); }
    // True while the thread waits with nothing to do or for a volume.
    bool Waiting() const { return waiting_.load(); }
    std::string MediaFile() const;

    // The media file an archive entry makes, or empty: a file named .avi or .mkv.
    static std::string MediaPathFor(const RarHeaderData& header, const std::string& targetFolder);
    // Opens the media file: in the player when one is set, else with the system's program.
    static void LaunchPlayer(const std::string& player, const std::string& media);

private:
    void Execute();
    void extract(const std::string& path);
    void startPlayerOnce();
    std::uint64_t wakeCount();
    // Sleeps until woken after `seen` or stopped; false when stopped.
    bool suspend(std::uint64_t seen);

    bool deleteRarsAfterExtract_ = false;
    std::string pathToPlayerExe_;
    PlayerLauncher launcher_;

    std::mutex lock_;  // play list, media path, wake-ups
    std::condition_variable wake_;
    std::deque<std::string> playList_;
    std::uint64_t wakeups_ = 0;
    std::string mediaFile_;
    std::vector<std::string> usedVolumes_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> playerStarted_{false};
    std::atomic<bool> error_{false};
    std::atomic<bool> waiting_{false};
    RarArchive* rar_ = nullptr;  // under lock_: the running extraction
    std::thread thread_;
};

}  // namespace vexlo
