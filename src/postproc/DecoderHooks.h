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
    // Wakes or starts the play thread for the collection.
    virtual void playWhileDownloading(const std::string& collectionId, const std::string& path) = 0;
    // The file is about to leave the queue: refresh its linked search rows.
    virtual void fileLeavingQueue(QueueEntry& file) = 0;
};

}  // namespace vexlo
