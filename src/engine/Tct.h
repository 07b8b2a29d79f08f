#pragma once
// The connection table: one slot per connection worker (1..100). The main
// thread owns ThreadCount and the rows; each slot's LastActivity, LastSeen
// and Command are shared between its worker and the master's watchdog under
// that slot's lock. The locks live as long as the table.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/DateTime.h"
#include "engine/ThreadRow.h"

namespace vexlo {

// The guarded fields of one slot.
struct TctSlot {
    TDateTime LastActivity = 0;   // latest status report of the worker
    TDateTime LastSeen = 0;       // when the watchdog last saw activity
    std::string Command = "NIL";  // "CONN", "MSGID", "XPAT", "GetGroups", "XOVER" or "NIL"
};

class Tct {
public:
    static constexpr int kSlots = 100;

    // Workers started since the last connect (main thread only).
    std::uint8_t ThreadCount = 0;

    // Runs fn(TctSlot&) under the slot's lock; slot is 1..kSlots.
    template <typename F>
    decltype(auto) with(int slot, F&& fn) {
        const auto i = index(slot);
        std::lock_guard<std::mutex> lock(locks_[i]);
        return fn(slots_[i]);
    }

    // A new worker in the slot: LastSeen = now, no activity, Command "NIL".
    void startSlot(int slot, TDateTime now);
    // Worker side: a status report at `now`, optionally with a new command word.
    void reportActivity(int slot, TDateTime now);
    void setCommand(int slot, const std::string& command);
    std::string command(int slot);
    // Watchdog side: takes LastActivity and zeroes it.
    TDateTime takeActivity(int slot);

    // Rows of the thread list (main thread only).
    ThreadRow* Nodes(int slot) const { return nodes_[index(slot)].get(); }
    // Creates the row of a slot, numbered after it.
    ThreadRow& addRow(int slot);
    // Deletes every row from the last upwards and sets ThreadCount to 0.
    void removeRows();

private:
    static std::size_t index(int slot);

    std::array<std::mutex, kSlots + 1> locks_;
    std::array<TctSlot, kSlots + 1> slots_;
    std::array<std::unique_ptr<ThreadRow>, kSlots + 1> nodes_;
};

}  // namespace vexlo
