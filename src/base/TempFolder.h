#pragma once
// A queue file's temp folder of part files ("part.1", "part.2", ...).
#include <filesystem>

namespace vexlo {

// Deletes every "part.*" file in folder, then the folder; true when the folder is gone.
bool DeleteTempFolder(const std::filesystem::path& folder);

}  // namespace vexlo
