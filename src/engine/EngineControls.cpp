#include "engine/EngineControls.h"

#include "base/Log.h"

namespace vexlo {

void EngineControls::stopForFullTempDrive() {
    logMsg(LogTag::Main, "Error! Not enough free space on temp drive. Downloading will be paused.", LogError);
    if (Scheduler.exchange(false)) logMsg(LogTag::Main, "Sheduler disabled.", LogError);
    Pause.store(true);
    logMsg(LogTag::Main, "Downloading paused.", LogError);
}

}  // namespace vexlo
