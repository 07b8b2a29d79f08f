#pragma once
// Temp-folder housekeeping at close.
#include <filesystem>

namespace vexlo {

class Queue;

// Deletes every subfolder of tempDir whose name is 32 characters long and is not
// the Id of a file still in the queue (its part files, then the folder).
void DeleteOrphanTempFolders(const std::filesystem::path& tempDir, const Queue& queue);

}  // namespace vexlo
