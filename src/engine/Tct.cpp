/*
 * Gives each connection slot its own mutex, so a worker's reports and the watchdog's reads of the
 * same slot never overlap. Every slot accessor goes through with(), which checks the slot number
 * and then runs a lambda under that slot's lock. The thread-list rows sit beside the slots and are
 * not locked.
 */
#include "engine/Tct.h"

#include <stdexcept>

namespace vexlo {

std::size_t Tct::index(int slot) {
    // Index 0 of each array is never used, so a slot number is its own index; a slot of 0 or 101
    // throws std::out_of_range.
    if (slot < 1 || slot > kSlots) throw std::out_of_range("connection slot " + std::to_string(slot));
    return static_cast<std::size_t>(slot);
}

void Tct::startSlot(int slot, TDateTime now) {
    with(slot, [now](TctSlot& s) {
        s.LastSeen = now;
        s.LastActivity = 0;
        s.Command = "NIL";
    });
}

void Tct::reportActivity(int slot, TDateTime now) {
    with(slot, [now](TctSlot& s) { s.LastActivity = now; });
}

void Tct::setCommand(int slot, const std::string& command) {
    with(slot, [&command](TctSlot& s) { s.Command = command; });
}

std::string Tct::command(int slot) {
    return with(slot, [](TctSlot& s) { return s.Command; });
}

// Zeroing on read means each report is taken once; a return of 0 means no report since the last
// take.
TDateTime Tct::takeActivity(int slot) {
    return with(slot, [](TctSlot& s) {
        const TDateTime t = s.LastActivity;
        s.LastActivity = 0;
        return t;
    });
}

ThreadRow& Tct::addRow(int slot) {
    auto& node = nodes_[index(slot)];
    node = std::make_unique<ThreadRow>();
    node->Number = std::to_string(slot);
    return *node;
}

void Tct::removeRows() {
    // Rows are deleted from slot 100 down to slot 1.
    for (int i = kSlots; i >= 1; --i) nodes_[static_cast<std::size_t>(i)].reset();
    ThreadCount = 0;
}

}  // namespace vexlo
