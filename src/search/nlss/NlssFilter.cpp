/*
 * Turns the text of the age boxes into days and decides for each row whether the NL SS list shows
 * it. A row must pass the subject-word test (all words present, or in exclude mode not all of
 * them) and then the age bounds.
 */
#include "search/nlss/NlssFilter.h"

#include <cstdlib>

#include "base/Strings.h"
#include "search/nlss/NlssRow.h"

namespace vexlo {

double nlssParseAgeDays(std::string_view text) {
    std::string t = trimCopy(text);
    if (t.empty()) return 0;
    double unit = 1;
    const char last = asciiLower(t.back());
    if (last == 'd' || last == 'h' || last == 'm') {
        // "12h" gives 12 × 1/24 = 0.5 days and "90m" gives 90/1440 = 0.0625 days.
        unit = last == 'd' ? 1 : last == 'h' ? 1.0 / 24 : 1.0 / 1440;
        t.pop_back();
    }
    for (char& c : t)
        if (c == ',') c = '.';
    // Only digits and dots may remain, so signs, inner blanks and exponents give 0. "1,5d" arrives
    // here as "1.5".
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos) return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod must consume the whole text: "1.2.3" stops at the second dot and "." parses nothing,
    // so both give 0.
    if (end != t.c_str() + t.size() || !(v >= 0)) return 0;
    return v * unit;
}

void NlssFilter::setWords(std::string_view text) {
    words.clear();
    // Runs of blanks yield empty pieces, which are dropped. An empty text leaves no words, and
    // that turns the word test off.
    for (auto& w : split(text, ' '))
        if (!w.empty()) words.push_back(w);
}

bool NlssFilter::shows(const NlssRow& row, TDateTime now) const {
    if (!words.empty()) {
        bool all = true;
        for (const auto& w : words) {
            const bool found = caseInsensitive ? findNoCase(row.subject, w) != std::string::npos
                                               : row.subject.find(w) != std::string::npos;
            if (!found) {
                all = false;
                break;
            }
        }
        // In include mode a row that lacks any word is hidden; in exclude mode a row that holds
        // every word is hidden.
        if (all == exclude) return false;
    }
    const double age = now - row.date;
    // The age is compared directly with the day bounds. An age exactly equal to a bound still
    // shows.
    if (fromDays > 0 && age < fromDays) return false;
    if (toDays > 0 && age > toDays) return false;
    return true;
}

}  // namespace vexlo
