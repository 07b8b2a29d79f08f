#pragma once
// The engine's switches as the user sets them (Connect, Pause, Scheduler
// buttons) and the engine-wide byte counter. Readable from any thread.
#include <atomic>
#include <cstdint>

namespace vexlo {

struct EngineControls {
    std::atomic<bool> Connect{false};
    std::atomic<bool> Pause{false};
    std::atomic<bool> Scheduler{false};
    std::atomic<bool> AbortSearch{false};
    // Bytes received by all workers since the master's last speed sample.
    std::atomic<std::int64_t> ReceivedBytes{0};

    // The temp drive is full: logs it, raises Scheduler, presses Pause (main thread).
    void stopForFullTempDrive();
};

}  // namespace vexlo
