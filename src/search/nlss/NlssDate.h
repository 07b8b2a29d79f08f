#pragma once
// The NL SS service counts dates as seconds since 1970 on the wall clock of its
// own time zone (Europe/Berlin, with daylight saving); the list shows local time.
#include <cstdint>

#include "base/DateTime.h"

namespace vexlo {

// The local date-time of a service date. The Berlin offset in effect at that
// date is used, so a summer post read in winter is not an hour off. Without the
// zone in the system's time-zone data the seconds are taken as they are.
TDateTime nlssServiceDateToLocal(std::int64_t serviceSeconds);

}  // namespace vexlo
