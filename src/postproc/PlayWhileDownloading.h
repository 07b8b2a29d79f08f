#pragma once
// Play while downloading on the main thread: the Play toggle of a collection, the
// play-active flag, and the one play thread, started on a collection's first
// decoded RAR volume, woken by each further one and stopped on toggle, on the
// collection leaving the queue and at close.
#include <memory>
#include <string>

#include "postproc/PlayThread.h"

namespace vexlo {

class Queue;
struct QueueEntry;
struct TOptions;

class PlayWhileDownloading {
public:
    // The options are read when a play thread starts; launcher empty: the real player.
    PlayWhileDownloading(Queue& queue, const TOptions& options, TNZBPlaythread::PlayerLauncher launcher = {});
    ~PlayWhileDownloading();
    PlayWhileDownloading(const PlayWhileDownloading&) = delete;
    PlayWhileDownloading& operator=(const PlayWhileDownloading&) = delete;

    // The "Play" command on a collection. Does nothing (returns false) when another
    // collection is marked or this one opens when done; otherwise flips its mark,
    // stops a running play thread and repaints the row.
    bool toggle(QueueEntry* collection);
    // A decoded file of the marked collection that begins with "Rar!": wakes the thread
    // when the player was started for the collection, else starts a new thread on it.
    void decodedVolume(const std::string& path, bool playStarted);
    // The collection leaves the queue (delete, cleanup): stops the thread when it is
    // the marked one and clears the flag.
    void collectionLeaving(const QueueEntry& collection);
    // The marked collection is already gone (deleted, joined into another): stops the
    // thread and clears the flag.
    void markedCollectionLeft();
    // The marked collection left the queue with its last decoded file: the flag clears,
    // the thread goes on extracting.
    void collectionFinished();
    // Close: stops and joins the thread.
    void stop();

    bool active() const { return active_; }
    bool running() const { return thread_ != nullptr; }
    // How often a running thread was woken by a decoded volume.
    int wakeups() const { return wakeups_; }
    TNZBPlaythread* thread() { return thread_.get(); }

private:
    Queue& queue_;
    const TOptions& options_;
    TNZBPlaythread::PlayerLauncher launcher_;
    std::unique_ptr<TNZBPlaythread> thread_;
    bool active_ = false;
    int wakeups_ = 0;
};

}  // namespace vexlo
