/*
 * Reads the day, month, year, time and zone of an RFC 822 date into a UTC TDateTime, and can
 * convert that to local time. Parsing goes word by word. An optional weekday before a comma is
 * skipped, the zone is whatever follows the time, and a zone that cannot be read is taken as UTC.
 */
#include "search/Rfc822Date.h"

#include <cmath>
#include <string>

#include "base/Strings.h"

namespace vexlo {

namespace {

std::string_view nextWord(std::string_view& rest) {
    rest = trim(rest);
    const std::size_t blank = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, blank);
    // The remainder keeps its leading blank, which the next call trims.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
    return word;
}

int monthNumber(std::string_view word) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m)
        if (equalsNoCase(word.substr(0, 3), kMonths[m])) return m + 1;
    // An unknown month name yields January rather than failing.
    return 1;
}

// Minutes to add to the written time to reach UTC; false for a zone not understood.
bool zoneToUtcMinutes(std::string_view zone, int& minutes) {
    zone = trim(zone);
    minutes = 0;
    if (zone.empty() || equalsNoCase(zone, "GMT") || equalsNoCase(zone, "UT") || equalsNoCase(zone, "UTC") ||
        equalsNoCase(zone, "Z"))
        return true;
    if ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 5) {
        int hhmm = 0;
        for (std::size_t i = 1; i < 5; ++i) {
            if (zone[i] < '0' || zone[i] > '9') return false;
            hhmm = hhmm * 10 + (zone[i] - '0');
        }
        const int offset = (hhmm / 100) * 60 + hhmm % 100;
        // Example: "-0400" gives hhmm 400, offset 240 and +240 minutes, so 10:00 written becomes
        // 14:00 UTC. Any characters after the four digits are ignored.
        minutes = zone[0] == '+' ? -offset : offset;
        return true;
    }
    struct Named {
        const char* name;
        int hours;  // the zone's offset from UTC
    };
    static const Named kNames[] = {{"A", 1},   {"M", 12},  {"N", -1},  {"Y", -12}, {"EDT", -4}, {"EST", -5},
                                   {"CDT", -5}, {"CST", -6}, {"MDT", -6}, {"MST", -7}, {"PDT", -7}, {"PST", -8}};
    const std::string_view word = zone.substr(0, zone.find_first_of(" \t("));
    for (const Named& n : kNames)
        if (equalsNoCase(word, n.name)) {
            // The written time is the given hours ahead of UTC, so that many hours are subtracted.
            minutes = -n.hours * 60;
            return true;
        }
    return false;
}

bool parseTime(std::string_view text, int& h, int& m, int& s) {
    const auto parts = split(text, ':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    h = m = s = 0;
    if (!parseInt(parts[0], h) || !parseInt(parts[1], m)) return false;
    if (parts.size() == 3 && !parseInt(parts[2], s)) return false;
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s <= 60;
}

}  // namespace

bool parseRfc822Date(std::string_view text, TDateTime& utc) {
    std::string_view rest = text;
    const std::size_t comma = rest.find(',');
    // Skips the comma and the one character assumed to follow it.
    if (comma != std::string_view::npos) rest = rest.substr(std::min(rest.size(), comma + 2));
    int day = 0, year = 0, h = 0, m = 0, s = 0;
    if (!parseInt(nextWord(rest), day)) return false;
    const int month = monthNumber(nextWord(rest));
    const std::string_view yearWord = nextWord(rest);
    if (!parseInt(yearWord, year) || year < 0) return false;
    // Only years written with one or two digits are widened: "07" becomes 2007 and "99" becomes
    // 1999.
    if (yearWord.size() <= 2) year += year < 50 ? 2000 : 1900;  // two-digit years of RFC 822
    if (!parseTime(nextWord(rest), h, m, s)) return false;
    // A leap second is clamped to 59 so the time can be encoded.
    if (s == 60) s = 59;
    if (year < 1 || year > 9999 || !isValidDate(year, month, day)) return false;
    int zoneMinutes = 0;
    if (!zoneToUtcMinutes(rest, zoneMinutes)) zoneMinutes = 0;
    // The zone shift is added as a fraction of a day, since TDateTime counts days here.
    utc = encodeDateTime(year, month, day, h, m, s) + zoneMinutes / 1440.0;
    return true;
}

TDateTime overviewDateToLocal(std::string_view text, TDateTime now) {
    TDateTime utc = 0;
    if (!parseRfc822Date(text, utc)) return now;
    // The conversion goes through whole Unix seconds, so the local result is rounded to the
    // second.
    return unixToLocalDateTime(static_cast<std::int64_t>(std::llround(dateTimeToUnix(utc))));
}

}  // namespace vexlo
