/*
 * Converts between date-times counted in days since 1899-12-30, civil dates, Unix seconds and
 * local time. The two anonymous helpers turn a civil date into a day count from 1970-01-01 and
 * back, using years that start in March. Local conversions add or remove the offset from
 * localtime_r as a fraction of a day.
 */
#include "base/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace vexlo {

namespace {
// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so the leap day is the last day of the year and January and
    // February belong to the year before.
    y -= m <= 2;
    // Floors toward minus infinity, so year -1 falls in era -1 and not era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day within the March-based year: March 1 gives 0, and January (m=1) gives
    // (153*10+2)/5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Tracing 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The subtractions take out the leap days of the era, so dividing by 365 gives the year within
    // the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

int localUtcOffsetMinutes(std::time_t utc) {
    std::tm lt{};
    localtime_r(&utc, &lt);
    return static_cast<int>(lt.tm_gmtoff / 60);
}

TDateTime unixToLocalDateTime(std::int64_t utcSeconds) {
    const auto t = static_cast<std::time_t>(utcSeconds);
    // An offset of +60 minutes adds 60/1440 of a day.
    return unixToDateTime(static_cast<double>(utcSeconds)) + localUtcOffsetMinutes(t) / 1440.0;
}

// The offset depends on the UTC moment being sought, so the first guess reads the local value as
// UTC and the offset is then looked up again at the corrected moment. For local 12:00 at +120, the
// guess gives 10:00 UTC, and the offset there is still +120.
std::int64_t localDateTimeToUnix(TDateTime local) {
    double approx = dateTimeToUnix(local);
    auto guess = static_cast<std::time_t>(std::llround(approx));
    int off = localUtcOffsetMinutes(guess);
    auto utc = static_cast<std::time_t>(std::llround(approx - off * 60.0));
    off = localUtcOffsetMinutes(utc);
    return std::llround(approx - off * 60.0);
}

TDateTime nowLocal() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Fractional seconds keep sub-second precision; the offset comes from the whole-second time_t.
    const double secs = duration<double>(now.time_since_epoch()).count();
    const auto t = system_clock::to_time_t(now);
    return unixToDateTime(secs) + localUtcOffsetMinutes(t) / 1440.0;
}

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int maxd = dim[month - 1];
    // Gregorian leap rule: 2000 has 29 February days, but 1900 does not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) maxd = 29;
    return day <= maxd;
}

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const double days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) + kUnixEpochDays;
    // Nothing is checked, so hour 25 simply adds more than a day.
    return days + (hour * 3600.0 + minute * 60.0 + second + msec / 1000.0) / kSecondsPerDay;
}

CivilDate decodeDateTime(TDateTime dt) {
    CivilDate c;
    // Round to the millisecond first, so 23:59:59.9996 becomes the next day.
    const double totalMs = std::floor(dt * kSecondsPerDay * 1000.0 + 0.5);
    std::int64_t ms = static_cast<std::int64_t>(totalMs);
    // Floor division keeps rem in [0, 86400000): ms=-1 gives days=-1 and rem=86399999, which is
    // 23:59:59.999 the day before.
    std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    std::int64_t rem = ms - days * 86400000;
    civilFromDays(days - static_cast<std::int64_t>(kUnixEpochDays), c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600000);
    c.minute = static_cast<int>(rem / 60000 % 60);
    c.second = static_cast<int>(rem / 1000 % 60);
    c.msec = static_cast<int>(rem % 1000);
    return c;
}

std::string formatDateTimeLocale(TDateTime dt) {
    const CivilDate c = decodeDateTime(dt);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, "%x %X", &tm);
    return std::string(buf, n);
}

}  // namespace vexlo
