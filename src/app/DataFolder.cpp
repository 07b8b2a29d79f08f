/*
 * Picks the data folder root in a fixed order: the explicit folder, then a program folder that
 * contains "misc", then the XDG data location.
 */
#include "app/DataFolder.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace vexlo {

DataFolder DataFolder::choose(const fs::path& programFolder, const std::string& explicitDir) {
    DataFolder d;
    std::error_code ec;
    if (!explicitDir.empty()) {
        // The explicit folder wins and is made absolute against the current directory; whether it
        // exists is not checked.
        d.root = fs::absolute(explicitDir, ec);
        return d;
    }
    if (!programFolder.empty() && fs::is_directory(programFolder / "misc", ec)) {
        d.root = programFolder;
        return d;
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset. With HOME also missing or empty, the root becomes
    // "/tmp/.local/share/vexlo".
    fs::path base = (xdg && *xdg) ? fs::path(xdg) : fs::path(home && *home ? home : "/tmp") / ".local/share";
    d.root = base / "vexlo";
    return d;
}

}  // namespace vexlo
