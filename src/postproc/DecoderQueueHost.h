#pragma once
// The main-thread side of the decoder thread over the queue and the options:
// option snapshots, the secondary output folder, progress and the completion
// report with the accounting of a decoded file. The file that carries its
// collection's PAR2 check stays in the queue until the PAR2 thread has saved the
// check's sets.
#include <filesystem>

#include "postproc/DecodedFileReceiver.h"
#include "postproc/DecoderHooks.h"
#include "postproc/DecoderHost.h"

namespace vexlo {

class Queue;
struct TOptions;

class DecoderQueueHost : public DecoderHost {
public:
    // hooks and par2 may be null (nothing to show, no PAR2 stage).
    DecoderQueueHost(Queue& queue, const TOptions& options, std::filesystem::path programFolder, DecoderHooks* hooks,
                     DecodedFileReceiver* par2);

    DecoderOptions decoderOptions() override;
    std::filesystem::path secondaryOutputFolder() override;
    void decoderProgress(const std::string& id, int percent) override;
    void decoderFinished(const DecodeReport& report) override;

private:
    // The decoded file leaves the queue (unless it left already).
    void leaveQueue(const std::string& id);

    Queue& queue_;
    const TOptions& options_;
    std::filesystem::path programFolder_;
    DecoderHooks* hooks_;
    DecodedFileReceiver* par2_;
};

}  // namespace vexlo
