/*
 * Asks statvfs about the folder's file system and multiplies the blocks free for unprivileged
 * users by the fragment size.
 */
#include "base/FreeSpace.h"

#include <sys/statvfs.h>

namespace vexlo {

std::int64_t freeBytes(const std::filesystem::path& folder) {
    struct statvfs sv {};
    if (folder.empty() || ::statvfs(folder.c_str(), &sv) != 0) return -1;
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

}  // namespace vexlo
