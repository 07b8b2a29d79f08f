/*
 * Turns a row's string fields into what the list draws: the status column text, the bar's percent,
 * and how many pixels of the bar are filled.
 */
#include "engine/ThreadRow.h"

#include <cmath>
#include <cstdio>

#include "base/Strings.h"

namespace vexlo {

std::string ThreadRow::statusText() const {
    if (Speed == "-1") return {};
    return Speed + " kB/s";
}

int ThreadRow::barPercent() const {
    int v = 0;
    if (!parseInt(trim(Percent), v) || v < 0) return -1;
    return v;
}

std::string formatRowSpeed(double kBps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", kBps);
    return buf;
}

int barFillWidth(int innerWidth, int percent) {
    if (innerWidth <= 0 || percent <= 0) return 0;
    // For example, innerWidth 150 at 33 percent gives lround(49.5) = 50 pixels.
    return static_cast<int>(std::lround(static_cast<double>(innerWidth) * percent / 100.0));
}

}  // namespace vexlo
