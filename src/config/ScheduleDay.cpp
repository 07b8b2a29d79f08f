/*
 * Converts one schedule day between its 24 levels and the 48-digit text stored in [Schedule].
 */
#include "config/ScheduleDay.h"

namespace vexlo {

std::string formatScheduleDay(const ScheduleDay& day) {
    std::string out;
    out.reserve(48);
    for (std::uint8_t level : day) {
        // Each hour takes two digits: level 5 gives "05" and level 10 gives "10".
        out += static_cast<char>('0' + level / 10 % 10);
        out += static_cast<char>('0' + level % 10);
    }
    return out;
}

bool parseScheduleDay(std::string_view text, ScheduleDay& day) {
    // The day is filled with 10 first, so every hour after an invalid pair keeps the no-limit
    // level.
    day.fill(10);
    for (std::size_t hour = 0; hour < 24; ++hour) {
        if (text.size() < hour * 2 + 2) return false;
        char a = text[hour * 2], b = text[hour * 2 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        int level = (a - '0') * 10 + (b - '0');
        if (level > 10) return false;
        day[hour] = static_cast<std::uint8_t>(level);
    }
    // Even when all 24 hours were read, text longer than 48 characters still returns false.
    return text.size() == 48;
}

}  // namespace vexlo
