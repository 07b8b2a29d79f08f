#pragma once
// Files decoded on arrival: the workers write each yEnc article whose place in
// its file is known straight into the file's working file ("part.decoded" in
// its temp folder, opened once, created sparse at its size) and note the segment
// here; the decoder thread takes the file over to finish it. The segments noted
// are journalled (ArrivalJournal) before every save of the queue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "codec/ChunkCrcs.h"
#include "postproc/ArrivalJournal.h"

namespace vexlo {

class ArrivalFiles {
public:
    // One decoded article and where it belongs.
    struct Article {
        std::filesystem::path folder;  // the file's temp folder (TempFolder/Id)
        std::string id;
        int segment = 0;
        std::int64_t fileSize = 0;     // "size=" of the header
        std::string detectedName;      // the header's name as the encoding detector reads it
        std::string headerName;        // the header's trimmed name
        std::int64_t offset = 0;
        std::string_view bytes;
    };

    // What the decoder thread takes over: the open working file and its segments.
    struct Taken {
        std::filesystem::path path;
        int fd = -1;  // the caller's to close
        ArrivalJournal journal;
        // The CRCs of the bytes placed since the file was opened; none after a restart.
        std::shared_ptr<ChunkCrcs> crcs;
    };

    ArrivalFiles() = default;
    ~ArrivalFiles();
    ArrivalFiles(const ArrivalFiles&) = delete;
    ArrivalFiles& operator=(const ArrivalFiles&) = delete;

    // Any thread: writes the article into its file's working file. False when it
    // cannot go there: its header disagrees with the file's earlier articles, its
    // range leaves the file or is not in segment order with the others, the same
    // segment sits elsewhere, or the file cannot be written.
    bool place(const Article& a);

    // Decoder thread: the file's working file (a descriptor of its own) with its
    // segments; after a restart opened from the journal in folder. No article of
    // the file is placed from now on. None when nothing of it was placed.
    std::optional<Taken> take(const std::string& id, const std::filesystem::path& folder);
    // Decoder thread: the file is finished (renamed away); forgets it.
    void forget(const std::string& id);

    // Main thread, before the queue is saved: syncs each working file with new
    // segments and writes its journal. False when one could not be written (the
    // first such temp folder in failed): then the queue must not be saved.
    bool saveJournals(std::filesystem::path* failed = nullptr);
    // Main thread: closes the files no longer queued.
    void forgetUnless(const std::function<bool(const std::string& id)>& queued);

    // The one place where decoded bytes of a file are written at their offset.
    static bool writeDecoded(int fd, std::string_view bytes, std::int64_t offset);

private:
    struct OpenFile;
    std::shared_ptr<OpenFile> open(const Article& a);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<OpenFile>> files_;
};

}  // namespace vexlo
