/*
 * Keeps the texts the GUI shows for speed, limit, ETA, queue size and bytes transferred, along
 * with the caption, tray hint and taskbar title. It also applies the speed-limit level and the
 * weekly schedule to the engine controls. The master thread feeds speed samples through
 * publishSpeed, which refreshes the ETA, the byte counter and the captions. Every change of text
 * ends in onChanged, so the GUI can repaint.
 */
#include "engine/EngineStatus.h"

#include <cmath>
#include <ctime>

#include "base/Log.h"
#include "config/Options.h"
#include "engine/EngineControls.h"
#include "engine/SpeedLimit.h"
#include "engine/ThreadRow.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"

namespace vexlo {

EngineStatus::EngineStatus(Queue& queue, TOptions& options, EngineControls& controls, std::string version)
    : queue_(queue), options_(options), controls_(controls), version_(std::move(version)) {
    Caption = TrayHint = TaskbarTitle = "Vexlo " + version_;
    LimitPanel = NoLimitText;
}

void EngineStatus::SetspeedLimit(int level) {
    LimitLevel = level;
    CurrentLimit = limitForLevel(level, options_.MaxSpeed);
    // Whole kB/s: a CurrentLimit of 1,048,576 bytes per second shows as "1024 kB/s".
    LimitPanel = level == 0 ? NoLimitText : std::to_string(CurrentLimit / 1024) + " kB/s";
    changed();
}

void EngineStatus::chooseSpeedMenuItem(int item) {
    // Kept so that turning the scheduler off returns to the level the user chose.
    ManualLevel = levelOfSpeedMenuItem(item);
    SetspeedLimit(ManualLevel);
}

std::string EngineStatus::etaText(double speedKBps, std::int64_t remainingBytes) {
    const long long r = std::llround(speedKBps * 1024.0);
    // Guards the division against a zero or negative speed.
    if (r <= 0) return "Unknown";
    // At 100 kB/s (102,400 B/s) and 1,000,000,000 bytes left, t = 9766 s, which shows as "0d 2h
    // 42m 46s".
    const long long t = std::llround(static_cast<double>(remainingBytes) / static_cast<double>(r));
    return std::to_string(t / 86400) + "d " + std::to_string((t % 86400) / 3600) + "h " + std::to_string((t % 3600) / 60) +
           "m " + std::to_string(t % 60) + "s";
}

void EngineStatus::updateTransferredPanel() {
    const std::int64_t b = queue_.TransferredBytes;
    switch (options_.TransferedBytesMode) {
        // Mode 1 shows GB and mode 2 TB; any other value shows MB.
        case 1: TransferredPanel = FormatSizeGB(b, 2); break;
        case 2: TransferredPanel = FormatSizeTB(b, 2); break;
        default: TransferredPanel = FormatSizeMB(b, 2);
    }
}

void EngineStatus::updateCaption(const std::string& speedText) {
    const std::string base = "Vexlo " + version_;
    // Disconnected: all three titles show only the name and version.
    if (!controls_.Connect.load()) {
        Caption = TrayHint = TaskbarTitle = base;
        return;
    }
    std::string info;
    if (controls_.Pause.load()) {
        TrayHint = base + "\rPaused";
        info = options_.InvertInfo ? "Paused - " + base : base + " - Paused";
    } else {
        TrayHint = base + "\r" + speedText + "\r" + EtaPanel;
        info = options_.InvertInfo ? speedText + " - " + EtaPanel + " - Vexlo " + version_ : base + " - " + speedText + " - " + EtaPanel;
    }
    if (options_.ShowInfoInApplicationsCaption) {
        Caption = info;
        TaskbarTitle = options_.ShowInfoInTaskbar ? info : base;
    } else {
        Caption = base;
    }
}

void EngineStatus::publishSpeed(double speed, std::int64_t bytesLastPeriod) {
    CurrentSpeed = speed;
    EtaPanel = etaText(speed, queue_.QueueRemainingBytes);
    // The period's bytes add to the queue's running total, which resetTransferred sets back to 0.
    queue_.TransferredBytes += bytesLastPeriod;
    updateTransferredPanel();
    updateCaption(speedPanelText());
    changed();
}

void EngineStatus::SpeedETA() {
    const std::int64_t b = queue_.QueueRemainingBytes;
    switch (options_.QueueBytesMode) {
        // Here mode 0 is a size with an automatic unit and mode 2 is GB; any other value shows MB.
        case 0: QueuePanel = FormatSize(b, 2); break;
        case 2: QueuePanel = FormatSizeGB(b, 2); break;
        default: QueuePanel = FormatSizeMB(b, 2);
    }
    changed();
}

void EngineStatus::cycleQueueBytesMode() {
    options_.QueueBytesMode = (options_.QueueBytesMode + 1) % 3;
    SpeedETA();
}

void EngineStatus::cycleTransferredBytesMode() {
    options_.TransferedBytesMode = (options_.TransferedBytesMode + 1) % 3;
    updateTransferredPanel();
    changed();
}

void EngineStatus::resetTransferred() {
    queue_.TransferredBytes = 0;
    updateTransferredPanel();
    changed();
}

void EngineStatus::schedulerchecking(int weekday, int hour) {
    const ScheduleAction a = scheduleActionAt(options_.Schedule, weekday, hour);
    // Hours with no action leave every switch as it is.
    if (!a.act) return;
    // The button is set to the hour's state, then its click action runs (it never flips it).
    controls_.setConnect(a.connect);
    if (onConnectClick) onConnectClick();
    // Disconnecting leaves Pause and the speed limit as they are.
    if (!a.connect) return;
    controls_.setPause(false);
    SetspeedLimit(a.level);
}

void EngineStatus::schedulerchecking() {
    const std::time_t t = now ? now() : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_wday counts Sunday as 0; it becomes 7, so the days run from 1 (Monday) to 7 (Sunday).
    schedulerchecking(tm.tm_wday == 0 ? 7 : tm.tm_wday, tm.tm_hour);
}

void EngineStatus::setScheduler(bool down) {
    controls_.setScheduler(down);
    if (down) {
        logMsg(LogTag::Main, "Scheduler enabled");
        schedulerchecking();
    } else {
        logMsg(LogTag::Main, "Scheduler disabled");
        SetspeedLimit(ManualLevel);
    }
}

std::string EngineStatus::speedPanelText() const { return formatRowSpeed(CurrentSpeed) + " kB/s"; }

void EngineStatus::secondTick() {
    // The graph advances only while panel 2 is visible.
    if (options_.PanelVisible[2]) graph_.tick(CurrentSpeed, options_.MaxSpeed, controls_.Connect.load());
}

int EngineStatus::trayIcon() const {
    return SpeedGraph::trayIcon(options_.SpeedInTray, controls_.Connect.load(), CurrentSpeed, options_.MaxSpeed);
}

}  // namespace vexlo
