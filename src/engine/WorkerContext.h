#pragma once
// What a connection worker shares with the rest of the engine.
#include <functional>
#include <string>


namespace vexlo {

class ArrivalFiles;
class Dispatcher;
class FinishList;
class SearchLists;
class Tct;
struct EngineControls;
struct TOptions;

struct WorkerContext {
    Dispatcher* dispatcher = nullptr;  // asked for tasks on the main thread
    FinishList* finishList = nullptr;
    SearchLists* search = nullptr;  // XPAT hits, requests, overview results, group lines
    Tct* tct = nullptr;  // slot locks and thread-list rows
    EngineControls* controls = nullptr;
    const TOptions* options = nullptr;  // read on the main thread
    // Working files of the files decoded on arrival; none: every article goes to a part file.
    ArrivalFiles* arrivals = nullptr;
    // A worker's row texts changed in the thread list: repaint it (runs on the main thread).
    std::function<void(int slot)> rowChanged;
    // Empties the XPAT hit list (an aborted XPAT search); called under the slot's lock.
    std::function<void()> clearXpatHits;
    // Extra trust anchor for TLS servers (PEM file); empty for the system store only.
    std::string sslCaFile;
};

}  // namespace vexlo
