#pragma once
// The controller's answers to a finished decode: "open when done" through the
// desktop's opener, and the "Download complete" message handed to whichever
// front-end shows it. Sound, the play thread and linked search rows have no
// owner here yet and are left alone. Main thread.
#include <functional>
#include <string>

#include "postproc/DecoderHooks.h"

namespace vexlo {

class ControllerDecoderHooks : public DecoderHooks {
public:
    using Balloon = std::function<void(const std::string& title, const std::string& text, int seconds)>;
    explicit ControllerDecoderHooks(Balloon balloon) : balloon_(std::move(balloon)) {}

    void openWithShell(const std::string& path) override;
    void showBalloon(const std::string& title, const std::string& text, int seconds) override {
        if (balloon_) balloon_(title, text, seconds);
    }
    void playSound(const std::string&) override {}
    void playWhileDownloading(const std::string&, const std::string&) override {}
    void fileLeavingQueue(QueueEntry&) override {}

private:
    Balloon balloon_;
};

}  // namespace vexlo
