/*
 * Runs one worker thread that takes first volumes from a play list and extracts each RAR archive
 * into that volume's folder. It starts the player once a media entry has been seen. Execute and
 * the volume-change callback sleep in suspend until the wake counter moves past the value they
 * read before looking for work, so a Wake that lands between the check and the sleep is not lost.
 * lock_ guards the list, the media path, the counter and rar_, which Stop uses to cancel a running
 * extraction.
 */
#include "postproc/PlayThread.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "base/Log.h"
#include "base/Strings.h"
#include "codec/rar/RarArchive.h"
#include "config/Options.h"
#include "postproc/RarVolumeHeader.h"

// Passed to posix_spawnp so the player inherits this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace vexlo {

TNZBPlaythread::TNZBPlaythread(const TOptions& o, PlayerLauncher launcher)
    : deleteRarsAfterExtract_(o.DeleteRarsAfterExtract), pathToPlayerExe_(o.PathToPlayerExe),
      launcher_(launcher ? std::move(launcher) : PlayerLauncher(&TNZBPlaythread::LaunchPlayer)) {}

TNZBPlaythread::~TNZBPlaythread() { Stop(); }

// Assigning to a joinable std::thread terminates the program, so Start runs only when no thread is
// running.
void TNZBPlaythread::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Execute(); });
}

void TNZBPlaythread::Stop() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> g(lock_);
        // extract sets and clears rar_ under the same lock, so the archive seen here is still
        // alive.
        if (rar_) rar_->StopProcessing = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
}

void TNZBPlaythread::AddPlayFile(const std::string& path) {
    {
        std::lock_guard<std::mutex> g(lock_);
        playList_.push_back(path);
    }
    Wake();
}

void TNZBPlaythread::Wake() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // A counter rather than a flag: every wake changes it, and a waiter compares it with the
        // value it read earlier.
        ++wakeups_;
    }
    wake_.notify_all();
}

std::string TNZBPlaythread::MediaFile() const {
    // The mutex must be locked even in this const getter, hence the const_cast.
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(lock_));
    return mediaFile_;
}

std::uint64_t TNZBPlaythread::wakeCount() {
    std::lock_guard<std::mutex> g(lock_);
    return wakeups_;
}

bool TNZBPlaythread::suspend(std::uint64_t seen) {
    std::unique_lock<std::mutex> lk(lock_);
    waiting_ = true;
    // Returns once stopped or once any Wake happened after seen was read; waiting_ shows the sleep
    // through Waiting.
    wake_.wait(lk, [&] { return stop_.load() || wakeups_ != seen; });
    waiting_ = false;
    return !stop_.load();
}

// The extension test ignores case. For example, "Movie.MKV" with target "/dl/x" gives
// "/dl/x/Movie.MKV". Directories and other extensions give an empty string.
std::string TNZBPlaythread::MediaPathFor(const RarHeaderData& header, const std::string& targetFolder) {
    if (header.isDirectory()) return {};
    const std::string lower = toLower(header.FileName);
    if (!endsWith(lower, ".avi") && !endsWith(lower, ".mkv")) return {};
    return (fs::path(targetFolder) / header.FileName).string();
}

void TNZBPlaythread::LaunchPlayer(const std::string& player, const std::string& media) {
    // The media path is one argument: nothing in it is interpreted by a shell.
    std::vector<std::string> args = {player.empty() ? std::string("xdg-open") : player, media};
    std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for a bare name. On failure no process exists, so nothing is
    // reaped.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        logMsg(LogTag::Player, "Cannot start " + args[0], LogError);
        return;
    }
    // The player runs on its own; reap it when it ends.
    std::thread([pid] {
        int st = 0;
        ::waitpid(pid, &st, 0);
    }).detach();
}

void TNZBPlaythread::startPlayerOnce() {
    const std::string media = MediaFile();
    // The flag is set before launching, so only the first call with a known media path starts a
    // player.
    if (playerStarted_.load() || media.empty()) return;
    playerStarted_ = true;
    launcher_(pathToPlayerExe_, media);
}

void TNZBPlaythread::Execute() {
    while (!stop_.load()) {
        // seen is read before the list is checked, so an AddPlayFile that comes after the check
        // still ends the suspend below.
        const std::uint64_t seen = wakeCount();
        std::string path;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!playList_.empty()) {
                path = playList_.front();
                playList_.pop_front();
            }
        }
        if (!path.empty()) {
            try {
                extract(path);
            } catch (const std::exception& e) {
                logMsg(LogTag::Player, e.what(), LogError);
                // error_ is never cleared here. After one failure, later archives neither delete
                // volumes nor start the player.
                error_ = true;
            }
            if (!error_.load()) {
                if (deleteRarsAfterExtract_) {
                    std::error_code ec;
                    // Delete failures are ignored through ec.
                    for (const auto& v : usedVolumes_) fs::remove(v, ec);
                }
                startPlayerOnce();
            }
            continue;  // look at the list again before sleeping
        }
        if (!suspend(seen)) break;
    }
}

void TNZBPlaythread::extract(const std::string& path) {
    const std::string target = fs::path(path).parent_path().string();
    // Read from a later volume, the archive would give the middle of the video as its start.
    if (const auto info = readRarVolumeInfo(path); info && info->firstEntry.splitBefore) {
        logMsg(LogTag::Player, fs::path(path).filename().string() + " is not the first volume - playing aborted", LogError);
        error_ = true;
        return;
    }
    RarArchive rar;
    rar.FileName = path;
    rar.Directory = target;
    rar.Mode = DFRAR_EXTRACT;
    rar.OverrideEvent = OR_EVENT;
    rar.WriteInPlace = true;  // the player reads the video while it grows
    // Starts the list of volumes this archive has used; OnVolChange appends to it.
    usedVolumes_ = {path};

    rar.OnFileProcessing = [&](const RarHeaderData& h) {
        std::string media = MediaPathFor(h, target);
        if (media.empty()) return;
        std::lock_guard<std::mutex> g(lock_);
        mediaFile_ = media;
    };
    // Called when extraction needs the next volume. It starts the player first, since the media
    // entry is usually known by then. It returns true once the file exists and false when stopped,
    // which aborts the extraction.
    rar.OnVolChange = [&](const fs::path& next) {
        while (!stop_.load()) {
            const std::uint64_t seen = wakeCount();
            startPlayerOnce();
            if (fs::exists(next)) {
                usedVolumes_.push_back(next.string());
                return true;
            }
            if (!suspend(seen)) break;
        }
        return false;
    };
    rar.OnOverride = [&](const std::string& name) {
        logMsg(LogTag::Player, name + " already exists - playing aborted", LogError);
        error_ = true;
        return RarOverrideAnswer::Abort;
    };
    rar.OnError = [&](int code, const std::string& message) {
        logMsg(LogTag::Player, "Error[" + std::to_string(code) + "]" + message, LogError);
        error_ = true;
        // Any archive error marks the run failed and halts processing.
        rar.StopProcessing = true;
    };
    // Lets Stop end a long extraction between progress reports.
    rar.OnProgress = [&](std::int64_t) {
        if (stop_.load()) {
            rar.StopProcessing = true;
            error_ = true;
        }
    };
    {
        std::lock_guard<std::mutex> g(lock_);
        // rar_ is published so Stop can cancel it, and cleared before rar leaves scope.
        rar_ = &rar;
    }
    // A Stop that came before this point skips Process entirely.
    const bool ok = !stop_.load() && rar.Process();
    {
        std::lock_guard<std::mutex> g(lock_);
        rar_ = nullptr;
    }
    if (!ok) error_ = true;
}

}  // namespace vexlo
