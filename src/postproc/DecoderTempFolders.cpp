/*
 * At close, removes each temp folder under tempDir that no queued file claims by its Id.
 */
#include "postproc/DecoderTempFolders.h"

#include "base/TempFolder.h"
#include "queue/Queue.h"

namespace vexlo {

void DeleteOrphanTempFolders(const std::filesystem::path& tempDir, const Queue& queue) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code dirEc;
        // Only real directories with 32-character names count. Symlinks and everything else in
        // tempDir are left alone.
        if (name.size() != 32 || !it->is_directory(dirEc) || it->is_symlink(dirEc)) continue;
        if (queue.findFileById(name)) continue;
        DeleteTempFolder(it->path());
    }
}

}  // namespace vexlo
