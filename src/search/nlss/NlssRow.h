#pragma once
// One row of the NL SS result list: a search result, or a collection parent
// made by grouping (its members are its children).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

struct NlssRow {
    std::string subject;    // UTF-8
    std::string sizeText;
    std::string partsText;  // found "/" total, or members + " files"
    std::string ageText;
    std::string group;
    std::string poster;
    std::string resultId;   // field 1 of the result line
    std::string extraKey;   // field 9, sent back for the message ids
    TDateTime date = 0;     // local time
    std::int64_t serviceSeconds = 0;  // field 6 as sent
    std::int64_t size = 0;
    int partsFound = 0;
    int totalParts = 0;
    std::vector<std::string> messageIds;   // one per part; empty: missing
    std::vector<std::uint32_t> partSizes;  // one per part; 0 until computed
    bool incomplete = false;
    bool collection = false;
    std::uint32_t historyKey = 0;
    bool downloaded = false;
    bool queued = false, active = false, decoding = false;
    int percent = -1;

    bool hidden = false;    // by the filters
    std::size_t order = 0;  // arrival position, restored when a collection is dissolved
    NlssRow* parent = nullptr;
    std::vector<std::unique_ptr<NlssRow>> children;
};

}  // namespace vexlo
