#pragma once
// The two-minute speed graph of the status bar (120 one-second values, rows
// 0 top .. 18 bottom) and the tray icon index; the picture is the GUI's.
#include <array>

namespace vexlo {

class SpeedGraph {
public:
    static constexpr int kWidth = 120;
    static constexpr int kBottom = 18;

    SpeedGraph() { rows_.fill(kBottom); }
    // Shifts every value one pixel left and enters the newest at x = 119.
    void tick(double currentSpeed, int maxSpeed, bool connected);
    const std::array<int, kWidth>& rows() const { return rows_; }

    // Row of a speed: 17 - round(speed / MaxSpeed x 17), the rounded part at most 17.
    static int rowOf(double kBps, int maxSpeed);
    // Row of the dashed limit line; the bottom row when there is no limit.
    static int limitRow(long long currentLimitBytes, int maxSpeed);
    // Tray icon: 0 idle (SpeedInTray off or not connected), else 1 + round(speed / MaxSpeed x 16), at most 17.
    static int trayIcon(bool speedInTray, bool connected, double currentSpeed, int maxSpeed);

private:
    std::array<int, kWidth> rows_;
};

}  // namespace vexlo
