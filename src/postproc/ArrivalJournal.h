#pragma once
// The journal of a file decoded on arrival: which segments are in its working
// file ("part.decoded") and where, kept as "part.journal" beside the part files
// in the file's temp folder. Only journalled segments count after a restart.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace vexlo {

struct PlacedSegment {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

struct ArrivalJournal {
    std::int64_t size = 0;       // the file's yEnc size, the working file's length
    std::string detectedName;    // the name as the encoding detector reads it (untrimmed)
    std::string headerName;      // the trimmed header name, for log lines
    std::map<int, PlacedSegment> segments;  // by segment number
};

inline constexpr const char* kWorkingFileName = "part.decoded";
inline constexpr const char* kJournalFileName = "part.journal";

// Writes folder/part.journal atomically; false when it could not.
bool saveArrivalJournal(const std::filesystem::path& folder, const ArrivalJournal& journal);
// Reads folder/part.journal; false (and an empty journal) when it is missing or
// damaged: a segment out of order, over another or outside the file.
bool loadArrivalJournal(const std::filesystem::path& folder, ArrivalJournal& journal);
// The same, and the working file beside it has the journal's size: only such a
// journal counts, anything else is no journal (its segments are fetched again).
bool loadWorkingJournal(const std::filesystem::path& folder, ArrivalJournal& journal);

}  // namespace vexlo
