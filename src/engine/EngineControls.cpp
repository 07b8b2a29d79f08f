/*
 * Stops downloading when the temp drive is full: logs the error, turns the Scheduler switch off
 * (logging that only if it was on), then sets Pause.
 */
#include "engine/EngineControls.h"

#include "base/Log.h"

namespace vexlo {

void EngineControls::stopForFullTempDrive() {
    logMsg(LogTag::Main, "Error! Not enough free space on temp drive. Downloading will be paused.", LogError);
    if (setScheduler(false)) logMsg(LogTag::Main, "Sheduler disabled.", LogError);
    setPause(true);
    logMsg(LogTag::Main, "Downloading paused.", LogError);
}

}  // namespace vexlo
