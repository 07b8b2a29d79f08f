#pragma once
// One job of the download-client API: a collection from its import to the end of
// its post-processing, then an entry of the API's history.
#include <cstdint>
#include <string>

namespace vexlo {

struct WebApiJob {
    enum State { Downloading, PostProcessing, Completed, Failed };
    State state = Downloading;
    std::string id;            // nzo_id, the one the add answered
    std::string name;
    std::string category;      // "*" without one
    std::string storage;       // the final folder
    std::string failMessage;   // Failed: why
    std::string stage;         // PostProcessing: "Verifying", "Repairing", "Extracting"
    std::int64_t bytes = 0;    // the articles' bytes of the files decoded
    std::int64_t added = 0;    // unix times in seconds
    std::int64_t downloaded = 0;
    std::int64_t completed = 0;
    // Not saved: the collection in the queue, and whether a file of it lacked articles.
    std::string collectionId;
    bool articlesMissing = false;

    bool finished() const { return state == Completed || state == Failed; }
    // The SABnzbd status word.
    const char* statusText() const;
};

}  // namespace vexlo
