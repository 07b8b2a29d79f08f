#pragma once
// Per-slot supervision fields shared by a worker and the master's watchdog,
// each slot under its own lock. Slots 1..99.
#include <array>
#include <mutex>
#include <string>

#include "base/DateTime.h"

namespace vexlo {

struct SlotRecord {
    TDateTime LastActivity = 0;  // latest status report of the worker; taken by the watchdog
    TDateTime LastSeen = 0;      // activity the watchdog saw last
    std::string Command = "NIL"; // "CONN", "MSGID", "XPAT", "GetGroups", "XOVER" or "NIL"
};

class WorkerSlots {
public:
    static constexpr int kMaxSlots = 99;

    // Runs fn(SlotRecord&) under the slot's lock.
    template <typename F>
    void with(int slot, F&& fn) {
        std::lock_guard lock(locks_[static_cast<std::size_t>(slot)]);
        fn(records_[static_cast<std::size_t>(slot)]);
    }

private:
    std::array<std::mutex, kMaxSlots + 1> locks_;
    std::array<SlotRecord, kMaxSlots + 1> records_;
};

}  // namespace vexlo
