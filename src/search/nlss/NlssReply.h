#pragma once
// Parsers of the inflated NL SS replies: search results and message-id
// records. Plain functions over bytes; every count and length is checked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/nlss/NlssRow.h"

namespace vexlo {

// A result may announce at most this many parts.
inline constexpr int kNlssMaxParts = 1'000'000;
// Bytes of one message-id record of a "res2=" line.
inline constexpr std::size_t kNlssIdRecord = 100;

// The service's 8-bit text (Windows-1252, a superset of Latin-1) as UTF-8.
std::string nlssTextToUtf8(std::string_view text);

// Field 2 of a result line as the list shows it: a subject whose last two
// bytes are "§)" loses the text from its last blank on, then it becomes UTF-8.
// The service counts unknown totals as "§": it sends "Holiday.avi (1/\xA7)"
// (0xA7 is "§" in its code page) and the user sees "Holiday.avi".
std::string nlssSubject(std::string_view raw);

struct NlssSearchReply {
    std::vector<NlssRow> rows;          // detail fields filled; keys and age left to the list
    std::vector<std::string> messages;  // service messages, "<br><br>" turned into line breaks
    int rejected = 0;                   // result lines with a malformed field
};
NlssSearchReply parseNlssSearchReply(std::string_view text);

struct NlssIdsResult {
    std::string resultId;
    std::vector<std::string> ids;  // one per record; empty for an empty or unusable record
    bool whole = true;             // the block was a whole number of records
};
struct NlssIdsReply {
    std::vector<NlssIdsResult> results;
    std::vector<std::string> messages;
};
NlssIdsReply parseNlssIdsReply(std::string_view text);

// Part sizes: one part gets the size; otherwise every part with a message id
// gets size / found, and the last of them the remainder on top.
std::vector<std::uint32_t> nlssPartSizes(std::int64_t size, int partsFound, const std::vector<std::string>& ids);

}  // namespace vexlo
