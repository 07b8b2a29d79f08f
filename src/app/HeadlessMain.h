#pragma once
// The program entry: the main window when a front-end is given (unless
// `--headless`), else the run without a window; `--dump-queue`, `--control`.
#include <string>
#include <vector>

namespace vexlo {

struct FrontEnd;

// Runs the program from its arguments (argv[0] included); returns the exit code.
// frontEnd may be null (no window can be built).
int runProgram(int argc, char** argv, const FrontEnd* frontEnd = nullptr);

}  // namespace vexlo
