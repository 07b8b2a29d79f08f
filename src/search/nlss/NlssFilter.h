#pragma once
// The NL SS list filters: words in the subject (include or exclude) and the
// "From" / "To" age boxes.
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

struct NlssRow;

// An age box in the notation of the age texts: "7d", "12h", "30m" or a bare
// number of days; "." or "," as decimal sign. Days; 0 when empty or unreadable.
double nlssParseAgeDays(std::string_view text);

struct NlssFilter {
    std::vector<std::string> words;  // split at blanks
    bool exclude = false;            // the include/exclude toggle
    bool caseInsensitive = true;     // CaseInsensitiveSubjectfilters
    double fromDays = 0;             // hide rows younger than this (when above 0)
    double toDays = 0;               // hide rows older than this (when above 0)

    void setWords(std::string_view text);
    // True when the row stays visible at `now` (local).
    bool shows(const NlssRow& row, TDateTime now) const;
};

}  // namespace vexlo
