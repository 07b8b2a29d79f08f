#pragma once
// What the decoder thread asks of the main thread. Every call is made on the
// main thread (through MainThread::runSync).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "codec/ChunkCrcs.h"
#include "codec/Md5.h"

namespace vexlo {

// The three options the thread snapshots at the start of each job.
struct DecoderOptions {
    bool CorrectPartOffset = false;
    bool LowercaseOKfile = false;
    bool Uppercasebrokenfile = false;
};

// Completion report of one job.
struct DecodeReport {
    std::string id;
    bool notDecoded = false;
    std::optional<Md5::Digest> md5;  // none when not decoded or not computed
    std::string outputPath;  // empty when no file came out
    std::shared_ptr<const ChunkCrcs> crcs;  // the CRCs of the written bytes, when a file came out
};

class DecoderHost {
public:
    virtual ~DecoderHost() = default;
    virtual DecoderOptions decoderOptions() = 0;
    // Where output goes when the job's folder cannot be created.
    virtual std::filesystem::path secondaryOutputFolder() = 0;
    virtual void decoderProgress(const std::string& id, int percent) = 0;
    virtual void decoderFinished(const DecodeReport& report) = 0;
};

}  // namespace vexlo
