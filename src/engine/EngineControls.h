#pragma once
// The engine's switches as the user sets them (Connect, Pause, Scheduler
// buttons) and the engine-wide byte counter. Readable from any thread; this is
// the one place of truth for the three switches: the buttons, the scheduler,
// the full-drive stops and the control commands all change them through the
// setters, which report a change on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>

namespace vexlo {

struct EngineControls {
    std::atomic<bool> Connect{false};
    std::atomic<bool> Pause{false};
    std::atomic<bool> Scheduler{false};
    std::atomic<bool> AbortSearch{false};
    // Bytes received by all workers since the master's last speed sample.
    std::atomic<std::int64_t> ReceivedBytes{0};

    // Called on the main thread after a setter changed a switch (buttons, panels).
    std::function<void()> onChanged;

    // Main thread. Each returns true when the value changed.
    bool setConnect(bool on) { return set(Connect, on); }
    bool setPause(bool on) { return set(Pause, on); }
    bool setScheduler(bool on) { return set(Scheduler, on); }

    // The temp drive is full: logs it, raises Scheduler, presses Pause (main thread).
    void stopForFullTempDrive();

private:
    bool set(std::atomic<bool>& sw, bool on) {
        if (sw.exchange(on) == on) return false;
        if (onChanged) onChanged();
        return true;
    }
};

}  // namespace vexlo
