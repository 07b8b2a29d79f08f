#pragma once
// One row of the XPAT result list: the parts of one posting found so far.
#include <cstdint>
#include <string>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

struct XpatRow {
    bool Incomplete = false;
    std::string Subject;  // the subject without its part counter
    std::string SizeText;
    std::string PartsText;
    std::string AgeText;
    std::string Group;
    std::string Poster;
    std::string SubjectId;  // MD5 of Subject, 32 hex digits
    TDateTime PostDate = 0;  // local time
    std::int64_t TotalSize = 0;
    int PresentCount = 0;
    // One entry per part: message-id without brackets ("" not found), found, byte count.
    std::vector<std::string> MessageIds;
    std::vector<bool> SegmentStates;
    std::vector<std::uint32_t> SegmentSizes;
    bool InHistory = false;
    std::uint32_t Key = 0;
    bool Queued = false, Downloading = false, Decoding = false;
    int QueuePercent = -1;

    bool hidden = false;  // by the subject filter
};

// "Decoding (n%)", "n%", "Decoding", "Queued", "Downloaded", "Incomplete" or "OK".
std::string xpatStatusText(const XpatRow& row);

}  // namespace vexlo
