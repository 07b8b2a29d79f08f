#pragma once
// The texts of a worker's row in the thread list.
#include <string>

namespace vexlo {

struct WorkerRow {
    std::string Action;
    std::string ServerLabel;
    std::string Percent;
    std::string Speed;
    std::string Description;
};

}  // namespace vexlo
