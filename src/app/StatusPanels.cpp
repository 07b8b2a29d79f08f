#include "app/StatusPanels.h"

#include <cmath>
#include <cstdio>

#include "base/Strings.h"

namespace vexlo {

std::string stripFreePrefix(const std::string& panel6) { return replaceAll(panel6, "Free: ", ""); }

std::string formatFreeSpacePanel(double freeMegabytes) {
    const double gb = std::round(freeMegabytes / 1024.0 * 100.0) / 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", gb);
    std::string s = buf;
    // Shortest decimal form: drop trailing zeros and a trailing point.
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return "Free: " + s + "GB";
}

}  // namespace vexlo
