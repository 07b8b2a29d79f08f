#pragma once
// Where the program keeps its files: the program's own folder when it has a "misc"
// subfolder (portable), else $XDG_DATA_HOME/vexlo, or the folder given on the command line.
#include <filesystem>
#include <string>

namespace vexlo {

struct DataFolder {
    std::filesystem::path root;  // the data folder
    std::filesystem::path misc() const { return root / "misc"; }
    std::filesystem::path log() const { return root / "log"; }

    static DataFolder choose(const std::filesystem::path& programFolder, const std::string& explicitDir);
};

}  // namespace vexlo
