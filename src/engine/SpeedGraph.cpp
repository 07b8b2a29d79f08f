/*
 * Maps speeds to graph rows and tray icon indexes by scaling against maxSpeed. The graph is a
 * fixed 120-entry window that tick shifts left once per call.
 */
#include "engine/SpeedGraph.h"

#include <algorithm>
#include <cmath>

namespace vexlo {

int SpeedGraph::rowOf(double kBps, int maxSpeed) {
    const double ratio = maxSpeed > 0 ? kBps / maxSpeed : 0.0;
    // Negative ratios land on row 17 and speeds above maxSpeed on row 0. For example, 50 kB/s of
    // 100 gives llround(8.5) = 9, which is row 8.
    const long long r = std::min<long long>(17, std::llround(std::max(0.0, ratio) * 17));
    return 17 - static_cast<int>(r);
}

void SpeedGraph::tick(double currentSpeed, int maxSpeed, bool connected) {
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
    // Disconnected seconds sit on row 18, below every speed row.
    rows_[kWidth - 1] = connected ? rowOf(currentSpeed, maxSpeed) : kBottom;
}

int SpeedGraph::limitRow(long long currentLimitBytes, int maxSpeed) {
    if (currentLimitBytes <= 0) return kBottom;
    return rowOf(static_cast<double>(currentLimitBytes) / 1024.0, maxSpeed);
}

int SpeedGraph::trayIcon(bool speedInTray, bool connected, double currentSpeed, int maxSpeed) {
    if (!speedInTray || !connected) return 0;
    const double ratio = maxSpeed > 0 ? currentSpeed / maxSpeed : 0.0;
    return 1 + static_cast<int>(std::min<long long>(16, std::llround(std::max(0.0, ratio) * 16)));
}

}  // namespace vexlo
