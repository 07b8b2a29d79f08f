/*
 * Maps a task kind to its task-list command word, giving an empty string for None.
 */
#include "engine/WorkerTask.h"

namespace vexlo {

const char* WorkerTask::word() const {
    switch (kind) {
        case Article: return "MSGID";
        case Xpat: return "XPAT";
        case GetGroups: return "GetGroups";
        case Xover: return "XOVER";
        default: return "";
    }
}

}  // namespace vexlo
