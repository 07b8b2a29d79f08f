/*
 * Checks at start that the par2 program named by PAR2cmdpath can be found; if not, it turns
 * repairing off and fills message.
 */
#include "postproc/Par2Tool.h"

#include "config/Options.h"
#include "postproc/ToolRunner.h"

namespace vexlo {

bool CheckPar2Tool(TOptions& options, std::string& message) {
    if (!ToolRunner::findProgram(options.PAR2cmdpath).empty()) return true;
    options.PAR2Repairing = false;
    message = kPar2ToolMissing;
    return false;
}

}  // namespace vexlo
