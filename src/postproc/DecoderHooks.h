#pragma once
// The main window's side of a finished decode that lies outside the queue:
// shell, tray, sound, the play thread and linked search rows. Main thread.
#include <string>

namespace vexlo {

struct QueueEntry;

class DecoderHooks {
public:
    virtual ~DecoderHooks() = default;
    virtual void openWithShell(const std::string& path) = 0;
    virtual void showBalloon(const std::string& title, const std::string& text, int seconds) = 0;
    virtual void playSound(const std::string& file) = 0;
    // A collection's download is complete (whatever the tray balloon setting).
    virtual void collectionComplete(const std::string& name) = 0;
    // A decoded RAR file of the collection marked for play: wakes the play thread when
    // the player was already started for the collection, else starts one on the file.
    virtual void playWhileDownloading(const std::string& path, bool playStarted) = 0;
    // The collection marked for play left the queue with its last decoded file.
    virtual void playCollectionFinished() = 0;
    // The file is about to leave the queue: refresh its linked search rows.
    virtual void fileLeavingQueue(QueueEntry& file) = 0;
};

}  // namespace vexlo
