#pragma once
// Finding the par2 tool at start: PAR2cmdpath names it (a path, or a name looked up
// on the PATH). Nothing is written anywhere; a missing tool switches repairing off.
#include <string>

namespace vexlo {

struct TOptions;

inline constexpr char kPar2ToolMissing[] = "File par2.exe could not be deployed. Repairing disabled.";

// True when the tool is there. Otherwise PAR2Repairing is switched off and message
// holds the text to show.
bool CheckPar2Tool(TOptions& options, std::string& message);

}  // namespace vexlo
