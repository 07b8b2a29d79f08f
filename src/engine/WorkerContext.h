#pragma once
// What a connection worker shares with the rest of the engine.
#include <functional>
#include <string>

#include "engine/WorkerRow.h"

namespace vexlo {

class Dispatcher;
class FinishList;
class WorkerSlots;
struct EngineControls;
struct TOptions;

struct WorkerContext {
    Dispatcher* dispatcher = nullptr;  // asked for tasks on the main thread
    FinishList* finishList = nullptr;
    WorkerSlots* slots = nullptr;
    EngineControls* controls = nullptr;
    const TOptions* options = nullptr;  // read on the main thread
    // Copies a worker's row texts into the thread list (runs on the main thread).
    std::function<void(int slot, const WorkerRow& row)> showRow;
    // Extra trust anchor for TLS servers (PEM file); empty for the system store only.
    std::string sslCaFile;
};

}  // namespace vexlo
