/*
 * Holds the play-while-downloading mark of at most one top-level collection and the play thread
 * that serves it. A new thread is created for each first decoded volume, and any running thread is
 * stopped before a new one starts or the mark changes.
 */
#include "postproc/PlayWhileDownloading.h"

#include "queue/Queue.h"

namespace vexlo {

PlayWhileDownloading::PlayWhileDownloading(Queue& queue, const TOptions& options,
                                           TNZBPlaythread::PlayerLauncher launcher)
    : queue_(queue), options_(options), launcher_(std::move(launcher)) {}

PlayWhileDownloading::~PlayWhileDownloading() { stop(); }

bool PlayWhileDownloading::toggle(QueueEntry* c) {
    // Only top-level collections that do not open when done can be marked.
    if (!c || c->Level != 0 || c->OpenWhenDone) return false;
    for (const auto& other : queue_.collections())
        if (other.get() != c && other->PlayWhileDownloading) return false;
    c->PlayWhileDownloading = !c->PlayWhileDownloading;
    // The thread is stopped whether the mark turns on or off, so a thread left from an earlier run
    // cannot keep going.
    stop();
    active_ = c->PlayWhileDownloading;
    queue_.changed(c);
    return true;
}

void PlayWhileDownloading::decodedVolume(const std::string& path, bool playStarted) {
    if (playStarted) {
        // With playStarted but no thread, the call does nothing.
        if (thread_) {
            thread_->Wake();
            ++wakeups_;
        }
        return;
    }
    stop();
    thread_ = std::make_unique<TNZBPlaythread>(options_, launcher_);
    thread_->AddPlayFile(path);
    thread_->Start();
}

void PlayWhileDownloading::collectionLeaving(const QueueEntry& c) {
    if (c.PlayWhileDownloading) markedCollectionLeft();
}

void PlayWhileDownloading::markedCollectionLeft() {
    stop();
    active_ = false;
}

// Only the flag clears; the running thread keeps extracting.
void PlayWhileDownloading::collectionFinished() { active_ = false; }

void PlayWhileDownloading::stop() {
    if (!thread_) return;
    thread_->Stop();
    thread_.reset();
}

}  // namespace vexlo
