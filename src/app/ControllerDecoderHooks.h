#pragma once
// The controller's answers to a finished decode: "open when done" through the
// desktop's opener, the "Download complete" message handed to whichever
// front-end shows it, and decoded RAR volumes of the collection marked for play
// handed to play while downloading, and each decoded file shown to the API's jobs
// before it leaves the queue. Sound and linked search rows have no owner here yet
// and are left alone. Main thread.
#include <functional>
#include <string>

#include "postproc/DecoderHooks.h"

namespace vexlo {

class PlayWhileDownloading;

class ControllerDecoderHooks : public DecoderHooks {
public:
    using Balloon = std::function<void(const std::string& title, const std::string& text, int seconds)>;
    using Complete = std::function<void(const std::string& name)>;
    using Leaving = std::function<void(const QueueEntry& file)>;
    ControllerDecoderHooks(Balloon balloon, Complete complete, Leaving leaving, PlayWhileDownloading& play)
        : balloon_(std::move(balloon)), complete_(std::move(complete)), leaving_(std::move(leaving)), play_(play) {}

    void openWithShell(const std::string& path) override;
    void showBalloon(const std::string& title, const std::string& text, int seconds) override {
        if (balloon_) balloon_(title, text, seconds);
    }
    void playSound(const std::string&) override {}
    void collectionComplete(const std::string& name) override {
        if (complete_) complete_(name);
    }
    void playWhileDownloading(const std::string& path, bool playStarted) override;
    void playCollectionFinished() override;
    void fileLeavingQueue(QueueEntry& file) override {
        if (leaving_) leaving_(file);
    }

private:
    Balloon balloon_;
    Complete complete_;
    Leaving leaving_;
    PlayWhileDownloading& play_;
};

}  // namespace vexlo
