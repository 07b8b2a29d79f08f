#pragma once
// The front-end without a window: `vexlo --headless`, `--dump-queue`, `--control`.
#include <string>
#include <vector>

namespace vexlo {

// Runs the program from its arguments (argv[0] included); returns the exit code.
int runProgram(int argc, char** argv);

}  // namespace vexlo
