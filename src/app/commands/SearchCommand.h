#pragma once
// `vexlo --search KIND [options] TEXT`: a search without a window, its rows as
// JSON on standard output. Each search kind is one entry of a small table.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

// Runs the search kind with its arguments; the exit status of the program.
// Unknown kinds and malformed options end with a message on stderr and status 2.
int runSearchCommand(const std::string& kind, const std::vector<std::string>& args, const DataFolder& data,
                     int argc, char** argv);

// Prints "vexlo: " and the message on stderr; returns the exit status given.
int searchFailure(const std::string& message, int status = 1);

// Prints the log lines queued so far on stderr.
void printLogLines();

// The usage lines of every search kind.
std::string searchCommandUsage();

}  // namespace vexlo
