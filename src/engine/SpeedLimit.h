#pragma once
// Speed-limit levels: 0 no limit, 1..9 tenths of MaxSpeed; the schedule's
// hourly entries; the speed menus.
#include <cstdint>

#include "config/Options.h"

namespace vexlo {

// Bytes per second of a level: level x (MaxSpeed div 10) kB/s; 0 for level 0.
std::int64_t limitForLevel(int level, int maxSpeed);
// The level of the start-up "Speed limit" index (0 no limit, i -> 10 - i, above 9 as 9).
int startupLevel(int speedLimitIndex);
// The speed menu item checked for a level (item 0 "No limit", else 10 - level).
int speedMenuItem(int level);
// The level of a speed menu item (item 0: 0, item i: 10 - i).
int levelOfSpeedMenuItem(int item);

// What the schedule wants at an hour: v 0 disconnect, 1..9 connect at that
// level, 10 connect without limit; anything else leaves everything alone.
struct ScheduleAction {
    bool act = false;
    bool connect = false;
    int level = 0;
};
// weekday 1 = Monday .. 7 = Sunday, hour 0..23.
ScheduleAction scheduleActionAt(const TSchedule& schedule, int weekday, int hour);

}  // namespace vexlo
