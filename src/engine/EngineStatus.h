#pragma once
// The engine's user-facing values on the main thread: speed, limit, ETA and
// byte panels, window caption and tray hint, the speed-limit levels and the
// scheduler. The GUI shows the texts; the master thread publishes into them.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "base/DateTime.h"
#include "engine/SpeedGraph.h"

namespace vexlo {

class Queue;
struct TOptions;
struct EngineControls;

class EngineStatus {
public:
    EngineStatus(Queue& queue, TOptions& options, EngineControls& controls, std::string version);

    double CurrentSpeed = 0;        // kB/s
    std::int64_t CurrentLimit = 0;  // bytes per second, 0 = none
    int LimitLevel = 0;
    int ManualLevel = 0;

    // Panel texts.
    std::string LimitPanel;        // 0
    std::string QueuePanel;        // 3
    std::string EtaPanel = "Unknown";  // 4
    std::string TransferredPanel;  // 5
    std::string Caption, TrayHint, TaskbarTitle;
    std::string NoLimitText = "No limit";

    // Called after the texts changed (repaint the status bar, caption, tray).
    std::function<void()> onChanged;
    // The Connect button's click action (not the state change), run after the
    // scheduler set the button.
    std::function<void()> onConnectClick;
    // The clock of the scheduler; the system clock when empty.
    std::function<std::time_t()> now;

    void SetspeedLimit(int level);
    // A speed menu item was chosen (0 "No limit", 1 "90%" .. 9 "10%").
    void chooseSpeedMenuItem(int item);
    // The master's speed sample: speed (kB/s) and the bytes of the period.
    void publishSpeed(double speed, std::int64_t bytesLastPeriod);
    // Queue size panel in the unit of QueueBytesMode.
    void SpeedETA();
    // Applies the schedule entry of the weekday (1 Monday .. 7 Sunday) and hour.
    void schedulerchecking(int weekday, int hour);
    void schedulerchecking();
    // Scheduler button pressed or raised.
    void setScheduler(bool down);
    // Cycles the display modes (double clicks on panels 3 and 5); resets the byte counter.
    void cycleQueueBytesMode();
    void cycleTransferredBytesMode();
    void resetTransferred();

    // Panel 1 text and the graph's tick, every second.
    std::string speedPanelText() const;
    void secondTick();
    const SpeedGraph& graph() const { return graph_; }
    int trayIcon() const;

    // "Xd Xh Xm Xs" for the remaining bytes at a speed, "Unknown" at 0.
    static std::string etaText(double speedKBps, std::int64_t remainingBytes);

private:
    void updateCaption(const std::string& speedText);
    void updateTransferredPanel();
    void changed() {
        if (onChanged) onChanged();
    }

    Queue& queue_;
    TOptions& options_;
    EngineControls& controls_;
    std::string version_;
    SpeedGraph graph_;
};

}  // namespace vexlo
