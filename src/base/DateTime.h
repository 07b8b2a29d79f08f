#pragma once
// Date-time as days since 1899-12-30 (fraction = time of day), the form of every data file.
#include <cstdint>
#include <ctime>
#include <string>

namespace vexlo {

using TDateTime = double;

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;

// Seconds since 1970 (UTC) to a date-time in UTC, and back.
inline TDateTime unixToDateTime(double seconds) { return kUnixEpochDays + seconds / kSecondsPerDay; }
inline double dateTimeToUnix(TDateTime dt) { return (dt - kUnixEpochDays) * kSecondsPerDay; }

// Offset of local time from UTC in minutes at the given UTC moment (east positive).
int localUtcOffsetMinutes(std::time_t utc);

// The current local time as a date-time.
TDateTime nowLocal();
// Local date-time to the matching UTC seconds and back.
TDateTime unixToLocalDateTime(std::int64_t utcSeconds);
std::int64_t localDateTimeToUnix(TDateTime local);

// Whole days part (the date) of a date-time.
inline std::int64_t dateOnly(TDateTime dt) { return static_cast<std::int64_t>(dt < 0 ? dt - 1 + 1e-12 : dt); }

struct CivilDate {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};
CivilDate decodeDateTime(TDateTime dt);
TDateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
bool isValidDate(int year, int month, int day);

// The locale's short date and long time, as log lines and views show them.
std::string formatDateTimeLocale(TDateTime dt);

}  // namespace vexlo
