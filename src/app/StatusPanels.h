#pragma once
// The status bar panel texts that the status file and the info block publish.
#include <string>

namespace vexlo {

struct StatusPanels {
    std::string limit;        // panel 0: bandwidth limit
    std::string speed;        // panel 1
    std::string queueSize;    // panel 3
    std::string eta;          // panel 4: remaining time
    std::string transferred;  // panel 5
    std::string freeSpace;    // panel 6, e.g. "Free: 12.5GB"
};

// Panel 6 text with every "Free:" followed by a blank removed.
std::string stripFreePrefix(const std::string& panel6);

// "Free:" + " " + GB with at most 2 decimals in the shortest form + "GB".
std::string formatFreeSpacePanel(double freeMegabytes);

}  // namespace vexlo
