/*
 * Converts between speed-limit levels, speed menu items and byte rates, and reads the weekly
 * schedule table.
 */
#include "engine/SpeedLimit.h"

namespace vexlo {

std::int64_t limitForLevel(int level, int maxSpeed) {
    // maxSpeed / 10 is integer division: level 3 with MaxSpeed 105 gives 3 x 10 x 1024 = 30720
    // bytes/s.
    return static_cast<std::int64_t>(level) * (maxSpeed / 10) * 1024;
}

int startupLevel(int speedLimitIndex) {
    if (speedLimitIndex <= 0) return 0;
    if (speedLimitIndex > 9) speedLimitIndex = 9;
    return 10 - speedLimitIndex;
}

int speedMenuItem(int level) { return level == 0 ? 0 : 10 - level; }

int levelOfSpeedMenuItem(int item) { return item == 0 ? 0 : 10 - item; }

ScheduleAction scheduleActionAt(const TSchedule& schedule, int weekday, int hour) {
    ScheduleAction a;
    // An out-of-range day or hour returns the do-nothing action instead of indexing outside the
    // table.
    if (weekday < 1 || weekday > 7 || hour < 0 || hour > 23) return a;
    const int v = schedule[static_cast<std::size_t>(weekday - 1)][static_cast<std::size_t>(hour)];
    if (v == 0) {
        a.act = true;
    } else if (v >= 1 && v <= 9) {
        a = {true, true, v};
    } else if (v == 10) {
        a = {true, true, 0};
    }
    return a;
}

}  // namespace vexlo
