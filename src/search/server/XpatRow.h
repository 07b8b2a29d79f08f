#pragma once
// One row of the XPAT result list: the parts of one posting found so far.
#include <cstdint>
#include <map>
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
    // Parts announced by the subject's counter ("(n/PartTotal)").
    std::uint32_t PartTotal = 0;
    struct Part {
        std::string MessageId;  // without brackets
        std::uint32_t Size = 1;
    };
    // Only the parts found, by index from 0: a subject may announce a million.
    std::map<std::uint32_t, Part> Parts;
    bool InHistory = false;
    std::uint32_t Key = 0;
    bool Queued = false, Downloading = false, Decoding = false;
    int QueuePercent = -1;

    bool hidden = false;  // by the subject filter
};

// "Decoding (n%)", "n%", "Decoding", "Queued", "Downloaded", "Incomplete" or "OK".
std::string xpatStatusText(const XpatRow& row);

}  // namespace vexlo
